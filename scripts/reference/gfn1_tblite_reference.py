#!/usr/bin/env python3
"""tblite GFN1-xTB data for the tests of the library's GFN1-style model.

1. Twenty organic molecules (H–Cl, 3–40 atoms): RDKit ETKDG (seed 7) + MMFF
   geometries with tblite's GFN1-xTB total energy (Eh), Mulliken charges and
   HOMO–LUMO gap (eV). The library's model is not tblite's GFN1-xTB; the
   tests only use these to measure and bound the difference.
2. The reaction species H2, N2, CO, NH3, CH4, H2O, C2H4, C2H6, each at its
   tblite GFN1-xTB minimum (scipy BFGS on tblite's gradient), for the
   reaction-energy checks (the library's model has no gradient of its own).

Positions go to tblite in bohr with the factor 1.8897259886.
Writes tests/data/gfn1_tblite.json.
Run: .reference-env/bin/python scripts/reference/gfn1_tblite_reference.py
"""
import json
import pathlib

import numpy as np
import scipy.optimize
from rdkit import Chem
from rdkit.Chem import AllChem
from tblite.interface import Calculator

AA2BOHR = 1.8897259886
HARTREE_EV = 27.21138505

MOLECULES = {
    "water": "O",
    "methane": "C",
    "ammonia": "N",
    "formaldehyde": "C=O",
    "methanol": "CO",
    "ethanol": "CCO",
    "acetic_acid": "CC(=O)O",
    "acetonitrile": "CC#N",
    "benzene": "c1ccccc1",
    "pyridine": "c1ccncc1",
    "phenol": "Oc1ccccc1",
    "chloromethane": "CCl",
    "dimethyl_sulfoxide": "CS(C)=O",
    "thiophene": "c1ccsc1",
    "trifluoroethanol": "OCC(F)(F)F",
    "trimethyl_phosphate": "COP(=O)(OC)OC",
    "tetramethylsilane": "C[Si](C)(C)C",
    "aspirin": "CC(=O)Oc1ccccc1C(=O)O",
    "caffeine": "Cn1cnc2c1c(=O)n(C)c(=O)n2C",
    "ibuprofen": "CC(C)Cc1ccc(cc1)C(C)C(=O)O",
}

REACTION_SPECIES = {
    "H2": "[H][H]", "N2": "N#N", "CO": "[C-]#[O+]", "NH3": "N", "CH4": "C", "H2O": "O",
    "C2H4": "C=C", "C2H6": "CC",
}


def rdkit_geometry(smiles):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    AllChem.EmbedMolecule(mol, randomSeed=7)
    AllChem.MMFFOptimizeMolecule(mol)
    return [a.GetAtomicNum() for a in mol.GetAtoms()], mol.GetConformer().GetPositions().reshape(-1)


def singlepoint(z, x_angstrom):
    calc = Calculator("GFN1-xTB", np.array(z), np.asarray(x_angstrom).reshape(-1, 3) * AA2BOHR)
    calc.set("verbosity", 0)
    return calc.singlepoint()


def minimise(z, x0):
    def fun(x):
        res = singlepoint(z, x)
        return res.get("energy"), res.get("gradient").reshape(-1) * AA2BOHR

    return scipy.optimize.minimize(fun, np.asarray(x0, float), jac=True, method="BFGS",
                                   options={"gtol": 1e-6, "maxiter": 500}).x


def gap_ev(res, n_electrons):
    eps = res.get("orbital-energies")
    occ = res.get("orbital-occupations")
    homo = max(e for e, o in zip(eps, occ) if o > 1.0)
    lumo = min(e for e, o in zip(eps, occ) if o < 1.0)
    return (lumo - homo) * HARTREE_EV


def main():
    molecules = []
    for name, smiles in MOLECULES.items():
        z, x = rdkit_geometry(smiles)
        res = singlepoint(z, x)
        molecules.append({
            "name": name, "smiles": smiles, "elements": z, "coords": [round(v, 10) for v in x],
            "energy_hartree": float(res.get("energy")),
            "charges": [float(q) for q in res.get("charges")],
            "gap_ev": float(gap_ev(res, sum(z))),
        })
    species = {}
    for name, smiles in REACTION_SPECIES.items():
        z, x = rdkit_geometry(smiles)
        if name == "H2":
            x = np.array([0.0, 0.0, 0.0, 0.0, 0.0, 0.75])
        x = minimise(z, x)
        species[name] = {"elements": z, "coords": [round(v, 10) for v in x],
                         "energy_hartree": float(singlepoint(z, x).get("energy"))}
    out = {"source": "tblite GFN1-xTB", "molecules": molecules, "reaction_species": species}
    path = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "gfn1_tblite.json"
    path.write_text(json.dumps(out, indent=1) + "\n")


if __name__ == "__main__":
    main()
