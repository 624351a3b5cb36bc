"""The command lines the documentation gives for reproducing its figures, run
as written, and the figures they print compared with the figures the
documentation states. scripts/tools/reference_check.py runs them beside the
reference scripts; the table that pairs each line with its figures is
scripts/tools/documented_lines.json.

A documented line is a command in backticks in docs/*.md or README.md that
starts with an environment assignment or an interpreter (python3,
.reference-env/bin/python, ...) and names a script under scripts/ or bench/.
Every one of them is a row of the table:
  "line": the command as the documentation writes it (white space
    collapsed; the row is a fault when no document holds it any more);
  "figures": what to compare, each {"printed": a regular expression whose
    first group is the figure in the line's standard output, "doc": the
    document, "stated": a regular expression whose first group is the figure
    the document states (matched against the document with its white space
    collapsed), and "scale" where the document states the printed figure
    in other units (100 for a fraction stated as a percentage)}; an empty
    list where the documentation states no figure the line prints (the line
    still has to run);
  or "skipped": why the line is not run (it takes longer than two minutes,
    and how long it took; it reruns a reference script whose output the
    check already compares; its paths are placeholders for two builds), and
    for a long line "minutes", the time it took.
A row that is run passes when the line exits with status 0 and every
printed figure rounds to the stated one: it lies within half a unit of the
stated figure's last digit (9.9e-5 holds 9.85e-5 to 9.95e-5; 0.029 holds
0.0285 to 0.0295), the precision the documentation gives it.
"""
import json
import pathlib
import re
import shlex
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
TABLE = ROOT / "scripts" / "tools" / "documented_lines.json"
# The interpreters a documented line names, and the environment each stands for.
INTERPRETERS = {"python3": "module", ".reference-env/bin/python": "reference"}
COMMAND = re.compile(r"`((?:[A-Z_]+=\S+\s+)*(?:[^`\s]*python3?|\.\.\.)\s[^`]*?(?:scripts|bench)/[^`]*?\.py[^`]*)`")
# Where the script a line runs begins: its folder.
SCRIPT = re.compile(r"(?:scripts|bench)/\S*\.py")
NUMBER = re.compile(r"[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?")


def collapse(text):
    return " ".join(text.split())


def documents():
    return sorted((ROOT / "docs").glob("*.md")) + [ROOT / "README.md"]


def documented():
    """Every documented command line, white space collapsed, with the files that give it."""
    found = {}
    for path in documents():
        for match in COMMAND.finditer(path.read_text()):
            found.setdefault(collapse(match.group(1)), set()).add(str(path.relative_to(ROOT)))
    return found


def load():
    return json.loads(TABLE.read_text())["lines"]


def coverage_faults(rows):
    """Documented lines the table lacks, and rows whose line no document holds."""
    listed = {collapse(r["line"]) for r in rows}
    found = documented()
    faults = [f"{line} ({', '.join(sorted(docs))}) is not in {TABLE.relative_to(ROOT)}"
              for line, docs in found.items() if line not in listed]
    faults += [f"{line} is in {TABLE.relative_to(ROOT)} but no document gives it" for line in listed if line not in found]
    return faults


def script_of(line):
    """The script a documented line runs, from its folder on (scripts/... or bench/...)."""
    return SCRIPT.search(line).group(0)


def to_number(text):
    """A stated or printed figure as a number, with the half unit of its last digit."""
    # The documents write a minus sign as U+2212 and group thousands with a space.
    text = "".join(text.replace("\u2212", "-").split())
    match = NUMBER.fullmatch(text)
    if not match:
        raise ValueError(f"not a number: {text!r}")
    mantissa, exponent = match.group(1), match.group(2) or "e0"
    decimals = len(mantissa.split(".", 1)[1]) if "." in mantissa else 0
    return float(text), 0.5 * 10.0 ** (int(exponent[1:]) - decimals)


def command(row, python_for):
    """The line's environment assignments, and its argument vector with the
    interpreter of its environment."""
    tokens = shlex.split(row["line"])
    env = {}
    while tokens and re.fullmatch(r"[A-Z_]+=\S*", tokens[0]):
        key, value = tokens.pop(0).split("=", 1)
        env[key] = value
    interpreter = tokens.pop(0)
    if interpreter not in INTERPRETERS:
        raise ValueError(f"{row['line']}: no known interpreter")
    return env, [python_for(INTERPRETERS[interpreter]), *tokens]


def figure_faults(row, stdout):
    faults = []
    for fig in row["figures"]:
        printed = re.search(fig["printed"], stdout, re.M)
        text = collapse((ROOT / fig["doc"]).read_text())
        stated = re.search(fig["stated"], text)
        if printed is None:
            faults.append(f"printed nothing that matches {fig['printed']!r}")
            continue
        if stated is None:
            faults.append(f"{fig['doc']} no longer states {fig['stated']!r}")
            continue
        value, _ = to_number(printed.group(1))
        value *= fig.get("scale", 1)
        want, half_unit = to_number(stated.group(1))
        # The slack keeps a figure exactly half a unit off (0.0285 for 0.029),
        # which binary floats put either side, on the side that passes.
        if abs(value - want) > half_unit * (1 + 1e-9):
            faults.append(f"printed {printed.group(1)}, {fig['doc']} states {stated.group(1)} ({fig['stated']!r})")
    return faults


def run(row, scratch, env, python_for, build):
    """Runs one row's line in a scratch copy of the tree; its faults."""
    assigned, argv = command(row, python_for)
    env = dict(env)
    for key, value in assigned.items():
        # The line's module path is the build folder of the checkout under test.
        env[key] = str(ROOT / build / "python") if key == "PYTHONPATH" else value
    result = subprocess.run(argv, cwd=scratch, env=env, capture_output=True)
    if result.returncode != 0:
        return [f"exit status {result.returncode}: {result.stderr.decode(errors='replace')[-2000:]}"]
    return figure_faults(row, result.stdout.decode(errors="replace"))


def main(argv):
    """Prints the documented lines the table lacks, and the rows no document gives."""
    faults = coverage_faults(load())
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
