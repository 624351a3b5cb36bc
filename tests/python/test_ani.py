"""The ANI potential with its built-in placeholder networks."""
import json
import math
import pathlib

import pytest

import tessanor

DATA = pathlib.Path(__file__).resolve().parent.parent / "data"
REFERENCE = json.loads((DATA / "ml_reference.json").read_text())["ani"]


@pytest.mark.parametrize("mol", REFERENCE, ids=[m["smiles"] for m in REFERENCE])
def test_energies_and_forces_match_the_numpy_implementation(mol):
    """scripts/reference/ml_reference.py: the published AEV formulas and the placeholder
    network in NumPy; forces there are central differences of its energy."""
    r = tessanor.ani_calculate(mol["elements"], mol["coords"])
    assert r.energy == pytest.approx(mol["energy"], rel=1e-10)
    assert r.atomic_energies == pytest.approx(mol["atomic_energies"], rel=1e-10)
    flat = [v for f in r.forces for v in f]
    largest = max(abs(v) for v in mol["forces"])
    assert max(abs(a - b) for a, b in zip(flat, mol["forces"])) < 1e-5 * largest
    assert r.species == mol["elements"]
    assert all(isinstance(f, tuple) and len(f) == 3 for f in r.forces)


def test_rigid_motion_keeps_the_energy():
    mol = REFERENCE[0]
    x = mol["coords"]
    c, s = math.cos(1.1), math.sin(1.1)
    moved = []
    for i in range(0, len(x), 3):
        moved += [c * x[i] + s * x[i + 2] - 4.0, x[i + 1] + 2.5, -s * x[i] + c * x[i + 2] + 0.75]
    assert tessanor.ani_calculate(mol["elements"], moved).energy == pytest.approx(mol["energy"], rel=1e-10)


def test_single_atom_and_empty_input():
    r = tessanor.ani_calculate([6], [0.5, -1.0, 2.0])
    assert r.energy == pytest.approx(0.0026464, abs=5e-8)
    assert r.forces == [(0.0, 0.0, 0.0)]
    assert r.species == [6]
    empty = tessanor.ani_calculate([], [])
    assert empty.energy == 0.0 and math.copysign(1.0, empty.energy) == -1.0
    assert empty.forces == [] and empty.species == [] and empty.atomic_energies == []


@pytest.mark.parametrize("elements,coords,error,message", [
    ([6], [0.0, 0.0], ValueError, "coords length 2 != elements.len() * 3 = 3"),
    ([6, 1], [0.0, 0.0, 0.0], ValueError, "coords length 3 != elements.len() * 3 = 6"),
    ([2], [0.0, 0.0, 0.0], RuntimeError, "Unsupported element Z=2 for ANI potential"),
    ([6, 15], [0.0] * 6, RuntimeError, "Unsupported element Z=15 for ANI potential"),
    ([6, 35, 2], [0.0] * 9, RuntimeError, "Unsupported element Z=35 for ANI potential"),
    ([6, 1], [0.0, 0.0, 0.0, float("nan"), 0.0, 0.0], ValueError, "coords[3] is nan: every coordinate must be finite"),
    ([6], [0.0, float("inf"), 0.0], ValueError, "coords[1] is inf: every coordinate must be finite"),
])
def test_refusals(elements, coords, error, message):
    with pytest.raises(error) as err:
        tessanor.ani_calculate(elements, coords)
    assert str(err.value) == message


def test_widely_spread_coordinates_need_no_dense_grid():
    # A dense cell grid for this extent would hold ~10^24 cells.
    x = [0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1e9, -1e9, 1e9]
    r = tessanor.ani_calculate([6, 1, 8], x)
    assert r.atomic_energies[2] == pytest.approx(0.0026464, abs=5e-8)
    assert r.forces[2] == (0.0, 0.0, 0.0)
    assert r.forces[0][0] == pytest.approx(-r.forces[1][0], abs=1e-15)


def test_argument_types():
    with pytest.raises(TypeError):
        tessanor.ani_calculate("CC", [0.0] * 6)
    with pytest.raises(OverflowError):
        tessanor.ani_calculate([300], [0.0] * 3)
