#!/usr/bin/env python3
"""Turns the group angle rows (tab-separated, one rule a line, with its source)
into src/chem/group_rules/angle_rows.cpp.

usage: python3 scripts/reference/convert_group_rules.py [DATA_DIR] [--out FILE]
  DATA_DIR  default scripts/reference/data/group-rules
  --out     default src/chem/group_rules/angle_rows.cpp; the build writes its
            own copy from the data file (CMakeLists.txt), and
            tests/python/test_group_rule_tables.py fails when the committed
            copy differs from what the data file gives.
Rerunning it on the same file gives the same bytes.

Columns of angles.tsv:
  id         a short stable name, unique, used by tests and the attempt log
  pattern    SMARTS; :1 :2 :3 tag the angle, :2 its centre; further tags (:4 ...)
             name neighbours of the centre that open_ring reads
  degrees    the angle, or "-" when the radians column derives it
  radians    how the angle in radians is worked out: "x*pi/180" or "x*(pi/180)"
             of the degrees x (the two differ in the last bit for some angles,
             114, 113.5, 110.5 ..., and each row keeps the rounding the
             conformers were built with), or an expression of numbers, pi,
             + - * /, cos, sin, acos and sqrt: the angle a symmetric centre
             leaves between the pairs it does not name (C3v, C2v). Evaluated
             here, in double precision with the C library's functions
  open_ring  "-", or N: the row holds only when no ring of at most N atoms through
             the centre holds two of the tagged atoms
  held       "-", the window (degrees either side) the refinement holds the
             angle in, or "bounds": held by angle in the window the bounds give it
  source     where the value comes from
"""
import argparse
import ast
import csv
import hashlib
import math
import pathlib
import re

root = pathlib.Path(__file__).resolve().parents[2]
parser = argparse.ArgumentParser(description="Compiles the group-rule rows into a C++ table.")
parser.add_argument("data", nargs="?", type=pathlib.Path, default=root / "scripts" / "reference" / "data" / "group-rules")
parser.add_argument("--out", type=pathlib.Path, default=root / "src" / "chem" / "group_rules" / "angle_rows.cpp")
arguments = parser.parse_args()
data, out = arguments.data, arguments.out


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


FUNCTIONS = {"cos": math.cos, "sin": math.sin, "acos": math.acos, "sqrt": math.sqrt}
OPERATORS = {ast.Add: lambda a, b: a + b, ast.Sub: lambda a, b: a - b, ast.Mult: lambda a, b: a * b,
             ast.Div: lambda a, b: a / b}


def evaluate(node, x):
    """The expression's value, each operation rounded to double as C++ rounds it (no contraction)."""
    if isinstance(node, ast.Expression):
        return evaluate(node.body, x)
    if isinstance(node, ast.Constant) and isinstance(node.value, (int, float)):
        return float(node.value)
    if isinstance(node, ast.Name) and node.id in ("x", "pi"):
        if node.id == "x" and x is None:
            raise SystemExit("radians: x used without degrees")
        return math.pi if node.id == "pi" else x
    if isinstance(node, ast.UnaryOp) and isinstance(node.op, ast.USub):
        return -evaluate(node.operand, x)
    if isinstance(node, ast.BinOp) and type(node.op) in OPERATORS:
        return OPERATORS[type(node.op)](evaluate(node.left, x), evaluate(node.right, x))
    if isinstance(node, ast.Call) and isinstance(node.func, ast.Name) and node.func.id in FUNCTIONS \
            and len(node.args) == 1 and not node.keywords:
        return FUNCTIONS[node.func.id](evaluate(node.args[0], x))
    raise SystemExit(f"radians: {ast.dump(node)} is not allowed")


def radians(degrees, how):
    return evaluate(ast.parse(how, mode="eval"), degrees)


def angle_rows(path):
    with path.open(newline="") as f:
        table = list(csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE))
    seen = set()
    body = []
    for r in table:
        if r["id"] in seen or not re.fullmatch(r"[a-z0-9-]+", r["id"]):
            raise SystemExit(f"{path.name}: id {r['id']!r} repeated or not lower-case words joined by '-'")
        seen.add(r["id"])
        tags = sorted(int(t) for t in re.findall(r":(\d+)\]", r["pattern"]))
        if tags != list(range(1, len(tags) + 1)) or len(tags) < 3:
            raise SystemExit(f"{path.name}: {r['id']}: the pattern must tag atoms 1, 2, 3 (and on) once each")
        given = None if r["degrees"] == "-" else float(r["degrees"])
        theta = radians(given, r["radians"])
        degrees = theta * 180.0 / math.pi if given is None else given
        open_ring = 0 if r["open_ring"] == "-" else int(r["open_ring"])
        in_bounds = r["held"] == "bounds"
        held = 0.0 if r["held"] in ("-", "bounds") else float(r["held"])
        body.append(f"    {{{c_string(r['id'])}, {c_string(r['pattern'])}, {degrees!r}, {theta!r}, {open_ring}, "
                    f"{held!r},\n     {c_string(r['source'])}, {'true' if in_bounds else 'false'}}},")
    return body


angles_path = data / "angles.tsv"
digest = hashlib.sha256(angles_path.read_bytes()).hexdigest()
angles = angle_rows(angles_path)

text = f"""// Generated by scripts/reference/convert_group_rules.py from
//   angles.tsv sha256 {digest}
// Do not edit by hand: edit the rows there and rerun the script.
#include "chem/group_rules/group_rules.hpp"

namespace tessanor::chem::group_rules {{

// id, pattern, degrees, radians, open_ring, held window (deg), source, held in the bounds.
const AngleRow kAngleRows[] = {{
{chr(10).join(angles)}
}};
const size_t kAngleRowCount = sizeof(kAngleRows) / sizeof(kAngleRows[0]);

}}  // namespace tessanor::chem::group_rules
"""
out.parent.mkdir(parents=True, exist_ok=True)
out.write_text(text)
