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
