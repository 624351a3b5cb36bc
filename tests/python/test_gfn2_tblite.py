"""GFN2-xTB against tblite's "GFN2-xTB" on neutral molecules, displaced
geometries, ions and radicals, five-membered heteroaromatics and complexes of
Zn, Cu, Ni, Co, Fe, Pd, Pt, Ag and Au (scripts/reference/gfn2_tblite_sets_reference.py,
tblite 0.8 at accuracy 0.01)."""
import json
import pathlib

import pytest

import tessanor

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"
ROWS = json.loads((DATA / "gfn2_tblite_sets.json").read_text())
HARTREE_EV = 27.21138505
EV_PER_EH_BOHR = HARTREE_EV * 1.8897259886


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
    assert sum(r.mulliken_charges) == pytest.approx(row["charge"], abs=1e-8)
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
    assert sum(r.mulliken_charges) == pytest.approx(row["charge"], abs=1e-8)
    if row["gap_ev"] is not None:
        assert r.gap == pytest.approx(row["gap_ev"], abs=1e-3)
