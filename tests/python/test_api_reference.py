"""docs/api.md lists every public name of the module with what its docstrings
say, and is what scripts/api_reference.py makes of the built module."""
import importlib.util
import pathlib
import re

import pytest
import tessanor

ROOT = pathlib.Path(__file__).resolve().parents[2]
API = ROOT / "docs" / "api.md"
MODULES = (tessanor, tessanor.alpha, tessanor.beta, tessanor.potentials)


def load_script():
    spec = importlib.util.spec_from_file_location("api_reference", ROOT / "scripts" / "api_reference.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


SCRIPT = load_script()
PUBLIC = [(module, name) for module in MODULES for name in module.__all__
          if not name.startswith("__") and callable(getattr(module, name))]
FUNCTIONS = [(m, n) for m, n in PUBLIC if not isinstance(getattr(m, n), type)]
CLASSES = [(m, n) for m, n in PUBLIC if isinstance(getattr(m, n), type)]


def ident(item):
    module, name = item
    return f"{module.__name__}.{name}"


def test_api_reference_is_up_to_date():
    # Regenerated from the module under test; a docstring changed without
    # rerunning the script shows here.
    assert API.read_text() == SCRIPT.reference(), (
        "docs/api.md is out of date: PYTHONPATH=build/python python3 scripts/api_reference.py > docs/api.md")


@pytest.mark.parametrize("item", PUBLIC, ids=ident)
def test_every_public_name_has_a_section(item):
    module, name = item
    assert re.search(rf"^### {re.escape(name)}$", API.read_text(), flags=re.M), f"docs/api.md has no section {name}"


@pytest.mark.parametrize("item", FUNCTIONS, ids=ident)
def test_every_function_documents_arguments_result_and_errors(item):
    module, name = item
    fn = getattr(module, name)
    _, sections = SCRIPT.split_sections(fn.__doc__)
    params = [p.split("=")[0].strip() for p in fn.__text_signature__.strip("()").split(",") if p.strip()]
    documented = set()
    for entry in SCRIPT.items(sections.get("Args", [])):
        names = re.match(r"([\w, ]+?)(?: \(|:)", entry).group(1)
        documented.update(n.strip() for n in names.split(","))
    assert documented == set(params), f"{name}: Args name {sorted(documented)}, the signature {params}"
    assert sections.get("Returns"), f"{name} does not say what it returns"


@pytest.mark.parametrize("item", CLASSES, ids=ident)
def test_every_attribute_has_a_type_and_meaning(item):
    module, name = item
    cls = getattr(module, name)
    for key, value in cls.__dict__.items():
        if key.startswith("__"):
            continue
        doc = value.__doc__ or ""
        if callable(value):
            assert doc.strip(), f"{name}.{key}() has no docstring"
        else:
            kind, _, meaning = doc.partition("; ")
            assert kind and meaning, f"{name}.{key}: the doc should read 'type; meaning and unit', got {doc!r}"


@pytest.mark.parametrize("item", FUNCTIONS, ids=ident)
def test_raised_exceptions_are_documented_by_type(item):
    # A Raises section names Python exception types, one per item.
    module, name = item
    _, sections = SCRIPT.split_sections(getattr(module, name).__doc__)
    for entry in SCRIPT.items(sections.get("Raises", [])):
        assert re.match(r"(ValueError|RuntimeError|TypeError|MemoryError|OverflowError): \S", entry), entry


def units_table():
    """(class, attribute pattern, unit) of every row of docs/units.md. A row
    pairs attribute groups and units separated by " / "; a row with one unit
    gives it to every attribute."""
    rows = []
    for line in (ROOT / "docs" / "units.md").read_text().splitlines():
        if not line.startswith("| `"):
            continue
        cells = [c.strip().replace("\\|", "|") for c in re.split(r"(?<!\\)\|", line.strip().strip("|"))]
        classes = re.findall(r"`(\w+)`", cells[0].split("(")[0])
        groups, units = cells[1].split(" / "), cells[2].split(" / ")
        if len(units) == 1:
            groups = [cells[1]]
        assert len(groups) == len(units), line
        for group, unit in zip(groups, units):
            for attr in re.findall(r"`([\w*]+)`", group):
                rows.append((classes, attr, unit.split(" (")[0].strip()))
    return rows


def result_class(name):
    for module in MODULES:
        if isinstance(getattr(module, name, None), type):
            return getattr(module, name)
    # Reached only through Hf3cResultPy.excitations.
    assert name == "CisExcitationPy", name
    return type(tessanor.hf3c_calculate([1, 1], [0, 0, 0, 0.74, 0, 0]).excitations[0])


def test_attribute_docs_give_the_units_of_units_md():
    # The two must not contradict each other: each unit docs/units.md names
    # for an attribute is in that attribute's doc.
    # A row may list alternative names for its classes ("`energies` /
    # `orbital_energies`"): each name belongs to at least one of them.
    wrong = []
    for cls_names, pattern, unit in units_table():
        matched = [(name, k, v) for name in cls_names for k, v in result_class(name).__dict__.items()
                   if re.fullmatch(pattern.replace("*", r"\w*"), k)]
        assert matched, f"units.md names {pattern} of {cls_names}, which none of them has"
        wrong += [f"{name}.{k}: {unit!r} not in {v.__doc__!r}" for name, k, v in matched
                  if unit not in (v.__doc__ or "")]
    assert not wrong, "\n".join(wrong)
