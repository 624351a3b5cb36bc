#!/usr/bin/env python3
"""Writes docs/api.md, the API reference, from the module's own text
signatures and docstrings: every public function and result class of
tessanor, tessanor.alpha, tessanor.beta, tessanor.potentials and the
pure-Python tessanor.arrow, tessanor.dask, tessanor.rdkit and tessanor.ase,
in `__all__` order.

Usage:
    PYTHONPATH=build/python python3 scripts/reference/api_reference.py > docs/api.md
    PYTHONPATH=build/python python3 scripts/reference/api_reference.py --check

--check compares with the committed docs/api.md and exits 1 when it is out of
date. A docstring is read in the Google layout: a summary, then the sections
"Args:", "Returns:", "Raises:" and "Example:", their items indented by four
blanks ("name (type): text"), continuation lines by eight."""
import inspect
import pathlib
import re
import sys

SECTIONS = ("Args", "Returns", "Raises", "Example")

HEADER = """\
# API reference

Every public function and result class of `tessanor`, `tessanor.alpha`,
`tessanor.beta`, `tessanor.potentials`, `tessanor.arrow`, `tessanor.dask`,
`tessanor.rdkit` and `tessanor.ase` (these four pure Python, needing pyarrow,
dask.distributed, RDKit or ASE only when called), in the order of each
module's
`__all__`: its signature, its arguments with their units, what it returns
(each attribute with its unit) and what it raises. This file is generated from
the module's own signatures and docstrings (what `help()` shows); do not edit
it by hand, but change the docstring in `python/` and regenerate it:

    PYTHONPATH=build/python python3 scripts/reference/api_reference.py > docs/api.md

What holds for every function, and is not repeated below:

- Every argument may be passed by position or by keyword. A missing or
  unknown argument, or one that cannot be converted to the documented type,
  raises `TypeError` ("argument 'coords': ..."); an integer out of its range
  raises `OverflowError` or `ValueError`; a str holding a lone surrogate (it
  has no UTF-8 form) raises `UnicodeEncodeError`, a `ValueError`.
- `coords` is one flat sequence `[x0, y0, z0, x1, ...]` of 3N numbers in Å in
  the order of `elements` (atomic numbers); an (N, 3) array or a list of
  triples raises `TypeError`. Coordinates that go with a SMILES describe the
  molecule as `parse` builds it: largest fragment, hydrogens explicit, atoms
  in SMILES order and then the hydrogens.
- An argument that cannot mean anything raises `ValueError` naming it, before
  any work; a method that refuses a molecule raises `RuntimeError` with its
  reason. An internal failure raises the panic exception (derived from
  `BaseException`, see [behaviour.md](behaviour.md#internal-failures)).
- Results are read-only objects (`parse`, `eht_or_uff_fallback` and
  `eht_orbital_mesh` return dictionaries, `split_worker_tasks` a list of
  them); units of every attribute are also collected in
  [units.md](units.md).
"""


def split_sections(doc):
    """(summary lines, {section: lines}) of a docstring."""
    summary, sections, current = [], {}, None
    for line in (doc or "").splitlines():
        m = re.fullmatch(r"(\w+):", line)
        if m and m.group(1) in SECTIONS:
            current = sections.setdefault(m.group(1), [])
        elif current is None:
            summary.append(line)
        else:
            current.append(line)
    return summary, sections


def items(lines):
    """The items of an Args or Raises section: each a line indented by four
    blanks, continued by lines indented further."""
    out = []
    for line in lines:
        if not line.strip():
            continue
        if line.startswith("    ") and not line.startswith("     "):
            out.append(line.strip())
        elif out:
            out[-1] += " " + line.strip()
        else:
            out.append(line.strip())
    return out


def item_markdown(item):
    m = re.fullmatch(r"([\w, ]+?)(?: \(([^)]*)\))?: (.*)", item)
    if not m:
        return f"- {item}"
    names = ", ".join(f"`{n.strip()}`" for n in m.group(1).split(","))
    kind = f" ({m.group(2)})" if m.group(2) else ""
    return f"- {names}{kind}: {m.group(3)}"


def paragraphs(lines):
    text = "\n".join(lines).strip("\n")
    return [text] if text else []


def link_classes(text, classes):
    return re.sub(r"\b(\w+Py|ConformerResult|SmirksTransform|SmirksResult)\b",
                  lambda m: f"[`{m.group(1)}`](#{m.group(1).lower()})" if m.group(1) in classes else m.group(0),
                  text)


def signature(fn):
    """The text signature of a built-in, or the signature of a Python function."""
    return fn.__text_signature__ if getattr(fn, "__text_signature__", None) else str(inspect.signature(fn))


def function_section(qualname, name, fn, classes):
    out = [f"### {name}", "", "```python", f"{qualname}{signature(fn)}", "```", ""]
    summary, sections = split_sections(fn.__doc__)
    for p in paragraphs(summary):
        out += [p, ""]
    if "Args" in sections:
        out += ["**Arguments**", ""] + [item_markdown(i) for i in items(sections["Args"])] + [""]
    if "Returns" in sections:
        text = " ".join(line.strip() for line in sections["Returns"] if line.strip())
        out += [f"**Returns** {link_classes(text, classes)}", ""]
    if "Raises" in sections:
        out += ["**Raises**", ""] + [item_markdown(i) for i in items(sections["Raises"])] + [""]
    if "Example" in sections:
        body = "\n".join(line[4:] if line.startswith("    ") else line for line in sections["Example"]).strip("\n")
        out += ["**Example**", "", "```pycon", body, "```", ""]
    return out


def returned_by(cls_name, functions):
    """Functions whose Returns section names the class."""
    out = []
    for qual, fn in functions:
        _, sections = split_sections(fn.__doc__)
        if re.search(rf"\b{cls_name}\b", " ".join(sections.get("Returns", []))):
            out.append(f"`{qual}`")
    return out


def class_section(name, cls, functions, classes):
    out = [f"### {name}", ""]
    if cls.__doc__:
        out += [link_classes(cls.__doc__, classes), ""]
    sources = returned_by(name, functions)
    if sources:
        out += [f"Returned by {', '.join(sources)}.", ""]
    members = [(k, v) for k, v in cls.__dict__.items() if not k.startswith("__")]
    # Attributes in declared order, then the methods.
    members = [m for m in members if not callable(m[1])] + [m for m in members if callable(m[1])]
    if members:
        out += ["| attribute | type | meaning and unit |", "|---|---|---|"]
        for key, value in members:
            doc = (value.__doc__ or "").replace("\n", " ").replace("|", "\\|")
            kind, _, meaning = doc.partition("; ")
            if callable(value):
                key, kind, meaning = f"{key}()", "method", doc
            out.append(f"| `{key}` | {link_classes(kind, classes)} | {link_classes(meaning, classes)} |")
        out.append("")
    return out


def public(module):
    return [(n, getattr(module, n)) for n in getattr(module, "__all__", []) if not n.startswith("__")]


def modules():
    import tessanor
    import tessanor.arrow
    import tessanor.ase
    import tessanor.dask
    import tessanor.rdkit

    return [("tessanor", tessanor), ("tessanor.alpha", tessanor.alpha), ("tessanor.beta", tessanor.beta),
            ("tessanor.potentials", tessanor.potentials), ("tessanor.arrow", tessanor.arrow),
            ("tessanor.dask", tessanor.dask), ("tessanor.rdkit", tessanor.rdkit),
            ("tessanor.ase", tessanor.ase)]


def reference():
    mods = modules()
    classes, functions = set(), []
    for qual, module in mods:
        for name, obj in public(module):
            if isinstance(obj, type):
                classes.add(name)
            elif callable(obj):
                functions.append((f"{qual}.{name}", obj))
    out = [HEADER]
    for qual, module in mods:
        members = [(n, o) for n, o in public(module) if callable(o)]
        out += [f"## {qual}", ""]
        if module.__doc__ and qual != "tessanor":
            out += [module.__doc__, ""]
        fns = [n for n, o in members if not isinstance(o, type)]
        cls = [n for n, o in members if isinstance(o, type)]
        out += ["Functions: " + ", ".join(f"[`{n}`](#{n.lower()})" for n in fns) + ".", ""]
        if cls:
            out += ["Classes: " + ", ".join(f"[`{n}`](#{n.lower()})" for n in cls) + ".", ""]
        for name, obj in members:
            if isinstance(obj, type):
                out += class_section(name, obj, functions, classes)
            else:
                out += function_section(f"{qual}.{name}", name, obj, classes)
    return "\n".join(out).rstrip("\n") + "\n"


def main(argv):
    text = reference()
    if "--check" in argv:
        path = pathlib.Path(__file__).resolve().parents[2] / "docs" / "api.md"
        if path.read_text(encoding="utf-8") != text:
            sys.stderr.write("docs/api.md is out of date: regenerate it with scripts/reference/api_reference.py\n")
            return 1
        return 0
    sys.stdout.reconfigure(encoding="utf-8")
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
