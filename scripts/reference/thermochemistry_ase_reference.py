#!/usr/bin/env python3
"""ASE's ideal-gas thermochemistry of 20 molecules (tests/data/thermochemistry_ase.json).

The inputs are the library's: each molecule is embedded, optimised with GFN2
(tight criteria) and given its GFN2 frequencies (the real modes above zero of
`vibrational_analysis`). ASE's IdealGasThermo (ase.thermochemistry) then gives
the zero-point energy, the enthalpy H(T), the entropy S(T, p) and the Gibbs
energy G(T, p) at 298.15 K and 101325 Pa and at 500 K and 2e5 Pa, for the same
frequencies, geometry, masses (ASE's, stored beside them) and the symmetry
number of the molecule's point group, written in the table below by hand.

    PYTHONPATH=build/python .reference-env/bin/python scripts/reference/thermochemistry_ase_reference.py \
        > tests/data/thermochemistry_ase.json
"""
import json

import numpy as np
from ase import Atoms, __version__ as ase_version
from ase import units
from ase.thermochemistry import IdealGasThermo

import tessanor

# SMILES, geometry, rotational symmetry number (order of the proper-rotation group).
MOLECULES = [
    ("O", "nonlinear", 2),        # C2v
    ("N", "nonlinear", 3),        # C3v
    ("C", "nonlinear", 12),       # Td
    ("C=C", "nonlinear", 4),      # D2h
    ("c1ccccc1", "nonlinear", 12),  # D6h
    ("CC", "nonlinear", 6),       # D3d
    ("O=C=O", "linear", 2),       # D∞h
    ("C#N", "linear", 1),         # C∞v
    ("CCl", "nonlinear", 3),      # C3v
    ("[H][H]", "linear", 2),      # D∞h
    ("ClC(Cl)Cl", "nonlinear", 3),  # C3v
    ("OO", "nonlinear", 2),       # C2
    ("CO", "nonlinear", 1),       # Cs
    ("C=O", "nonlinear", 2),      # C2v
    ("C#C", "linear", 2),         # D∞h
    ("N#N", "linear", 2),         # D∞h
    ("[C-]#[O+]", "linear", 1),   # C∞v
    ("FB(F)F", "nonlinear", 6),   # D3h
    ("C1CC1", "nonlinear", 6),    # D3h
    ("FC(F)=C(F)F", "nonlinear", 4),  # D2h
]
CONDITIONS = [(298.15, 101325.0), (500.0, 2.0e5)]


def main():
    rows = []
    for smiles, geometry, sigma in MOLECULES:
        m = tessanor.embed(smiles, 7)
        elements = list(m.elements)
        opt = tessanor.optimize(elements, list(m.coords), method="gfn2", convergence="tight")
        charge = 0
        analysis = tessanor.vibrational_analysis(elements, opt.coords, method="gfn2", charge=charge)
        freqs = [md.frequency_cm1 for md in analysis.modes if md.is_real and md.frequency_cm1 > 0.0]
        atoms = Atoms(numbers=elements, positions=np.reshape(opt.coords, (-1, 3)))
        thermo = IdealGasThermo([f * units.invcm for f in freqs], geometry, potentialenergy=0.0, atoms=atoms,
                                symmetrynumber=sigma, spin=0)
        values = []
        for t, p in CONDITIONS:
            values.append({"temperature_k": t, "pressure_pa": p,
                           "enthalpy_ev": thermo.get_enthalpy(t, verbose=False),
                           "entropy_ev_k": thermo.get_entropy(t, p, verbose=False),
                           "gibbs_ev": thermo.get_gibbs_energy(t, p, verbose=False)})
        rows.append({"smiles": smiles, "elements": elements, "coords": opt.coords,
                     "masses": [float(x) for x in atoms.get_masses()], "frequencies_cm1": freqs,
                     "geometry": geometry, "symmetry_number": sigma, "zpe_ev": thermo.get_ZPE_correction(),
                     "conditions": values})
    print(json.dumps({"source": f"ASE {ase_version} ase.thermochemistry.IdealGasThermo", "molecules": rows},
                     indent=1))


if __name__ == "__main__":
    main()
