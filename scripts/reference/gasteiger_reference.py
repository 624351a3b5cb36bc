"""Reference Gasteiger-Marsili charges for tests/data/gasteiger_rdkit.json.

RDKit's implementation with six iterations, on molecules without hydrogen
and with sp3 atoms only, where its parameters and ours are the same rows.
Run: .reference-env/bin/python scripts/reference/gasteiger_reference.py > tests/data/gasteiger_rdkit.json
"""
import json

from rdkit import Chem, rdBase
from rdkit.Chem import rdPartialCharges

SMILES = ["FC(F)(F)F", "ClC(Cl)(Cl)Cl", "FC(F)(F)C(F)(F)F", "FC(Cl)(Br)I", "BrC(Br)(Cl)C(F)(I)Cl"]


def reference(smiles):
    mol = Chem.MolFromSmiles(smiles)
    assert all(a.GetTotalNumHs() == 0 for a in mol.GetAtoms())
    rdPartialCharges.ComputeGasteigerCharges(mol, nIter=6)
    return {
        "smiles": smiles,
        "elements": [a.GetAtomicNum() for a in mol.GetAtoms()],
        "bonds": [[b.GetBeginAtomIdx(), b.GetEndAtomIdx()] for b in mol.GetBonds()],
        "charges": [a.GetDoubleProp("_GasteigerCharge") for a in mol.GetAtoms()],
    }


def main():
    out = {
        "source": f"RDKit {rdBase.rdkitVersion}, ComputeGasteigerCharges(nIter=6)",
        "molecules": [reference(s) for s in SMILES],
    }
    print(json.dumps(out, indent=1))


if __name__ == "__main__":
    main()
