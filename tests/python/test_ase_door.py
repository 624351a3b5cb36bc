"""tessanor.ase: ASE runs on this library's surfaces."""
import numpy as np
import pytest

import tessanor

ase = pytest.importorskip("ase")
tase = pytest.importorskip("tessanor.ase")
from ase import Atoms  # noqa: E402
from ase.optimize import BFGS  # noqa: E402


def water():
    conformer = tessanor.embed("O", 1)
    return Atoms(numbers=conformer.elements, positions=np.reshape(conformer.coords, (-1, 3)))


def test_energy_and_charges_are_the_single_point():
    atoms = water()
    atoms.calc = tase.Calculator(method="gfn2")
    r = tessanor.gfn2_calculate(list(atoms.numbers), list(atoms.positions.ravel()))
    assert atoms.get_potential_energy() == r.total_energy
    assert atoms.get_charges().tolist() == list(r.mulliken_charges)


def test_forces_are_minus_the_slope_of_the_energy():
    atoms = water()
    atoms.calc = tase.Calculator(method="gfn2")
    forces = atoms.get_forces()
    direction = np.random.default_rng(3).normal(size=forces.shape)
    direction /= np.linalg.norm(direction)
    h = 1e-3
    energies = []
    for s in (h, -h):
        moved = atoms.copy()
        moved.positions += s * direction
        moved.calc = tase.Calculator(method="gfn2")
        energies.append(moved.get_potential_energy())
    slope = (energies[0] - energies[1]) / (2 * h)
    # Both are central differences with errors of order step² times third derivatives.
    assert -np.sum(forces * direction) == pytest.approx(slope, abs=2e-3)


def test_bfgs_reaches_a_minimum():
    atoms = water()
    atoms.calc = tase.Calculator(method="gfn2")
    assert BFGS(atoms, logfile=None).run(fmax=0.02, steps=100)
    assert np.abs(atoms.get_forces()).max() < 0.02


@pytest.mark.parametrize("kwargs", [{"method": "b3lyp"}, {"charge": 1}, {"uhf": 1}, {"step": 0.0}])
def test_refusals(kwargs):
    with pytest.raises(ValueError):
        tase.Calculator(**kwargs)
