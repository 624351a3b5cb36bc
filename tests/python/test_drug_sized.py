"""The method table's figures on drug-sized molecules (21–52 atoms) and n-alkanes,
against the outside programs they name, at the library's `embed` geometries
(scripts/reference/drug_sized_reference.py, tests/data/drug_sized_reference.json); and
which results are read-only objects and which are plain dictionaries."""
import json
import pathlib
import re

import pytest

import tessanor

ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = json.loads((ROOT / "tests" / "data" / "drug_sized_reference.json").read_text())
README = (ROOT / "README.md").read_text()
KCAL_PER_EV = 23.061  # PM3's, on both sides of the comparison
HARTREE_EV = 27.21138505  # GFN2's
GFN1_HARTREE_EV = 27.2114  # the GFN1-style model's; GFN1-xTB takes GFN2's


def ids(rows):
    return [r["name"] for r in rows]


@pytest.mark.parametrize("row", DATA["pm3"], ids=ids(DATA["pm3"]))
def test_pm3_heat_lies_below_sparrows_by_at_most_the_stated_amount(row):
    # Both heats add the same atom terms to the total energy, so the heats
    # differ as the total energies do. On the 44 drug-sized molecules of the
    # script the heats are 0.08–0.40 kcal/mol below SCINE Sparrow's, never
    # above; the n-alkanes go from −0.017 (C2) to −0.181 kcal/mol (C16).
    # The overlaps are exact Slater integrals here, STO-6G expansions in
    # Sparrow, and the hartree factors differ (docs/accuracy.md).
    r = tessanor.pm3_calculate(row["elements"], row["coords"])
    assert r.converged
    difference = (r.total_energy - row["sparrow_total_energy_ev"]) * KCAL_PER_EV
    assert -0.40 <= difference < 0.0


@pytest.mark.parametrize("row", DATA["gfn2"], ids=ids(DATA["gfn2"]))
def test_gfn2_matches_tblite_and_the_halogen_bond_term_is_asked_for(row):
    # 44 drug-sized molecules: within 1e-5 Eh of tblite (measured 5e-8 on
    # these). With halogen_bond=True, 15 of them (Cl and Br near an N, O or S)
    # move, by up to −2.34e-3 Eh (line 4, the largest, is among these rows).
    r = tessanor.gfn2_calculate(row["elements"], row["coords"])
    assert r.converged and r.halogen_bond_energy == 0.0
    assert r.total_energy / HARTREE_EV == pytest.approx(row["tblite_energy_eh"], abs=1e-5)
    with_term = tessanor.gfn2_calculate(row["elements"], row["coords"], halogen_bond=True)
    assert with_term.total_energy - r.total_energy == pytest.approx(with_term.halogen_bond_energy, abs=1e-9)
    assert -2.4e-3 * HARTREE_EV <= with_term.halogen_bond_energy <= 0.0


@pytest.mark.parametrize("row", DATA["gfn1"], ids=ids(DATA["gfn1"]))
def test_gfn1_matches_tblite(row):
    r = tessanor.gfn1_calculate(row["elements"], row["coords"])
    assert r.converged
    assert r.total_energy / HARTREE_EV == pytest.approx(row["tblite_energy_eh"], abs=1e-5)


@pytest.mark.parametrize("row", DATA["gfn1"], ids=ids(DATA["gfn1"]))
def test_gfn1_style_lies_as_far_from_tblite_as_stated(row):
    # The GFN1-style model is not GFN1-xTB: 10.6–25.1 Eh (0.38–0.74 Eh per
    # atom) above tblite's GFN1-xTB on 20 drug-sized molecules; these rows
    # are the two ends.
    r = tessanor.gfn1_calculate(row["elements"], row["coords"], model="style")
    assert r.converged
    difference = r.total_energy / GFN1_HARTREE_EV - row["tblite_energy_eh"]
    assert 10.5 <= difference <= 25.2
    assert 0.37 <= difference / len(row["elements"]) <= 0.75


def method_row(name):
    rows = [line for line in README.splitlines() if line.startswith(f"| `{name}`")]
    assert len(rows) == 1, f"the README's method table has no single row for {name}"
    return rows[0]


# The drug-sized ranges are those of scripts/measure/drug_sized_range_measure.py (170
# molecules with S, Cl, Br and I), which hold the rows above.
@pytest.mark.parametrize("name, figure", [
    ("pm3_calculate", "0.0706–0.44 kcal/mol below"),
    ("pm3_calculate", "−0.017 (C₂) to −0.181 kcal/mol (C₁₆)"),
    ("gfn2_calculate", "halogen-bond term"),
    ("gfn2_calculate", "energies within 1.6e-7 Eh"),
    ("gfn1_calculate", "8.54–34.9 Eh"),
    ("gfn2_calculate", "within 5.7e-7 Eh"),
])
def test_method_table_states_the_measured_figure(name, figure):
    # The figures the tests above hold, as the README's method table words them.
    assert figure in method_row(name)


MOLECULE = tessanor.embed("CCO", seed=42)
DICTIONARY_RESULTS = [
    ("parse", lambda: tessanor.parse("CCO")),
    ("eht_or_uff_fallback", lambda: tessanor.eht_or_uff_fallback("CCO", MOLECULE.elements, MOLECULE.coords)),
    ("eht_orbital_mesh", lambda: tessanor.eht_orbital_mesh(MOLECULE.elements, MOLECULE.coords, 0)),
    ("split_worker_tasks", lambda: tessanor.split_worker_tasks(["C", "CC"], 1)[0]),
]


@pytest.mark.parametrize("name, call", DICTIONARY_RESULTS, ids=[n for n, _ in DICTIONARY_RESULTS])
def test_these_functions_return_new_plain_dictionaries(name, call):
    first = call()
    assert type(first) is dict
    first.clear()
    assert call(), "a second call sees what the caller did to the first result"
    assert re.search(rf"`{name}`", README.split("## Conventions")[1].split("##")[0]), \
        f"the README's conventions do not name {name} among the functions returning dictionaries"


OBJECT_RESULTS = [
    ("embed", lambda: MOLECULE, "coords"),
    ("pm3_calculate", lambda: tessanor.pm3_calculate(MOLECULE.elements, MOLECULE.coords), "total_energy"),
    ("gfn2_calculate", lambda: tessanor.gfn2_calculate(MOLECULE.elements, MOLECULE.coords), "gap"),
    ("eht_calculate", lambda: tessanor.eht_calculate(MOLECULE.elements, MOLECULE.coords), "homo_energy"),
]


@pytest.mark.parametrize("name, call, attribute", OBJECT_RESULTS, ids=[n for n, _, _ in OBJECT_RESULTS])
def test_result_objects_are_read_only(name, call, attribute):
    result = call()
    with pytest.raises(AttributeError):
        setattr(result, attribute, 0.0)
    with pytest.raises(AttributeError):
        result.note = "added"
