"""gfn1_calculate(model="style"): the library's GFN1-style tight-binding model.

Geometries and tblite GFN1-xTB values come from scripts/reference/gfn1_tblite_reference.py
(tests/data/gfn1_tblite.json). The model is not tblite's GFN1-xTB: tblite is
used to bound the difference the README states, the chemistry is checked
against experiment (H₂ bond length, signs of hydrogenation energies).
"""
import json
import math
import pathlib

import numpy as np
import pytest

import tessanor


def gfn1_style(*args, **kwargs):
    return tessanor.gfn1_calculate(*args, model="style", **kwargs)


DATA = json.loads((pathlib.Path(__file__).resolve().parents[1] / "data" / "gfn1_tblite.json").read_text())
HARTREE_EV = 27.21138505
KCAL_PER_EV = 23.0605
GFN1_ATTRIBUTES = [
    "orbital_energies", "total_energy", "repulsive_energy", "dispersion_energy", "electronic_energy", "n_basis",
    "n_electrons", "homo_energy", "lumo_energy", "gap", "mulliken_charges", "shell_charges", "converged",
    "scc_iterations", "gradient",
]


@pytest.fixture(scope="module")
def results():
    return {m["name"]: gfn1_style(m["elements"], m["coords"]) for m in DATA["molecules"]}


@pytest.mark.parametrize("entry", DATA["molecules"], ids=lambda e: e["name"])
def test_organic_molecules_converge(entry, results):
    r = results[entry["name"]]
    assert [a for a in type(r).__dict__ if not a.startswith("_")] == GFN1_ATTRIBUTES
    assert r.converged is True
    assert 2 <= r.scc_iterations < 30
    assert r.gap > 0.5
    assert sum(r.mulliken_charges) == pytest.approx(0.0, abs=1e-9)
    for q, shells in zip(r.mulliken_charges, r.shell_charges):
        assert sum(shells) == pytest.approx(q, abs=1e-9)
    assert r.total_energy == pytest.approx(r.dispersion_energy + r.electronic_energy + r.repulsive_energy)
    occupied = r.orbital_energies[: r.n_electrons // 2]
    assert max(occupied) < 0.0


def test_difference_from_tblite_stays_as_documented(results):
    # The README's figures, measured on the twenty molecules: total energies
    # 0.8–16.8 Eh above tblite's (0.16–0.89 Eh per atom), Mulliken charges
    # 0.43 e apart on average, gaps 2.8 eV apart on average.
    per_atom, charge_mae, gap_diff = [], [], []
    for m in DATA["molecules"]:
        r = results[m["name"]]
        per_atom.append((r.total_energy / HARTREE_EV - m["energy_hartree"]) / len(m["elements"]))
        charge_mae.append(np.mean(np.abs(np.array(r.mulliken_charges) - m["charges"])))
        gap_diff.append(abs(r.gap - m["gap_ev"]))
    assert 0.1 < min(per_atom) and max(per_atom) < 0.95
    assert np.mean(charge_mae) < 0.5
    assert np.mean(gap_diff) < 3.0


def test_hydrogen_bond_length():
    rs = np.arange(0.55, 1.2, 0.005)
    energies = [gfn1_style([1, 1], [0, 0, 0, 0, 0, r]).total_energy for r in rs]
    k = int(np.argmin(energies))
    assert 0 < k < len(rs) - 1
    assert abs(rs[k] - 0.741) < 0.1


@pytest.mark.parametrize("reaction", [
    ({"C2H4": 1, "H2": 1}, {"C2H6": 1}),
    ({"N2": 1, "H2": 3}, {"NH3": 2}),
    ({"CO": 1, "H2": 3}, {"CH4": 1, "H2O": 1}),
], ids=["ethylene_hydrogenation", "ammonia_synthesis", "methanation"])
def test_hydrogenation_energies_are_negative(reaction):
    species = DATA["reaction_species"]

    def energy(side):
        total = 0.0
        for name, count in side.items():
            r = gfn1_style(species[name]["elements"], species[name]["coords"])
            assert r.converged
            total += count * r.total_energy
        return total

    reactants, products = reaction
    delta = (energy(products) - energy(reactants)) * KCAL_PER_EV
    assert math.isfinite(delta) and delta < 0.0
