"""The README's Python examples and the recipes of docs/functions.md run as
written, and the links between the README and docs/ lead somewhere."""
import os
import pathlib
import re
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
README = ROOT / "README.md"
DOCS = sorted((ROOT / "docs").glob("*.md"))


def python_blocks(text):
    return re.findall(r"^```python\n(.*?)^```$", text, flags=re.S | re.M)


BLOCKS = python_blocks(README.read_text())
RECIPES = python_blocks((ROOT / "docs" / "functions.md").read_text())


def test_readme_has_an_example():
    assert BLOCKS, "the README shows no ```python block"


@pytest.mark.parametrize("index", range(len(BLOCKS)))
def test_readme_example_runs_as_written(index):
    # A fresh interpreter, as a reader pasting the block would have, seeing the
    # module the suite tests (PYTHONPATH is passed on).
    run = subprocess.run([sys.executable, "-c", BLOCKS[index]], cwd=ROOT, env=dict(os.environ),
                         capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip(), "the example printed nothing"


@pytest.mark.parametrize("index", range(len(RECIPES)))
def test_functions_recipe_runs_as_written(index):
    run = subprocess.run([sys.executable, "-c", RECIPES[index]], cwd=ROOT, env=dict(os.environ),
                         capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip(), "the recipe printed nothing"


def anchors(path):
    # GitHub's heading ids: lower case, punctuation dropped, spaces to hyphens.
    out = set()
    for line in path.read_text().splitlines():
        m = re.match(r"#+ (.*)", line)
        if m:
            title = m.group(1).strip().lower()
            out.add(re.sub(r"[^\w\- ]", "", title).replace(" ", "-"))
    return out


def links(path):
    # Code blocks and spans first: a SMILES such as `C[N+](C)C` reads like a link.
    text = re.sub(r"^```.*?^```$", "", path.read_text(), flags=re.S | re.M)
    text = re.sub(r"`[^`\n]*`", "", text)
    return re.findall(r"\]\(([^)\s]+)\)", text)


@pytest.mark.parametrize("path", [README, *DOCS], ids=lambda p: p.name)
def test_relative_links_lead_to_a_file_and_heading(path):
    for link in links(path):
        if re.match(r"[a-z]+://", link):
            continue
        target, _, anchor = link.partition("#")
        file = (path.parent / target).resolve() if target else path
        assert file.exists(), f"{path.name}: {link} names no file"
        if anchor:
            assert anchor in anchors(file), f"{path.name}: {link} names no heading of {file.name}"


def test_the_charge_takers_are_the_ones_the_readme_names():
    # The README's "Charge and spin" names every function that takes a net
    # charge or spin; the others compute the neutral molecule, and a new
    # charge argument elsewhere has to be named there.
    import tessanor
    from tessanor import alpha, beta, potentials
    takers = set()
    for module in (tessanor, alpha, beta, potentials):
        for name in module.__all__:
            obj = getattr(module, name)
            signature = getattr(obj, "__text_signature__", None) or ""
            params = {p.split("=")[0].strip() for p in signature.strip("()").split(",")}
            if params & {"charge", "multiplicity", "spin", "total_charge"}:
                takers.add(name)
    assert takers == {"giao_nmr", "eht_calculate", "pm3_calculate", "xtb_calculate", "gfn1_calculate",
                      "gfn2_calculate", "hf3c_calculate", "dft_calculate", "vibrational_analysis", "ir_spectrum",
                      "esp", "population", "dipole", "stda_uvvis", "orbital_mesh", "optimize",
                      "energy_and_gradient", "md_trajectory", "md_trajectory_nvt", "simplified_neb_path"}
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    section = readme[readme.index("## Charge and spin"):readme.index("## Which method for what")]
    assert all(f"`{name}`" in section or f"`alpha.{name}`" in section for name in takers)
