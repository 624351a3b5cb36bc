"""The PM3 gradient (analytic in the density, central differences of each
pair's diatomic integrals) against central differences of the total energy,
its translational and rotational invariance, and the thread count."""
import json
import math
import os
import pathlib
import subprocess
import sys

import pytest

import tessanor

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"
# Slightly displaced geometries, shared with the GFN2 gradient tests.
GEOMETRIES = {e["name"]: e for e in json.loads((DATA / "gfn2_gradient_tblite.json").read_text())}
HARTREE_EV = 27.21138505
ANGSTROM_BOHR = 1.8897259886
EV_PER_ANGSTROM = HARTREE_EV * ANGSTROM_BOHR  # per Eh/bohr


def without_acidic_hydrogen(name):
    # The anion: the hydrogen nearest to an oxygen leaves, the electrons stay.
    elements, coords = GEOMETRIES[name]["elements"], GEOMETRIES[name]["coords"]
    xyz = [coords[3 * i:3 * i + 3] for i in range(len(elements))]
    oxygens = [i for i, z in enumerate(elements) if z == 8]
    h = min((i for i, z in enumerate(elements) if z == 1),
            key=lambda i: min(math.dist(xyz[i], xyz[o]) for o in oxygens))
    keep = [i for i in range(len(elements)) if i != h]
    return [elements[i] for i in keep], [c for i in keep for c in xyz[i]]


# name -> (elements, coords in Å, charge). Every element PM3's gradient is
# checked on: H, C, N, O, F, P, S, Cl, Br, I, and a cation and an anion.
CASES = {name: (GEOMETRIES[name]["elements"], GEOMETRIES[name]["coords"], 0)
         for name in ["water", "hydrogen_fluoride", "ammonia", "methanol", "acetic_acid", "methanesulfonamide",
                      "trifluorotoluene", "chlorobenzene", "trimethyl_phosphate", "thiophene", "bromobenzene",
                      "iodomethane", "imidazole"]}
CASES["ammonium_cation"] = (GEOMETRIES["ammonium_radical"]["elements"], GEOMETRIES["ammonium_radical"]["coords"], 1)
CASES["hydronium"] = ([8, 1, 1, 1], [0.0, 0.0, 0.12, 0.95, 0.0, -0.2, -0.45, 0.84, -0.22, -0.47, -0.81, -0.25], 1)
CASES["acetate"] = (*without_acidic_hydrogen("acetic_acid"), -1)
CASES["methanolate"] = (*without_acidic_hydrogen("methanol"), -1)


def energy(elements, coords, charge):
    # The energy the gradient belongs to: the SCF converged as tightly as a
    # gradient call converges it.
    return tessanor.pm3_calculate(elements, coords, charge=charge, gradient=True).total_energy


def five_point(elements, coords, charge, k, h=5e-4):
    # Fourth-order stencil: its truncation error (h⁴ f⁽⁵⁾/30) stays far below
    # 1e-8 eV/Å, and the SCF's energy noise divided by h below 1e-6 eV/Å.
    def at(d):
        x = list(coords)
        x[k] += d
        return energy(elements, x, charge)

    return (at(-2 * h) - 8 * at(-h) + 8 * at(h) - at(2 * h)) / (12 * h)


@pytest.mark.parametrize("name", sorted(CASES))
def test_gradient_matches_central_differences_of_the_energy(name):
    elements, coords, charge = CASES[name]
    r = tessanor.pm3_calculate(elements, coords, charge=charge, gradient=True)
    assert r.converged and len(r.gradient) == len(coords)
    stride = 1 if len(elements) <= 10 else 4
    for k in range(0, len(coords), stride):
        fd = five_point(elements, coords, charge, k)
        assert r.gradient[k] == pytest.approx(fd, abs=1e-6 * EV_PER_ANGSTROM), (name, k)


@pytest.mark.parametrize("name", sorted(CASES))
def test_gradient_sums_to_zero(name):
    elements, coords, charge = CASES[name]
    g = tessanor.pm3_calculate(elements, coords, charge=charge, gradient=True).gradient
    largest = max(abs(v) for v in g)
    for axis in range(3):
        assert abs(sum(g[axis::3])) <= 1e-8 * largest


def rotation(a, b, c):
    ca, sa, cb, sb, cc, sc = math.cos(a), math.sin(a), math.cos(b), math.sin(b), math.cos(c), math.sin(c)
    rz = [[ca, -sa, 0], [sa, ca, 0], [0, 0, 1]]
    ry = [[cb, 0, sb], [0, 1, 0], [-sb, 0, cb]]
    rx = [[1, 0, 0], [0, cc, -sc], [0, sc, cc]]
    mul = lambda p, q: [[sum(p[i][k] * q[k][j] for k in range(3)) for j in range(3)] for i in range(3)]
    return mul(rz, mul(ry, rx))


@pytest.mark.parametrize("name", ["methanesulfonamide", "bromobenzene", "acetate"])
def test_gradient_rotates_with_the_molecule(name):
    elements, coords, charge = CASES[name]
    m = rotation(0.7, -1.1, 2.3)

    def turn(v):
        return [sum(m[i][k] * v[3 * a + k] for k in range(3)) for a in range(len(v) // 3) for i in range(3)]

    g = tessanor.pm3_calculate(elements, coords, charge=charge, gradient=True).gradient
    g_turned = tessanor.pm3_calculate(elements, turn(coords), charge=charge, gradient=True).gradient
    # A gradient call's SCF stops at a commutator of 1e-7 eV on either geometry.
    assert g_turned == pytest.approx(turn(g), abs=1e-7 * EV_PER_ANGSTROM)


def test_without_gradient_nothing_changes_and_the_attribute_is_none():
    elements, coords, _ = CASES["acetic_acid"]
    plain = tessanor.pm3_calculate(elements, coords)
    asked_not = tessanor.pm3_calculate(elements, coords, gradient=False)
    asked = tessanor.pm3_calculate(elements, coords, gradient=True)
    assert plain.gradient is None and asked_not.gradient is None
    for attr in ["total_energy", "electronic_energy", "nuclear_repulsion", "heat_of_formation"]:
        assert getattr(plain, attr).hex() == getattr(asked_not, attr).hex()
    # The tighter SCF of a gradient call moves the energy by far less than 1e-6 Eh.
    assert asked.total_energy == pytest.approx(plain.total_energy, abs=1e-6 * HARTREE_EV)
    assert asked.nuclear_repulsion.hex() == plain.nuclear_repulsion.hex()


def test_a_gradient_that_is_not_a_bool_is_refused_by_name():
    elements, coords, _ = CASES["water"]
    with pytest.raises(TypeError, match="gradient"):
        tessanor.pm3_calculate(elements, coords, gradient="yes")


def test_gradient_bit_identical_for_one_and_eight_threads():
    elements, coords, _ = CASES["trimethyl_phosphate"]
    script = (
        "import tessanor\n"
        f"r = tessanor.pm3_calculate({elements!r}, {coords!r}, gradient=True)\n"
        "print([v.hex() for v in r.gradient], r.total_energy.hex())\n"
    )
    out = []
    for threads in ("1", "8"):
        env = dict(os.environ, TESSANOR_NUM_THREADS=threads)
        run = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True, check=True)
        out.append(run.stdout)
    assert out[0] == out[1]


# SCINE Sparrow's PM3 gradients (scripts/reference/pm3_gradient_sparrow_reference.py).
SPARROW = {m["name"]: m for m in json.loads((DATA / "pm3_gradient_sparrow.json").read_text())["molecules"]}


@pytest.mark.parametrize("name", sorted(SPARROW))
def test_gradient_matches_sparrow(name):
    # Sparrow builds its resonance integrals from STO-6G overlaps where PM3
    # prescribes exact Slater ones; that moves the gradient by up to
    # 1.8e-4 Eh/bohr on these molecules (docs/accuracy.md), inside 5e-4.
    m = SPARROW[name]
    r = tessanor.pm3_calculate(m["elements"], m["coords_angstrom"], charge=m["charge"], gradient=True)
    assert r.converged
    ours = [g / EV_PER_ANGSTROM for g in r.gradient]
    assert ours == pytest.approx(m["sparrow_gradient_hartree_bohr"], abs=5e-4)
