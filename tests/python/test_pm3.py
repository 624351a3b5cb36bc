"""PM3 single points against Stewart's published PM3 heats of formation,
experiment, an independent PM3 program, and the behaviour a user relies on
(convergence, frequencies)."""
import json
import pathlib

import numpy as np
import pytest

import tessanor

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"
HEATS = json.loads((DATA / "pm3_heats_of_formation.json").read_text())
SPARROW = json.loads((DATA / "pm3_sparrow_heats.json").read_text())

PM3_ATTRIBUTES = [
    "orbital_energies", "electronic_energy", "nuclear_repulsion", "total_energy", "heat_of_formation", "n_basis",
    "n_electrons", "homo_energy", "lumo_energy", "gap", "mulliken_charges", "scf_iterations", "converged", "gradient",
]


def heat(elements, x):
    r = tessanor.pm3_calculate(elements, [float(c) for c in x])
    assert r.converged
    return r.heat_of_formation


def gradient(elements, x, h=1e-4):
    g = np.zeros_like(x)
    for i in range(len(x)):
        xp, xm = x.copy(), x.copy()
        xp[i] += h
        xm[i] -= h
        g[i] = (heat(elements, xp) - heat(elements, xm)) / (2 * h)
    return g


def pm3_minimum(smiles, gtol=0.02, max_steps=200):
    """BFGS on the heat of formation with central-difference gradients
    (kcal/mol/Å), from the embedded geometry; returns elements, coordinates."""
    c = tessanor.embed(smiles)
    elements = list(c.elements)
    x = np.array(c.coords, dtype=float)
    e, g = heat(elements, x), gradient(elements, x)
    inv = np.eye(len(x)) * 1e-3
    for _ in range(max_steps):
        if np.abs(g).max() < gtol:
            break
        step = -inv @ g
        if step @ g >= 0:
            inv = np.eye(len(x)) * 1e-3
            step = -inv @ g
        t = 1.0
        while heat(elements, x + t * step) > e + 1e-4 * t * (step @ g) and t > 1e-6:
            t *= 0.5
        x_new = x + t * step
        e_new, g_new = heat(elements, x_new), gradient(elements, x_new)
        s, y = x_new - x, g_new - g
        if s @ y > 1e-12:
            rho = 1.0 / (s @ y)
            v = np.eye(len(x)) - rho * np.outer(s, y)
            inv = v @ inv @ v.T + rho * np.outer(s, s)
        x, e, g = x_new, e_new, g_new
    assert np.abs(g).max() < gtol, f"{smiles}: no PM3 minimum found"
    return elements, x


@pytest.mark.parametrize("entry", HEATS["molecules"], ids=lambda e: e["name"])
def test_heat_of_formation_at_minimum_matches_published_pm3(entry):
    elements, x = pm3_minimum(entry["smiles"])
    dhf = heat(elements, x)
    # Published to 0.1 kcal/mol at geometries optimised to their own threshold.
    assert dhf == pytest.approx(entry["pm3"], abs=0.15)
    assert dhf == pytest.approx(entry["experiment"], abs=20.0)


@pytest.mark.parametrize("entry", SPARROW["molecules"], ids=lambda e: e["name"])
def test_heat_of_formation_matches_an_independent_pm3_program(entry):
    # SCINE Sparrow at the same geometry (scripts/reference/pm3_sparrow_reference.py).
    # The programs differ in constants (Sparrow's integrals in hartree, PM3's
    # 27.21 eV per hartree here) and SCF details by well under 0.1 kcal/mol on
    # these molecules; chlorine compounds are held to 0.3 kcal/mol.
    r = tessanor.pm3_calculate(entry["elements"], [c for p in entry["coords_angstrom"] for c in p])
    assert r.converged
    tolerance = 0.3 if entry["group"] == "chlorine" else 0.1
    assert r.heat_of_formation == pytest.approx(entry["sparrow_heat_kcal_mol"], abs=tolerance)


def test_result_attributes_and_frontier():
    c = tessanor.embed("O")
    r = tessanor.pm3_calculate(list(c.elements), list(c.coords))
    assert [a for a in type(r).__dict__ if not a.startswith("_")] == PM3_ATTRIBUTES
    assert r.n_basis == len(r.orbital_energies) == 6 and r.n_electrons == 8
    assert r.homo_energy == r.orbital_energies[3] and r.lumo_energy == r.orbital_energies[4]
    assert r.gap == pytest.approx(r.lumo_energy - r.homo_energy)
    assert r.total_energy == pytest.approx(r.electronic_energy + r.nuclear_repulsion)
    assert sum(r.mulliken_charges) == pytest.approx(0.0, abs=1e-10)


@pytest.mark.parametrize("smiles", ["O", "C", "N#N", "c1ccccc1", "CC(=O)Nc1ccc(O)cc1", "Cn1cnc2c1c(=O)n(C)c(=O)n2C"])
def test_common_molecules_converge_with_bound_occupied_orbitals(smiles):
    c = tessanor.embed(smiles)
    r = tessanor.pm3_calculate(list(c.elements), list(c.coords))
    assert r.converged is True
    assert r.scf_iterations < 50
    occupied = r.orbital_energies[: r.n_electrons // 2]
    assert max(occupied) < 0.0
    assert -30.0 < r.heat_of_formation / len(c.elements) < 30.0


def test_water_frequencies_at_the_pm3_minimum():
    elements, x = pm3_minimum("O", gtol=0.005)
    a = tessanor.vibrational_analysis(elements, [float(v) for v in x], method="pm3")
    real = sorted(m.frequency_cm1 for m in a.modes if m.is_real)
    assert len(real) == 3
    assert all(1400.0 < f < 4200.0 for f in real)


def test_unconverged_scf_is_reported_and_refused_by_analyses():
    # Water with both bonds stretched past 2.4 Å: a near-degenerate closed
    # shell on which the DIIS loop does not settle.
    elements, coords = [8, 1, 1], [0.0, 0.0, 0.0, 2.5, 0.0, 0.0, -0.6, 2.4, 0.0]
    r = tessanor.pm3_calculate(elements, coords)
    assert r.converged is False and r.scf_iterations == 300
    # The Hessian from 2·9 gradients stops at the undisplaced geometry's.
    with pytest.raises(RuntimeError, match=r"^PM3 SCF did not converge \(displacement 0 of 18\)$"):
        tessanor.vibrational_analysis(elements, coords, method="pm3")
    # orbital_mesh names the method as its result does.
    with pytest.raises(RuntimeError, match="^pm3 single point did not converge$"):
        tessanor.orbital_mesh(elements, coords, "pm3")
