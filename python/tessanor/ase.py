"""An ASE calculator on this library's methods.

`Calculator(method="gfn2")` gives ASE the energy and forces of a method, and
the charges and dipole where the method has them, so ASE's optimisers,
dynamics and NEB run on that surface. The energy and forces of "uff",
"mmff94", "mmff94s", "gfn2", "xtb", "gfn1", "pm3" and "hf3c" come from one call of
`tessanor.energy_and_gradient`; "dft" from one call of
`tessanor.alpha.dft_calculate(..., gradient=True)`. ASE is imported on first
use, never by `import tessanor`.
"""

import tessanor as _core

__all__ = ["Calculator"]

# The library's named constants (docs/units.md): CODATA 2018 hartree for the
# ab initio methods, the thermochemical kcal/mol per hartree of the force
# fields, and the tight-binding family's eV is already eV.
HARTREE_TO_EV = 27.211386245988
HARTREE_TO_KCAL_MOL = 627.5094740631
EV_PER_UNIT = {"eV": 1.0, "hartree": HARTREE_TO_EV, "kcal/mol": HARTREE_TO_EV / HARTREE_TO_KCAL_MOL}
BOHR_PER_ANGSTROM = 1.8897259886  # the library's bohr (1/0.529177249 Å)

# Methods whose energy and analytic gradient come from energy_and_gradient.
_SURFACES = ("uff", "mmff94", "mmff94s", "gfn2", "xtb", "gfn1", "pm3", "hf3c")
# The single point that gives charges (and atomic dipoles) for a method.
_SINGLE_POINTS = {"gfn2": "gfn2_calculate", "gfn1": "gfn1_calculate", "xtb": "xtb_calculate", "pm3": "pm3_calculate", "hf3c": "hf3c_calculate"}
_METHODS = (*_SURFACES, "dft")


def _base():
    try:
        from ase.calculators.calculator import Calculator as Base, all_changes
    except ImportError as e:  # pragma: no cover - depends on the environment
        raise ImportError("tessanor.ase needs ASE: pip install ase") from e
    return Base, all_changes


def Calculator(method="gfn2", charge=0, uhf=None, smiles=None, dft_method="pbe", **kwargs):
    """An ASE calculator (energy in eV, forces in eV/Å, charges in e, dipole in e·Å).

    Args:
        method (str): "uff", "mmff94" or "mmff94s" (all need `smiles`), "gfn2", "xtb", "gfn1", "pm3",
            "hf3c" or "dft"; the forces are each method's gradient (PM3's differentiates its
            pair integrals numerically, as pm3_calculate's gradient does).
        charge (int): the molecule's net charge, passed to the method (the force fields take
            theirs from the SMILES and accept only that one).
        uhf (int or None): unpaired electrons, passed to the method (None: 0 for an even
            electron count, 1 for an odd one).
        smiles (str or None): the molecule, required by the force fields; its atoms must be
            the calculator's atoms in order.
        dft_method (str): the functional of "dft" ("pbe" or "svwn").
        kwargs: passed to ASE's Calculator (label, directory …).

    Energies are converted to eV with the library's constants: hartree (HF-3c) × 27.211386245988,
    kcal/mol (UFF, MMFF94) × 27.211386245988 / 627.5094740631. Charges are Mulliken charges
    (none for the force fields); the dipole is offered by the tight-binding methods and PM3.

    Returns:
        ase.calculators.calculator.Calculator

    Raises:
        ValueError: an unknown method, or a force field without smiles. A charge or uhf
            the method cannot take is refused by the method at the first calculation.
    """
    if method not in _METHODS:
        raise ValueError(f"method: unknown method {method!r} (one of {sorted(_METHODS)})")
    if method in ("uff", "mmff94", "mmff94s") and smiles is None:
        raise ValueError(f"smiles: method {method!r} needs the molecule's SMILES")
    Base, all_changes = _base()
    single_point = getattr(_core, _SINGLE_POINTS[method]) if method in _SINGLE_POINTS else None
    properties = ["energy", "free_energy", "forces"]
    if method not in ("uff", "mmff94", "mmff94s"):
        properties.append("charges")
    if method in ("gfn2", "gfn1", "xtb", "pm3"):
        properties.append("dipole")

    class TessanorCalculator(Base):
        implemented_properties = properties

        def calculate(self, atoms=None, properties=("energy",), system_changes=all_changes):
            super().calculate(atoms, properties, system_changes)
            elements = [int(z) for z in self.atoms.numbers]
            coords = [float(x) for x in self.atoms.positions.ravel()]
            # ASE asks for charges after energy and forces with the atoms unchanged: the
            # results it already holds are kept, and only the missing single point runs.
            have_surface = not system_changes and "energy" in self.results and "forces" in self.results
            if method in _SURFACES:
                wants_charges = "charges" in properties or "dipole" in properties
                if have_surface:
                    if wants_charges:
                        self._store_charges(elements, coords, self._single_point(elements, coords))
                    return
                surface = _core.energy_and_gradient(elements, coords, method=method, smiles=smiles, charge=charge, uhf=uhf)
                factor = EV_PER_UNIT[surface.energy_unit]
                self._store(surface.energy * factor, [-g * factor for g in surface.gradient])
                if wants_charges:
                    self._store_charges(elements, coords, self._single_point(elements, coords))
            elif method == "dft":
                from tessanor import alpha

                result = alpha.dft_calculate(elements, coords, method=dft_method, charge=charge, uhf=uhf, gradient=True)
                self._store(result.energy, [-g for g in result.gradient])
                self.results["charges"] = _array(list(result.mulliken_charges))

        def _single_point(self, elements, coords):
            if method == "hf3c":
                return single_point(elements, coords, n_cis_states=0, charge=charge, uhf=uhf)
            return single_point(elements, coords, charge=charge, uhf=uhf)

        def _store(self, energy, forces):
            self.results["energy"] = self.results["free_energy"] = energy
            self.results["forces"] = _array(forces).reshape(-1, 3)

        def _store_charges(self, elements, coords, result):
            charges = list(result.mulliken_charges)
            self.results["charges"] = _array(charges)
            if "dipole" not in self.implemented_properties:
                return
            xyz = [coords[3 * i:3 * i + 3] for i in range(len(elements))]
            dipole = [sum(q * r[k] for q, r in zip(charges, xyz)) for k in range(3)]
            if hasattr(result, "atomic_dipoles"):  # e·bohr, to e·Å
                dipole = [d + sum(a[k] for a in result.atomic_dipoles) / BOHR_PER_ANGSTROM for k, d in enumerate(dipole)]
            self.results["dipole"] = _array(dipole)

    return TessanorCalculator(**kwargs)


def _array(values):
    import numpy as np

    return np.asarray(values, dtype=float)
