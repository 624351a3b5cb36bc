import json
import math
import os
import pathlib
import subprocess
import sys

import pytest

import tessanor

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"
# tblite GFN2-xTB single points (scripts/reference/gfn2_tblite_reference.py).
TBLITE = json.loads((DATA / "gfn2_tblite.json").read_text())
HARTREE_EV = 27.21138505

GFN2_ATTRIBUTES = [
    "orbital_energies", "total_energy", "repulsive_energy", "dispersion_energy", "halogen_bond_energy",
    "electronic_energy", "n_basis", "n_electrons", "homo_energy", "lumo_energy", "gap", "mulliken_charges",
    "atomic_dipoles", "atomic_quadrupoles", "converged", "scc_iterations", "gradient",
]
XTB_ATTRIBUTES = [
    "orbital_energies", "total_energy", "repulsion_energy", "electronic_energy", "n_basis", "n_electrons",
    "homo_energy", "lumo_energy", "gap", "mulliken_charges", "converged", "scf_iterations", "gradient",
]
WATER = ([8, 1, 1], [0.0, 0.0, 0.0, 0.0, 0.757, 0.586, 0.0, -0.757, 0.586])
# Valence electrons of the reference set's elements.
GFN2_VALENCE = {1: 1, 5: 3, 6: 4, 7: 5, 8: 6, 9: 7, 14: 4, 15: 5, 16: 6, 17: 7, 35: 7, 53: 7}


def public_attributes(obj):
    return [a for a in type(obj).__dict__ if not a.startswith("_")]


@pytest.mark.parametrize("entry", TBLITE[::5], ids=lambda e: e["name"])
def test_gfn2_matches_tblite(entry):
    # 1e-5 Eh, 2e-4 e (tblite's default convergence made this file), 1e-3 eV;
    # tests/python/test_gfn2_tblite.py holds the tightly converged comparison.
    r = tessanor.gfn2_calculate(entry["elements"], entry["coords"])
    assert public_attributes(r) == GFN2_ATTRIBUTES
    assert r.converged is True and r.scc_iterations >= 2
    assert r.halogen_bond_energy == 0.0
    assert r.total_energy / HARTREE_EV == pytest.approx(entry["energy"], abs=1e-5)
    assert r.mulliken_charges == pytest.approx(entry["charges"], abs=2e-4)
    assert r.gap == pytest.approx(entry["gap_ev"], abs=1e-3)
    assert all(len(d) == 3 for d in r.atomic_dipoles)
    assert r.atomic_quadrupoles == pytest.approx([0.0] * len(entry["elements"]), abs=1e-9)


# tblite's GFN2-xTB dipoles at embed geometries (scripts/reference/gfn2_dipole_reference.py).
DIPOLES = json.loads((DATA / "gfn2_dipole_tblite.json").read_text())
ANGSTROM_BOHR = 1.8897259886


@pytest.mark.parametrize("name", list(DIPOLES))
def test_dipole_from_charges_and_atomic_dipoles_matches_tblite(name):
    # The recipe of docs/functions.md: the sum of q·r plus the atomic dipoles,
    # in e·bohr. Converged charges and atomic dipoles put it within 4e-5 e·bohr
    # of tblite's on this set; 1e-3 e·bohr (0.0025 D) leaves room for the
    # convergence threshold, while dropping the atomic dipoles misses by 0.2 or more.
    entry = DIPOLES[name]
    r = tessanor.gfn2_calculate(entry["elements"], entry["coords"])
    xyz = [entry["coords"][3 * i:3 * i + 3] for i in range(len(entry["elements"]))]
    mu = [sum(q * p[k] * ANGSTROM_BOHR for q, p in zip(r.mulliken_charges, xyz)) +
          sum(d[k] for d in r.atomic_dipoles) for k in range(3)]
    assert mu == pytest.approx(entry["dipole_e_bohr"], abs=1e-3)


RADICALS = [e for e in TBLITE if sum(GFN2_VALENCE[z] for z in e["elements"]) % 2 == 1]


@pytest.mark.parametrize("entry", RADICALS, ids=lambda e: e["name"])
def test_radical_homo_is_its_singly_occupied_orbital(entry):
    # tblite's HOMO is the highest orbital holding any electron, its LUMO the
    # lowest empty one; within 0.01 eV as the gaps above.
    r = tessanor.gfn2_calculate(entry["elements"], entry["coords"])
    somo = (r.n_electrons + 1) // 2 - 1
    assert r.n_electrons % 2 == 1
    assert (r.homo_energy, r.lumo_energy) == (r.orbital_energies[somo], r.orbital_energies[somo + 1])
    assert r.homo_energy == pytest.approx(entry["homo_ev"], abs=0.01)
    assert r.lumo_energy == pytest.approx(entry["lumo_ev"], abs=0.01)
    assert r.gap == pytest.approx(entry["gap_ev"], abs=0.01)
    mesh = tessanor.orbital_mesh(entry["elements"], entry["coords"], "xtb")
    assert (mesh.homo_index, mesh.gap) == (somo, r.gap)


def test_xtb_calculate_equals_gfn2_bit_for_bit():
    g = tessanor.gfn2_calculate(*WATER)
    x = tessanor.xtb_calculate(*WATER)
    assert public_attributes(x) == XTB_ATTRIBUTES
    assert x.orbital_energies == g.orbital_energies
    assert x.total_energy == g.total_energy
    assert x.repulsion_energy == g.repulsive_energy
    assert x.electronic_energy == g.electronic_energy
    assert (x.n_basis, x.n_electrons) == (g.n_basis, g.n_electrons)
    assert (x.homo_energy, x.lumo_energy, x.gap) == (g.homo_energy, g.lumo_energy, g.gap)
    assert x.mulliken_charges == g.mulliken_charges
    assert (x.converged, x.scf_iterations) == (g.converged, g.scc_iterations)


def test_linear_halogen_bond_follows_its_formula():
    # CH3Br with Br at the origin, C on −x, and a water oxygen on +x at 3.2 Å:
    # cos θ = 1, so E = −k_Br · f(R) · exp(−2 (R − R0)²) with R0 = 1.85 + 1.52.
    elements = [6, 35, 1, 1, 1, 8, 1, 1]
    coords = [-1.94, 0.0, 0.0, 0.0, 0.0, 0.0,
              -2.30, 1.03, 0.0, -2.30, -0.515, 0.892, -2.30, -0.515, -0.892,
              3.2, 0.0, 0.0, 3.79, 0.76, 0.0, 3.79, -0.76, 0.0]
    r = tessanor.gfn2_calculate(elements, coords, halogen_bond=True)
    dist, r0 = 3.2, 1.85 + 1.52
    expected = 0.01 * (-1.0 / (1.0 + math.exp(-20.0 * (dist / r0 - 1.0)))) * math.exp(-2.0 * (dist - r0) ** 2)
    assert r.halogen_bond_energy == pytest.approx(expected * HARTREE_EV, abs=1e-9)
    assert r.halogen_bond_energy < 0.0


HALOGEN_CONTACT = ([6, 35, 1, 1, 1, 8, 1, 1],
                   [-1.94, 0.0, 0.0, 0.0, 0.0, 0.0, -2.30, 1.03, 0.0, -2.30, -0.515, 0.892, -2.30, -0.515, -0.892,
                    3.2, 0.1, 0.0, 3.79, 0.86, 0.0, 3.79, -0.66, 0.0])


def test_halogen_bond_term_only_when_asked_for():
    # GFN2-xTB as published has no halogen-bond term: by default it is 0.0 and
    # out of the total; asked for, it is added on top of the same cycle, so
    # everything else stays bit for bit and the total moves by the term alone.
    plain = tessanor.gfn2_calculate(*HALOGEN_CONTACT, gradient=True)
    with_xb = tessanor.gfn2_calculate(*HALOGEN_CONTACT, gradient=True, halogen_bond=True)
    assert plain.halogen_bond_energy == 0.0
    assert with_xb.halogen_bond_energy < -1e-4
    assert with_xb.electronic_energy == plain.electronic_energy
    assert with_xb.mulliken_charges == plain.mulliken_charges
    assert with_xb.total_energy - plain.total_energy == pytest.approx(with_xb.halogen_bond_energy, abs=1e-12)
    assert max(abs(a - b) for a, b in zip(with_xb.gradient, plain.gradient)) > 1e-4


@pytest.mark.parametrize("halogen_bond", [False, True])
def test_halogen_bond_gradient_is_the_derivative_of_its_energy(halogen_bond):
    # Central differences (1e-4 Å) of total_energy on the Br and O atoms.
    elements, coords = HALOGEN_CONTACT
    g = tessanor.gfn2_calculate(elements, coords, gradient=True, halogen_bond=halogen_bond).gradient
    for k in (3, 15):
        step = list(coords)
        step[k] += 1e-4
        up = tessanor.gfn2_calculate(elements, step, halogen_bond=halogen_bond).total_energy
        step[k] -= 2e-4
        down = tessanor.gfn2_calculate(elements, step, halogen_bond=halogen_bond).total_energy
        assert g[k] == pytest.approx((up - down) / 2e-4, abs=2e-4)


@pytest.mark.parametrize("fn", [tessanor.gfn2_calculate, tessanor.xtb_calculate])
@pytest.mark.parametrize(
    "elements, coords, exc, text",
    [
        ([1], [0.0, 0.0, 0.0, 1.0], ValueError, "coords length 4 != elements.len() * 3 = 3"),
        ([1, 1], [0.0] * 6, RuntimeError, "atoms 0 and 1 coincide"),
        ([6, 87, 2], [0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 2.0], RuntimeError,
         "Element Z=87 not supported by GFN2-xTB"),
        ([1, 118], [0.0, 0.0, 0.0, 0.0, 0.0, 1.0], RuntimeError, "Element Z=118 not supported by GFN2-xTB"),
        ([], [], RuntimeError, "No basis functions for GFN2-xTB"),
        ([1, 1], [0.0, 0.0, 0.0, 0.0, float("nan"), 0.7], ValueError,
         "coords[4] is nan: every coordinate must be finite"),
    ],
)
def test_refusals(fn, elements, coords, exc, text):
    with pytest.raises(exc) as info:
        fn(elements, coords)
    assert str(info.value) == text


def test_trace_goes_to_stderr_only_when_switched_on():
    code = ("import tessanor; r = tessanor.gfn2_calculate([1, 1], [0, 0, 0, 0.74, 0, 0]); "
            "print(repr(r.total_energy))")
    env = dict(os.environ)
    env.pop("GFN2_DEBUG", None)
    off = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, check=True)
    env["GFN2_DEBUG"] = ""
    on = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, check=True)
    assert off.stderr == ""
    assert off.stdout == on.stdout
    lines = on.stderr.splitlines()
    assert lines[0] == "=== Dipole integral matrix dpint[2] (z-component) ==="
    assert "dpint_z[0] = [0.000000   0.000000]" in lines
    assert lines.count("=== END GFN2 DEBUG ===") == 1
