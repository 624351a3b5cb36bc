"""An ASE calculator on this library's methods.

`Calculator(method="gfn2")` gives ASE the energy and forces of a method, and
the charges and dipole where the method has them, so ASE's optimisers,
dynamics, NEB, parallel and database tools run on that surface. The energy
and forces of every method of `tessanor.methods()` but "dft" come from one
call of `tessanor.energy_and_gradient`; "dft" from one call of
`tessanor.alpha.dft_calculate(..., gradient=True)`, which gives its charges
too. ASE is imported when `Calculator` is first looked up, never by
`import tessanor` or `import tessanor.ase`; the class is built then, once,
as a subclass of ase.calculators.calculator.Calculator.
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

# The single point that gives charges (and atomic dipoles) for a method.
_SINGLE_POINTS = {"gfn2": "gfn2_calculate", "gfn1": "gfn1_calculate", "xtb": "xtb_calculate", "pm3": "pm3_calculate",
                  "hf3c": "hf3c_calculate"}
_DIPOLES = ("gfn2", "gfn1", "xtb", "pm3")


def _method(name):
    """The registry's row of `name` (a name or alias, any case), or ValueError."""
    key = name.strip(" \t").lower() if isinstance(name, str) else name
    for m in _core.methods():
        if key == m.name or key in m.aliases:
            return m
    names = ", ".join(m.name for m in _core.methods())
    raise ValueError(f"method: unknown method {name!r}: use one of {names}")


def _build():
    try:
        from ase.calculators.calculator import Calculator as _Base
        from ase.calculators.calculator import all_changes as _all_changes
    except ImportError as e:  # pragma: no cover - depends on the environment
        raise ImportError("tessanor.ase needs ASE: pip install ase") from e

    class Calculator(_Base):
        """An ASE calculator (energy in eV, forces in eV/Å, charges in e, dipole in e·Å).

        Parameters (keywords; `set()` changes them, drops the results and takes effect at the next
        calculation):
            method (str): a name of `tessanor.methods()`: "uff", "mmff94" or "mmff94s" (all need `smiles`),
                "gfn2", "xtb", "gfn1", "pm3", "hf3c" or "dft"; the forces are each method's analytic
                gradient.
            charge (int): the molecule's net charge, passed to the method (the force fields take theirs
                from the SMILES and accept only that one).
            uhf (int or None): unpaired electrons, passed to the method (None: 0 for an even electron
                count, 1 for an odd one).
            smiles (str or None): the molecule, required by "uff" and "mmff94"; its atoms must be the
                calculator's atoms in order.
            dft_method (str): the functional of "dft" ("pbe" or "svwn"); another value with another
                method is refused, as it would do nothing.
        ASE's own keywords (restart, label, atoms, directory) pass to ase.calculators.calculator.Calculator.

        Energies are converted to eV with the library's constants: hartree (HF-3c) × 27.211386245988,
        kcal/mol (UFF, MMFF94) × 27.211386245988 / 627.5094740631. Charges are Mulliken charges
        (none for the force fields); the dipole is offered by the tight-binding methods and PM3.

        Raises:
            ValueError: an unknown keyword, an unknown method, "uff" or "mmff94" without smiles, or a
                dft_method with a method other than "dft". A charge or uhf the method cannot take is
                refused by the method at the first calculation.
        """

        implemented_properties = ["energy", "free_energy", "forces", "charges", "dipole"]
        default_parameters = {"method": "gfn2", "charge": 0, "uhf": None, "smiles": None, "dft_method": "pbe"}

        def __init__(self, restart=None, label=None, atoms=None, directory=".", **kwargs):
            self._refuse_unknown(kwargs)
            super().__init__(restart=restart, label=label, atoms=atoms, directory=directory)
            self.set(**kwargs)

        def _refuse_unknown(self, kwargs):
            unknown = sorted(set(kwargs) - set(self.default_parameters))
            if unknown:
                raise ValueError(f"unknown keyword(s) {', '.join(unknown)}: use {', '.join(self.default_parameters)}")

        def set(self, **kwargs):
            self._refuse_unknown(kwargs)
            # Checked before anything is set: a refused call leaves the calculator as it was.
            p = dict(self.parameters if self.parameters is not None else self.get_default_parameters(), **kwargs)
            row = _method(p["method"])
            if row.needs_smiles and p["smiles"] is None:
                raise ValueError(f"smiles: method {row.name!r} needs the molecule's SMILES")
            if row.name != "dft" and p["dft_method"] != "pbe":
                raise ValueError(f"dft_method: applies to method 'dft' only, not {row.name!r}")
            properties = ["energy", "free_energy", "forces"]
            if not row.needs_smiles:
                properties.append("charges")
            if row.name in _DIPOLES:
                properties.append("dipole")
            changed = super().set(**kwargs)
            self.implemented_properties = properties
            if changed:
                self.reset()
            return changed

        def calculate(self, atoms=None, properties=("energy",), system_changes=_all_changes):
            # ASE asks for charges after energy and forces with the atoms unchanged: the results
            # it already holds are kept, and only the missing single point runs.
            have_surface = not system_changes and "energy" in self.results and "forces" in self.results
            super().calculate(atoms, properties, system_changes)
            p = self.parameters
            row = _method(p["method"])
            elements = [int(z) for z in self.atoms.numbers]
            coords = [float(x) for x in self.atoms.positions.ravel()]
            if row.name == "dft":
                from tessanor import alpha

                result = alpha.dft_calculate(elements, coords, method=p["dft_method"], charge=p["charge"], uhf=p["uhf"],
                                             gradient=True)
                self._store(result.energy, [-g for g in result.gradient])
                self.results["charges"] = _array(list(result.mulliken_charges))
                return
            wants_charges = "charges" in properties or "dipole" in properties
            if not have_surface:
                surface = _core.energy_and_gradient(elements, coords, method=row.name, smiles=p["smiles"],
                                                    charge=p["charge"], uhf=p["uhf"])
                factor = EV_PER_UNIT[surface.energy_unit]
                self._store(surface.energy * factor, [-g * factor for g in surface.gradient])
            if wants_charges and row.name in _SINGLE_POINTS:
                self._store_charges(row.name, elements, coords)

        def _store(self, energy, forces):
            self.results["energy"] = self.results["free_energy"] = energy
            self.results["forces"] = _array(forces).reshape(-1, 3)

        def _store_charges(self, name, elements, coords):
            p = self.parameters
            single_point = getattr(_core, _SINGLE_POINTS[name])
            extra = {"n_cis_states": 0} if name == "hf3c" else {}
            result = single_point(elements, coords, charge=p["charge"], uhf=p["uhf"], **extra)
            charges = list(result.mulliken_charges)
            self.results["charges"] = _array(charges)
            if name not in _DIPOLES:
                return
            xyz = [coords[3 * i:3 * i + 3] for i in range(len(elements))]
            dipole = [sum(q * r[k] for q, r in zip(charges, xyz)) for k in range(3)]
            if hasattr(result, "atomic_dipoles"):  # e·bohr, to e·Å
                dipole = [d + sum(a[k] for a in result.atomic_dipoles) / BOHR_PER_ANGSTROM for k, d in enumerate(dipole)]
            self.results["dipole"] = _array(dipole)

    Calculator.__module__ = __name__
    Calculator.__qualname__ = "Calculator"
    return Calculator


def __getattr__(name):
    # The class exists from its first lookup on; pickle finds it here by name.
    if name == "Calculator":
        globals()["Calculator"] = cls = _build()
        return cls
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def _array(values):
    import numpy as np

    return np.asarray(values, dtype=float)
