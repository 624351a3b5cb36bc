"""GFN2-xTB against tblite's "GFN2-xTB" on neutral molecules, displaced
geometries, ions and radicals, five-membered heteroaromatics, complexes of
Zn, Cu, Ni, Co, Fe, Pd, Pt, Ag and Au, and every molecule of the GFN1-xTB
comparison, H–Rn (scripts/reference/gfn2_tblite_sets_reference.py, tblite 0.8
at accuracy 0.01)."""
import json
import math
import pathlib

import pytest

import tessanor

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"
ROWS = json.loads((DATA / "gfn2_tblite_sets.json").read_text())
# The rows of the GFN1-xTB molecules name their geometry in that file.
GFN1_MOLECULES = json.loads((DATA / "gfn1_xtb_tblite.json").read_text())["molecules"]
for _row in ROWS:
    if "source_index" in _row:
        _row["elements"] = GFN1_MOLECULES[_row["source_index"]]["elements"]
        _row["coords"] = GFN1_MOLECULES[_row["source_index"]]["coords"]
HARTREE_EV = 27.21138505
BOHR_PER_ANGSTROM = 1.8897259886
EV_PER_EH_BOHR = HARTREE_EV * BOHR_PER_ANGSTROM


def row_id(row):
    return f"{row['set']}-{row['name']}"


def state_of(row):
    state = {"charge": row["charge"]}
    if row["uhf"] is not None:
        state["uhf"] = row["uhf"]
    return state


def test_sets_cover_what_the_comparison_claims():
    sets = {}
    for row in ROWS:
        sets.setdefault(row["set"], []).append(row)
    assert len(sets["five_ring"]) >= 40 and len(sets["metal"]) >= 40
    metals = {z for row in sets["metal"] for z in row["elements"] if z in (26, 27, 28, 29, 30, 46, 47, 78, 79)}
    assert metals == {26, 27, 28, 29, 30, 46, 47, 78, 79}
    assert {row["charge"] != 0 for row in sets["metal"]} == {False, True}
    assert {row["charge"] != 0 for row in sets["five_ring"]} == {False, True}
    # The GFN1-xTB comparison's molecules, all of them, so every element GFN1
    # is compared on (44, from Li to Rn) is compared here too.
    assert [row["source_index"] for row in sets["gfn1_molecules"]] == list(range(len(GFN1_MOLECULES)))
    gfn1_elements = {z for m in GFN1_MOLECULES for z in m["elements"]}
    assert {z for row in sets["gfn1_molecules"] for z in row["elements"]} == gfn1_elements
    assert len(gfn1_elements) >= 40 and max(gfn1_elements) == 86
    # Rows whose carbons 2 and 20 lie inside the three-body switch (the last
    # 0.05 bohr before 25 bohr), where a hard cutoff was 3e-5 Eh/bohr off.
    for row in sets["cutoff_window"]:
        a, b = (row["coords"][3 * k:3 * k + 3] for k in (2, 20))
        assert 24.95 < math.dist(a, b) * BOHR_PER_ANGSTROM < 25.0


def test_energy_is_continuous_where_a_pair_crosses_the_dispersion_cutoff():
    # Haloperidol's ring carbons 2 and 20 lie 24.9931 bohr apart; scaled to
    # 25 bohr ± 5e-8 they cross D4's three-body cutoff. The switch takes the
    # terms to zero there, so the energy moves by its slope's share (about
    # 1e-9 eV); a hard cutoff stepped by 2.8e-5 eV (1.0e-6 Eh) here.
    halo = GFN1_MOLECULES[285]
    a, b = (halo["coords"][3 * k:3 * k + 3] for k in (2, 20))
    crossing = 25.0 / (math.dist(a, b) * BOHR_PER_ANGSTROM)
    inside, outside = (tessanor.gfn2_calculate(halo["elements"], [x * crossing * (1 + t) for x in halo["coords"]])
                       for t in (-2e-9, 2e-9))
    assert abs(outside.total_energy - inside.total_energy) < 1e-7


@pytest.mark.parametrize("row", ROWS, ids=row_id)
def test_gradient_call_matches_tblite(row):
    # Energies 1e-5 Eh, gradients 1e-5 Eh/bohr, charges 1e-4 e, gaps 1e-3 eV;
    # measured within 1.6e-7 Eh, 7.4e-7 Eh/bohr, 5.3e-6 e and 1.6e-5 eV. Both
    # cycles are converged tightly here, so what is left is the two programs'
    # arithmetic.
    r = tessanor.gfn2_calculate(row["elements"], row["coords"], gradient=True, **state_of(row))
    assert r.converged
    assert r.halogen_bond_energy == 0.0
    assert r.total_energy / HARTREE_EV == pytest.approx(row["energy"], abs=1e-5)
    assert [g / EV_PER_EH_BOHR for g in r.gradient] == pytest.approx(row["gradient"], abs=1e-5)
    assert r.mulliken_charges == pytest.approx(row["charges"], abs=1e-4)
    # The Fermi level is solved until each spin's count is within √ε
    # (1.5e-8), as tblite solves it: the sum is the total charge within 3e-8.
    assert sum(r.mulliken_charges) == pytest.approx(row["charge"], abs=3e-8)
    assert r.homo_energy == pytest.approx(row["homo_ev"], abs=1e-3)
    if row["gap_ev"] is not None:
        assert r.gap == pytest.approx(row["gap_ev"], abs=1e-3)


@pytest.mark.parametrize("row", ROWS, ids=row_id)
def test_single_point_matches_tblite(row):
    # The single point stops at looser tolerances: energies still within
    # 1.6e-7 Eh and gaps within 3.9e-4 eV; charges within 1.2e-4 e (the Cu(II)
    # diammine dication, the slowest to settle), so 2e-4 here.
    r = tessanor.gfn2_calculate(row["elements"], row["coords"], **state_of(row))
    assert r.converged
    assert r.total_energy / HARTREE_EV == pytest.approx(row["energy"], abs=1e-5)
    assert r.mulliken_charges == pytest.approx(row["charges"], abs=2e-4)
    assert sum(r.mulliken_charges) == pytest.approx(row["charge"], abs=3e-8)
    if row["gap_ev"] is not None:
        assert r.gap == pytest.approx(row["gap_ev"], abs=1e-3)
