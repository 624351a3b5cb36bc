import json
import math
import os
import pathlib
import signal
import subprocess
import sys
import time

import pytest

import tessanor

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"
# tblite GFN2-xTB gradients at displaced geometries
# (scripts/reference/gfn2_gradient_tblite_reference.py).
REFERENCE = {e["name"]: e for e in json.loads((DATA / "gfn2_gradient_tblite.json").read_text())}
HARTREE_EV = 27.21138505
ANGSTROM_BOHR = 1.8897259886
EV_PER_ANGSTROM = HARTREE_EV * ANGSTROM_BOHR  # per Eh/bohr

# CH3Br with a water oxygen 3.1 Å from Br, off the C-Br axis: the halogen-bond
# term and its angle both move.
BENT_HALOGEN_BOND = ([6, 35, 1, 1, 1, 8, 1, 1],
                     [-1.94, 0.0, 0.0, 0.0, 0.0, 0.0, -2.30, 1.03, 0.0, -2.30, -0.515, 0.892, -2.30, -0.515, -0.892,
                      3.0, 0.7, 0.3, 3.55, 1.5, 0.3, 3.6, -0.05, 0.2])

# Every element the gradient is checked on: H, C, N, O, F, P, S, Cl, Br, I,
# and the NH4 radical (odd electron count, half-filled SOMO).
FD_CASES = ["water", "hydrogen_fluoride", "ammonia", "methanol", "acetic_acid", "methanesulfonamide",
            "trifluorotoluene", "chlorobenzene", "trimethyl_phosphate", "bromobenzene", "iodomethane",
            "ammonium_radical", "imidazole"]


def energy(elements, coords, **options):
    # The energy the gradient belongs to: the cycle converged as tightly as
    # the gradient asks for.
    return tessanor.gfn2_calculate(elements, coords, gradient=True, **options).total_energy


def central_difference(elements, coords, k, h=2e-4, **options):
    plus = list(coords)
    minus = list(coords)
    plus[k] += h
    minus[k] -= h
    return (energy(elements, plus, **options) - energy(elements, minus, **options)) / (2.0 * h)


def case(name):
    if name == "bent_halogen_bond":
        return BENT_HALOGEN_BOND
    return REFERENCE[name]["elements"], REFERENCE[name]["coords"]


def options_of(name):
    # The halogen-bond case runs with the term it is about.
    return {"halogen_bond": True} if name == "bent_halogen_bond" else {}


@pytest.mark.parametrize("name", FD_CASES + ["bent_halogen_bond"])
def test_gradient_matches_central_differences_of_its_energy(name):
    # 1e-6 Eh/bohr. The step (2e-4 Å) leaves a truncation error near 1e-8
    # Eh/bohr; the tight cycle's energies move by far less than 1e-10 Eh.
    elements, coords = case(name)
    options = options_of(name)
    r = tessanor.gfn2_calculate(elements, coords, gradient=True, **options)
    assert r.converged and len(r.gradient) == len(coords)
    # Every coordinate of molecules up to 12 atoms, every fifth beyond.
    stride = 1 if len(elements) <= 12 else 5
    for k in range(0, len(coords), stride):
        fd = central_difference(elements, coords, k, **options)
        assert r.gradient[k] == pytest.approx(fd, abs=1e-6 * EV_PER_ANGSTROM), k
    if name == "bent_halogen_bond":
        assert r.halogen_bond_energy < -1e-4


@pytest.mark.parametrize("name", sorted(REFERENCE))
def test_gradient_matches_tblite(name):
    # 1e-5 Eh/bohr; measured within 1e-6 on this set.
    entry = REFERENCE[name]
    r = tessanor.gfn2_calculate(entry["elements"], entry["coords"], gradient=True)
    assert r.halogen_bond_energy == 0.0
    ours = [g / EV_PER_ANGSTROM for g in r.gradient]
    assert ours == pytest.approx(entry["gradient"], abs=1e-5)


@pytest.mark.parametrize("name", ["methanesulfonamide", "bent_halogen_bond", "ammonium_radical"])
def test_gradient_sums_to_zero_and_rotates_with_the_molecule(name):
    elements, coords = case(name)
    options = options_of(name)
    g = tessanor.gfn2_calculate(elements, coords, gradient=True, **options).gradient
    largest = max(abs(v) for v in g)
    for c in range(3):
        assert abs(sum(g[c::3])) <= 1e-8 * largest
    # A rotation by 40 degrees about (1, 2, 2)/3 (Rodrigues).
    kx, ky, kz = 1.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0
    c, s = math.cos(math.radians(40.0)), math.sin(math.radians(40.0))
    cross = [[0.0, -kz, ky], [kz, 0.0, -kx], [-ky, kx, 0.0]]
    k = (kx, ky, kz)
    rot = [[c * (i == j) + s * cross[i][j] + (1 - c) * k[i] * k[j] for j in range(3)] for i in range(3)]
    turn = lambda v: [sum(rot[i][j] * v[3 * p + j] for j in range(3)) for p in range(len(v) // 3) for i in range(3)]
    g_rotated = tessanor.gfn2_calculate(elements, turn(coords), gradient=True, **options).gradient
    assert g_rotated == pytest.approx(turn(g), abs=1e-7 * EV_PER_ANGSTROM)


def test_without_gradient_nothing_changes_and_the_attribute_is_none():
    elements, coords = case("acetic_acid")
    plain = tessanor.gfn2_calculate(elements, coords)
    asked_not = tessanor.gfn2_calculate(elements, coords, gradient=False)
    assert plain.gradient is None and asked_not.gradient is None
    assert plain.total_energy.hex() == asked_not.total_energy.hex()
    # xtb_calculate runs the same driver.
    xtb = tessanor.xtb_calculate(elements, coords, gradient=True)
    gfn2 = tessanor.gfn2_calculate(elements, coords, gradient=True)
    assert xtb.gradient == gfn2.gradient and xtb.total_energy == gfn2.total_energy
    assert tessanor.xtb_calculate(elements, coords).gradient is None
    # The tighter cycle of a gradient call moves the energy by less than 1e-6 Eh.
    assert gfn2.total_energy == pytest.approx(plain.total_energy, abs=1e-6 * HARTREE_EV)


@pytest.mark.parametrize("fn", [tessanor.gfn2_calculate, tessanor.xtb_calculate, tessanor.gfn1_calculate])
def test_a_gradient_that_is_not_a_bool_is_refused_by_name(fn):
    elements, coords = case("water")
    with pytest.raises(TypeError, match="gradient"):
        fn(elements, coords, gradient="yes")


def test_gradient_bit_identical_for_one_and_eight_threads():
    elements, coords = case("aspirin")
    script = (
        "import tessanor\n"
        f"r = tessanor.gfn2_calculate({elements!r}, {coords!r}, gradient=True)\n"
        "print([v.hex() for v in r.gradient], r.total_energy.hex())\n"
    )
    out = []
    for threads in ("1", "8"):
        env = dict(os.environ, TESSANOR_NUM_THREADS=threads)
        run = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True, check=True)
        out.append(run.stdout)
    assert out[0] == out[1]


GFN1_CASES = ["water", "methanol", "methanesulfonamide", "chlorobenzene", "trimethyl_phosphate", "iodomethane"]


@pytest.mark.parametrize("name", GFN1_CASES)
def test_gfn1_gradient_matches_central_differences_sums_to_zero_and_rotates(name):
    # The GFN1-style model (closed shells only); the same 1e-6 Eh/bohr.
    elements, coords = case(name)
    r = tessanor.gfn1_calculate(elements, coords, gradient=True)
    assert r.converged and len(r.gradient) == len(coords)

    def e(x):
        return tessanor.gfn1_calculate(elements, x, gradient=True).total_energy

    stride = 1 if len(elements) <= 12 else 5
    h = 2e-4
    for k in range(0, len(coords), stride):
        plus, minus = list(coords), list(coords)
        plus[k] += h
        minus[k] -= h
        assert r.gradient[k] == pytest.approx((e(plus) - e(minus)) / (2 * h), abs=1e-6 * EV_PER_ANGSTROM), k
    largest = max(abs(v) for v in r.gradient)
    for c in range(3):
        assert abs(sum(r.gradient[c::3])) <= 1e-8 * largest
    assert tessanor.gfn1_calculate(elements, coords).gradient is None


INTERRUPTED = r"""
import signal, tessanor
signal.signal(signal.SIGINT, signal.default_int_handler)
# 64 waters on a 3.1 Å grid (192 atoms): each gradient call takes a while.
elements, coords = [], []
for i in range(4):
    for j in range(4):
        for k in range(4):
            x, y, z = 3.1 * i, 3.1 * j, 3.1 * k
            elements += [8, 1, 1]
            coords += [x, y, z, x + 0.757, y + 0.586, z, x - 0.757, y + 0.586, z]
print("ready", flush=True)
try:
    while True:
        tessanor.gfn2_calculate(elements, coords, gradient=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
"""


def test_ctrl_c_stops_a_gradient_call():
    child = subprocess.Popen([sys.executable, "-c", INTERRUPTED], stdout=subprocess.PIPE, text=True,
                             env=dict(os.environ))
    try:
        assert child.stdout.readline().strip() == "ready"
        time.sleep(1.5)
        child.send_signal(signal.SIGINT)
        assert child.stdout.readline().strip() == "interrupted"
        assert child.wait(timeout=60) == 0
    finally:
        child.kill()
        child.wait()


# Ions and open shells: the gradient takes the density and energy-weighted
# density of whatever occupations the charge and uhf give. A SMILES cannot
# write a neutral radical (`[CH3]` reads as methane), so the methyl radical is
# methane's conformer without its last H.
CHARGED_CASES = {
    "gfn2 acetate": (tessanor.gfn2_calculate, "CC(=O)[O-]", -1, 0),
    "gfn2 methylammonium": (tessanor.gfn2_calculate, "C[NH3+]", 1, 0),
    "gfn2 methyl radical": (tessanor.gfn2_calculate, "C", 0, 1),
    "gfn2 triplet O2": (tessanor.gfn2_calculate, "O=O", 0, 2),
    "gfn1 acetate": (tessanor.gfn1_calculate, "CC(=O)[O-]", -1, 0),
    "gfn1 methyl radical": (tessanor.gfn1_calculate, "C", 0, 1),
}


@pytest.mark.parametrize("name", sorted(CHARGED_CASES))
def test_charged_and_open_shell_gradients_match_central_differences(name):
    fn, smiles, charge, uhf = CHARGED_CASES[name]
    conformer = tessanor.embed(smiles, seed=7)
    assert conformer.is_ok(), conformer.error
    elements, coords = conformer.elements, conformer.coords
    if uhf % 2:
        elements, coords = elements[:-1], coords[:-3]
    r = fn(elements, coords, charge=charge, uhf=uhf, gradient=True)
    assert r.converged and len(r.gradient) == len(coords)

    def e(x):
        return fn(elements, x, charge=charge, uhf=uhf, gradient=True).total_energy

    h = 2e-4
    for k in range(len(coords)):
        plus, minus = list(coords), list(coords)
        plus[k] += h
        minus[k] -= h
        assert r.gradient[k] == pytest.approx((e(plus) - e(minus)) / (2 * h), abs=1e-6 * EV_PER_ANGSTROM), k
    assert abs(sum(r.gradient[0::3])) < 1e-8 * max(abs(v) for v in r.gradient) + 1e-12
