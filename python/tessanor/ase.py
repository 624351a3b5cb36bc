"""An ASE calculator on this library's methods.

`Calculator(method="gfn2")` gives ASE the energy, forces, charges and dipole
of a tight-binding or NDDO single point ("gfn2", "gfn1", "xtb" or "pm3"), so
ASE's optimisers, dynamics and NEB run on that surface. The forces are
central differences of the energy (6 single points per atom, run side by
side on the pool's threads), until the methods offer analytic gradients.
ASE is imported on first use, never by `import tessanor`.
"""

import os
from concurrent.futures import ThreadPoolExecutor

import tessanor as _core

__all__ = ["Calculator"]

_METHODS = {"gfn2": "gfn2_calculate", "gfn1": "gfn1_calculate", "xtb": "xtb_calculate", "pm3": "pm3_calculate"}
BOHR_PER_ANGSTROM = 1.8897259886  # CODATA 2018: 1 bohr = 0.529177210903 Å


def _base():
    try:
        from ase.calculators.calculator import Calculator as Base, all_changes
    except ImportError as e:  # pragma: no cover - depends on the environment
        raise ImportError("tessanor.ase needs ASE: pip install ase") from e
    return Base, all_changes


def _threads():
    text = os.environ.get("TESSANOR_NUM_THREADS", "")
    return int(text) if text.isdigit() and int(text) > 0 else (os.cpu_count() or 1)


def Calculator(method="gfn2", charge=0, uhf=0, step=0.005, **kwargs):
    """An ASE calculator (energy in eV, forces in eV/Å, charges in e, dipole in e·Å).

    Args:
        method (str): "gfn2", "gfn1", "xtb" or "pm3".
        charge (int): the molecule's charge; only 0 for now (the methods are of neutral
            molecules).
        uhf (int): unpaired electrons; only 0 for now.
        step (float): the displacement of the central differences of the forces, Å.
        kwargs: passed to ASE's Calculator (label, directory …).

    Returns:
        ase.calculators.calculator.Calculator

    Raises:
        ValueError: an unknown method, a charge or uhf other than 0, or a step that is not
            positive.
    """
    if method not in _METHODS:
        raise ValueError(f"method: unknown method {method!r} (one of {sorted(_METHODS)})")
    if charge != 0 or uhf != 0:
        raise ValueError("charge, uhf: the methods here are of neutral closed-shell molecules; only 0 is taken")
    if not step > 0:
        raise ValueError(f"step: expected a positive length in Å, got {step!r}")
    Base, all_changes = _base()
    function = getattr(_core, _METHODS[method])

    class TessanorCalculator(Base):
        implemented_properties = ["energy", "free_energy", "forces", "charges", "dipole"]

        def calculate(self, atoms=None, properties=("energy",), system_changes=all_changes):
            super().calculate(atoms, properties, system_changes)
            elements = [int(z) for z in self.atoms.numbers]
            coords = [float(x) for x in self.atoms.positions.ravel()]
            result = function(elements, coords)
            energy = result.total_energy
            self.results["energy"] = self.results["free_energy"] = energy
            charges = list(result.mulliken_charges)
            self.results["charges"] = _array(charges)
            xyz = [coords[3 * i:3 * i + 3] for i in range(len(elements))]
            dipole = [sum(q * r[k] for q, r in zip(charges, xyz)) for k in range(3)]
            if hasattr(result, "atomic_dipoles"):  # e·bohr, to e·Å
                dipole = [d + sum(a[k] for a in result.atomic_dipoles) / BOHR_PER_ANGSTROM for k, d in enumerate(dipole)]
            self.results["dipole"] = _array(dipole)
            if "forces" in properties:
                self.results["forces"] = _array(self._forces(elements, coords)).reshape(-1, 3)

        def _forces(self, elements, coords):
            def shifted(i, sign):
                moved = list(coords)
                moved[i] += sign * step
                return function(elements, moved).total_energy

            jobs = [(i, s) for i in range(len(coords)) for s in (1.0, -1.0)]
            with ThreadPoolExecutor(max_workers=_threads()) as pool:
                energies = list(pool.map(lambda job: shifted(*job), jobs))
            return [-(energies[2 * i] - energies[2 * i + 1]) / (2 * step) for i in range(len(coords))]

    return TessanorCalculator(**kwargs)


def _array(values):
    import numpy as np

    return np.asarray(values, dtype=float)
