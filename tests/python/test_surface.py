"""The public surface (names in registration order, text signatures, class
attributes in declared order) equals the committed list."""
import importlib.util
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent


def test_public_surface_matches_committed_list():
    spec = importlib.util.spec_from_file_location("public_surface", ROOT / "scripts" / "tools" / "public_surface.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    expected = (ROOT / "tests" / "data" / "public_surface.txt").read_text()
    assert module.surface() == expected
