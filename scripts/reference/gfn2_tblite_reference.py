#!/usr/bin/env python3
"""Reference GFN2-xTB single points from tblite for the GFN2 tests.

Geometries: RDKit ETKDG (seed 7) + MMFF from SMILES, hydrogens explicit;
radicals, which RDKit does not embed, at fixed geometries (after the closed
shells, smiles null). Writes tests/data/gfn2_tblite.json: per molecule the
elements, coordinates (Å), tblite's total energy (Eh), Mulliken charges (e),
HOMO and LUMO energies and their gap (eV, from tblite's orbital energies and
occupations: the HOMO is the highest orbital holding any electron, so a
radical's singly occupied one). Positions go to tblite in
bohr with the factor 1.8897259886. For H–Cl molecules also the
eigenvalues of tblite's saved overlap and core Hamiltonian (save-integrals). Also writes the three-body D4 (ATM) energy
of dftd4 (s6 = s8 = 0, s9 = 5, a1 0.52, a2 5.0) for the D4 tests.

Run: .reference-env/bin/python scripts/reference/gfn2_tblite_reference.py
"""
import json
import os

import numpy as np
from rdkit import Chem
from rdkit.Chem import AllChem
from tblite.interface import Calculator

AA2BOHR = 1.8897259886
HARTREE_EV = 27.21138505

MOLECULES = {
    "water": "O",
    "methane": "C",
    "ammonia": "N",
    "hydrogen_fluoride": "F",
    "methanol": "CO",
    "ethanol": "CCO",
    "acetic_acid": "CC(=O)O",
    "benzene": "c1ccccc1",
    "pyridine": "c1ccncc1",
    "phenylboronic_acid": "OB(O)c1ccccc1",
    "trimethylsilyl_methyl_ether": "CO[Si](C)(C)C",
    "methanesulfonamide": "CS(N)(=O)=O",
    "dimethyl_sulfone": "CS(C)(=O)=O",
    "trifluorotoluene": "FC(F)(F)c1ccccc1",
    "chlorobenzene": "Clc1ccccc1",
    "trimethyl_phosphate": "COP(=O)(OC)OC",
    "thiophene": "c1ccsc1",
    "acetamide": "CC(N)=O",
    "imidazole": "c1cnc[nH]1",
    "aspirin": "CC(=O)Oc1ccccc1C(=O)O",
    "paracetamol": "CC(=O)Nc1ccc(O)cc1",
    "caffeine": "Cn1cnc2c1c(=O)n(C)c(=O)n2C",
    "sulfanilamide": "Nc1ccc(cc1)S(N)(=O)=O",
    "fluoxetine_fragment": "CNCCC(Oc1ccc(cc1)C(F)(F)F)c1ccccc1",
    "bromobenzene": "Brc1ccccc1",
    "iodomethane": "CI",
}

# NH4 radical: a regular tetrahedron with N–H 1.091 Å.
NH4_BOND = 1.091 / np.sqrt(3.0)
RADICALS = {
    "ammonium_radical": ([7, 1, 1, 1, 1], [[0.0, 0.0, 0.0], [NH4_BOND, NH4_BOND, NH4_BOND],
                                          [NH4_BOND, -NH4_BOND, -NH4_BOND], [-NH4_BOND, NH4_BOND, -NH4_BOND],
                                          [-NH4_BOND, -NH4_BOND, NH4_BOND]]),
}


def geometry(smiles):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    AllChem.EmbedMolecule(mol, randomSeed=7)
    AllChem.MMFFOptimizeMolecule(mol)
    z = [a.GetAtomicNum() for a in mol.GetAtoms()]
    xyz = mol.GetConformer().GetPositions()
    return z, xyz


def atm_energy(z, xyz):
    try:
        from dftd4.interface import DampingParam, DispersionModel
    except ImportError:
        return None
    model = DispersionModel(np.array(z), np.array(xyz) * AA2BOHR)
    res = model.get_dispersion(DampingParam(s6=0.0, s8=0.0, s9=5.0, a1=0.52, a2=5.0), grad=False)
    return float(res["energy"])


def main():
    out = []
    points = [(name, smiles, *geometry(smiles)) for name, smiles in MOLECULES.items()]
    points += [(name, None, z, np.array(xyz)) for name, (z, xyz) in RADICALS.items()]
    for name, smiles, z, xyz in points:
        calc = Calculator("GFN2-xTB", np.array(z), np.array(xyz) * AA2BOHR)
        calc.set("verbosity", 0)
        calc.set("save-integrals", 1)
        res = calc.singlepoint()
        # Eigenvalues of S and of H0 in the Löwdin-orthogonalised basis do not
        # depend on the order or phase of the basis functions.
        s_mat = res.get("overlap-matrix")
        h0 = res.get("hamiltonian-matrix")
        lam, vec = np.linalg.eigh(s_mat)
        keep = lam > 1e-8
        x = (vec[:, keep] / np.sqrt(lam[keep])) @ vec[:, keep].T
        integral_eigenvalues = {"overlap": np.linalg.eigvalsh(s_mat).tolist(),
                                "h0_orthogonal": np.linalg.eigvalsh(x @ h0 @ x).tolist()}
        eps = res.get("orbital-energies")
        occ = res.get("orbital-occupations")
        # Occupations per spatial orbital (0 to 2): a radical's singly
        # occupied orbital holds one electron.
        homo = max(e for e, f in zip(eps, occ) if f > 0.5)
        lumo = min(e for e, f in zip(eps, occ) if f < 0.5)
        out.append({
            "name": name,
            "smiles": smiles,
            "elements": z,
            "coords": [round(float(v), 10) for v in np.ravel(xyz)],
            "energy": float(res.get("energy")),
            "charges": [float(q) for q in res.get("charges")],
            "homo_ev": float(homo * HARTREE_EV),
            "lumo_ev": float(lumo * HARTREE_EV),
            "gap_ev": float((lumo - homo) * HARTREE_EV),
            "atm_energy": atm_energy(z, xyz),
            "integral_eigenvalues": integral_eigenvalues if max(z) <= 17 else None,
        })
        print(name, len(z), out[-1]["energy"])
    path = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "data", "gfn2_tblite.json")
    with open(path, "w") as f:
        json.dump(out, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
