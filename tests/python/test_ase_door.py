"""tessanor.ase: ASE runs on this library's surfaces."""
import math

import numpy as np
import pytest

import tessanor

ase = pytest.importorskip("ase")
tase = pytest.importorskip("tessanor.ase")
from ase import Atoms, units  # noqa: E402
from ase.md.velocitydistribution import MaxwellBoltzmannDistribution, Stationary, ZeroRotation  # noqa: E402
from ase.md.verlet import VelocityVerlet  # noqa: E402
from ase.optimize import BFGS  # noqa: E402

EV_PER_HARTREE = 27.211386245988
EV_PER_KCAL_MOL = EV_PER_HARTREE / 627.5094740631
EV_PER_TB_HARTREE = 27.21138505  # the tight-binding family's hartree


def molecule(smiles, seed=1):
    conformer = tessanor.embed(smiles, seed)
    return Atoms(numbers=conformer.elements, positions=np.reshape(conformer.coords, (-1, 3)))


def aligned_rmsd(a, b):
    """RMSD of two (n, 3) arrays after removing translation and the best rotation (Kabsch)."""
    a = a - a.mean(axis=0)
    b = b - b.mean(axis=0)
    u, _, vt = np.linalg.svd(a.T @ b)
    d = np.sign(np.linalg.det(u @ vt))
    rotation = u @ np.diag([1.0, 1.0, d]) @ vt
    return float(np.sqrt(np.mean(np.sum((a @ rotation - b) ** 2, axis=1))))


def test_energy_and_charges_are_the_single_point():
    atoms = molecule("O")
    atoms.calc = tase.Calculator(method="gfn2")
    r = tessanor.gfn2_calculate(list(atoms.numbers), list(atoms.positions.ravel()))
    assert atoms.get_potential_energy() == pytest.approx(r.total_energy, abs=1e-9)
    assert atoms.get_charges().tolist() == list(r.mulliken_charges)


@pytest.mark.parametrize(
    "smiles, kwargs, ev_per_unit",
    [
        ("O", {"method": "gfn2"}, 1.0),
        ("CCO", {"method": "xtb"}, 1.0),
        ("O", {"method": "gfn1"}, 1.0),
        ("[OH-]", {"method": "gfn2", "charge": -1}, 1.0),
        ("O=O", {"method": "gfn2", "uhf": 2}, 1.0),
        ("O", {"method": "hf3c"}, EV_PER_HARTREE),
        ("CCO", {"method": "uff", "smiles": "CCO"}, EV_PER_KCAL_MOL),
        ("CCO", {"method": "mmff94", "smiles": "CCO"}, EV_PER_KCAL_MOL),
        ("CCO", {"method": "mmff94s", "smiles": "CCO"}, EV_PER_KCAL_MOL),
    ],
)
def test_forces_are_minus_the_analytic_gradient_in_ev(smiles, kwargs, ev_per_unit):
    atoms = molecule(smiles)
    atoms.calc = tase.Calculator(**kwargs)
    surface = tessanor.energy_and_gradient(
        list(atoms.numbers), list(atoms.positions.ravel()), method=kwargs["method"], smiles=kwargs.get("smiles"),
        charge=kwargs.get("charge", 0), uhf=kwargs.get("uhf"))
    assert surface.analytic_gradient
    assert atoms.get_potential_energy() == surface.energy * ev_per_unit
    assert atoms.get_forces().ravel().tolist() == [-g * ev_per_unit for g in surface.gradient]


def test_dft_forces_are_minus_its_analytic_gradient():
    atoms = molecule("O")
    atoms.calc = tase.Calculator(method="dft")
    r = tessanor.alpha.dft_calculate(list(atoms.numbers), list(atoms.positions.ravel()), gradient=True)
    assert atoms.get_potential_energy() == r.energy
    assert atoms.get_forces().ravel().tolist() == [-g for g in r.gradient]
    assert atoms.get_charges().tolist() == list(r.mulliken_charges)


@pytest.mark.parametrize("method", ["gfn2", "pm3"])
def test_forces_are_minus_the_slope_of_the_energy(method):
    atoms = molecule("O")
    atoms.calc = tase.Calculator(method=method)
    forces = atoms.get_forces()
    direction = np.random.default_rng(3).normal(size=forces.shape)
    direction /= np.linalg.norm(direction)
    h = 1e-3
    energies = []
    for s in (h, -h):
        moved = atoms.copy()
        moved.positions += s * direction
        moved.calc = tase.Calculator(method=method)
        energies.append(moved.get_potential_energy())
    slope = (energies[0] - energies[1]) / (2 * h)
    # The slope's error is h² times third derivatives of order 10 eV/Å³ (1e-5 eV/Å).
    assert -np.sum(forces * direction) == pytest.approx(slope, abs=2e-3)


@pytest.mark.parametrize("smiles", ["O", "N", "C=O"])
def test_bfgs_reaches_the_minimum_optimize_reaches(smiles):
    atoms = molecule(smiles)
    start = list(atoms.positions.ravel())
    reference = tessanor.optimize(list(atoms.numbers), start, method="gfn2")
    assert reference.converged
    atoms.calc = tase.Calculator(method="gfn2")
    # fmax 1e-3 eV/Å is 2e-5 hartree/bohr, far inside optimize's 4.5e-4 criterion, so what
    # separates the two geometries is optimize's residual gradient over the stiffest-to-softest
    # curvature: below 1e-3 Å for these rigid molecules.
    assert BFGS(atoms, logfile=None).run(fmax=1e-3, steps=300)
    assert aligned_rmsd(atoms.positions, np.reshape(reference.coords, (-1, 3))) <= 0.01
    # A residual gradient g with curvature k leaves g²/2k ≈ 1e-7 Eh above the minimum.
    assert abs(atoms.get_potential_energy() / EV_PER_TB_HARTREE - reference.energy / EV_PER_TB_HARTREE) <= 1e-5


def test_nve_dynamics_conserves_energy_as_verlet_allows():
    atoms = molecule("O")
    start = tessanor.optimize(list(atoms.numbers), list(atoms.positions.ravel()), method="gfn2")
    atoms.positions = np.reshape(start.coords, (-1, 3))
    atoms.calc = tase.Calculator(method="gfn2")
    e_min = atoms.get_potential_energy()
    MaxwellBoltzmannDistribution(atoms, temperature_K=300, rng=np.random.default_rng(7))
    Stationary(atoms)
    ZeroRotation(atoms)
    dt = 0.5 * units.fs
    totals = []
    dyn = VelocityVerlet(atoms, timestep=dt, logfile=None)
    dyn.attach(lambda: totals.append(atoms.get_total_energy()), interval=1)
    dyn.run(200)
    assert len(totals) == 201
    # Velocity Verlet on a harmonic mode of frequency ω conserves ½v² + ½ω²x²(1 − (ωΔt)²/4)
    # exactly, so the true energy swings by at most (ωΔt)²/4 of that mode's energy. The
    # stiffest mode of water (O–H stretch) lies below 4000 cm⁻¹: ωΔt ≤ 0.377 at 0.5 fs,
    # (ωΔt)²/4 ≤ 0.036. The energy in the vibrations is at most E0 − E_min. The analytic
    # gradient is the derivative of the energy to the SCF's convergence (about 1e-5 eV/Å in
    # the forces), which over the ~0.5 Å the atoms travel adds at most 1e-5 eV of drift.
    omega_dt = 2 * math.pi * 2.99792458e10 * 4000 * 0.5e-15
    bound = omega_dt**2 / 4 * (totals[0] - e_min) + 1e-5
    assert max(abs(e - totals[0]) for e in totals) <= bound


@pytest.mark.parametrize(
    "kwargs, text",
    [({"method": "b3lyp"}, "method"), ({"method": "uff"}, "smiles"), ({"method": "mmff94"}, "smiles")],
)
def test_refusals(kwargs, text):
    with pytest.raises(ValueError, match=text):
        tase.Calculator(**kwargs)


def test_charge_the_method_cannot_take_is_refused_at_the_first_calculation():
    atoms = molecule("O")
    atoms.calc = tase.Calculator(method="hf3c", uhf=2)
    with pytest.raises(ValueError):
        atoms.get_potential_energy()


# optimize's default criterion: the largest atom gradient 4.5e-4 hartree/bohr, in eV/Å (the
# tight-binding family's hartree and the library's bohr).
DEFAULT_FMAX = 4.5e-4 * EV_PER_TB_HARTREE * 1.8897259886


@pytest.mark.parametrize("smiles", ["O", "N", "C=O", "O=C=O", "FC(F)F", "c1ccccc1"])
def test_bfgs_at_the_default_criterion_reaches_the_minimum_optimize_reaches(smiles):
    # Two minimisers stopped by the same gradient bound g on a surface whose softest
    # curvature is k part by up to about g/k. On these molecules without a soft rotor (k of
    # a few eV/Å², g = 0.023 eV/Å) that is below 0.01 Å. A methyl or amide rotor is softer
    # by two orders: there the two stop apart (measured: ethanol 0.018 Å, acetamide 0.29 Å).
    atoms = molecule(smiles)
    start = list(atoms.positions.ravel())
    reference = tessanor.optimize(list(atoms.numbers), start, method="gfn2")
    assert reference.converged
    atoms.calc = tase.Calculator(method="gfn2")
    assert BFGS(atoms, logfile=None).run(fmax=DEFAULT_FMAX, steps=300)
    assert aligned_rmsd(atoms.positions, np.reshape(reference.coords, (-1, 3))) <= 0.01


def test_set_drops_the_results_and_takes_effect():
    atoms = molecule("O")
    calc = tase.Calculator(method="gfn2")
    atoms.calc = calc
    neutral = atoms.get_potential_energy()
    assert calc.set(method="gfn1", charge=1) == {"method": "gfn1", "charge": 1}
    assert calc.results == {}
    elements, coords = list(atoms.numbers), list(atoms.positions.ravel())
    cation = tessanor.energy_and_gradient(elements, coords, method="gfn1", charge=1)
    assert atoms.get_potential_energy() == cation.energy
    assert atoms.get_potential_energy() != neutral
    assert calc.parameters["method"] == "gfn1" and calc.parameters["charge"] == 1
    # Setting the same values again changes nothing and keeps the results.
    assert calc.set(charge=1) == {}
    assert "energy" in calc.results


def test_the_calculator_is_an_ase_calculator_and_pickles():
    import pickle

    from ase.calculators.calculator import Calculator as AseCalculator

    calc = tase.Calculator(method="uff", smiles="CCO")
    assert isinstance(calc, AseCalculator)
    assert calc.implemented_properties == ["energy", "free_energy", "forces"]
    atoms = molecule("CCO")
    atoms.calc = calc
    energy = atoms.get_potential_energy()
    copy = pickle.loads(pickle.dumps(calc))
    assert dict(copy.parameters) == dict(calc.parameters)
    assert copy.results["energy"] == energy
    fresh = atoms.copy()
    fresh.calc = copy
    assert fresh.get_potential_energy() == energy


@pytest.mark.parametrize("kwargs, text", [
    ({"methd": "gfn2"}, "^unknown keyword\\(s\\) methd: use method, charge, uhf, smiles, dft_method$"),
    ({"method": "gfn0"}, "^method: unknown method 'gfn0': use one of "
                         + ", ".join(m.name for m in tessanor.methods()) + "$"),
    ({"method": "gfn2", "dft_method": "foo"}, "^dft_method: applies to method 'dft' only, not 'gfn2'$"),
])
def test_wrong_keywords_are_refused(kwargs, text):
    with pytest.raises(ValueError, match=text):
        tase.Calculator(**kwargs)
    calc = tase.Calculator()
    with pytest.raises(ValueError, match=text):
        calc.set(**kwargs)
    # A refused set leaves the calculator as it was.
    assert dict(calc.parameters) == tase.Calculator.default_parameters
