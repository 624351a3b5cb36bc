"""Reference hydrogen counts for tests/cpp/chem/smiles_test.cpp.

Prints, for each SMILES, the total hydrogen count of every heavy atom in the
order written, as computed by RDKit (Chem.MolFromSmiles, then GetTotalNumHs).
Run: .reference-env/bin/python scripts/reference/rdkit_hydrogen_counts.py
"""
from rdkit import Chem, rdBase

SMILES = [
    "C", "CC", "CCC", "CC(C)C", "CC(C)(C)C", "C1CCCCC1", "C1CC1",
    "CO", "CCO", "CC(O)C", "OCCO", "CC(C)(C)O",
    "C=O", "CC=O", "CC(=O)C",
    "CC(=O)O", "OC(=O)C(=O)O", "OC(=O)c1ccccc1",
    "CC(=O)N", "CN(C)C=O", "NC(=O)N",
    "CCN", "CNC", "CN(C)C", "CC#N", "C#C", "C=C", "C=CC=C",
    "c1ccccc1", "Cc1ccccc1", "Oc1ccccc1", "Nc1ccccc1",
    "c1ccc2ccccc2c1", "c1ccncc1", "c1cc[nH]c1", "c1ccoc1", "c1ccsc1",
    "c1ccc2[nH]ccc2c1", "c1cnc[nH]1", "c1ncncn1",
    "CCOCC", "CCOC(=O)C", "CS", "CSC", "CS(=O)C", "CCl", "ClC(Cl)Cl", "FC(F)(F)C(=O)O",
    "CC(=O)Oc1ccccc1C(=O)O", "CN1C=NC2=C1C(=O)N(C(=O)N2C)C",
]

if __name__ == "__main__":
    print(f"// RDKit {rdBase.rdkitVersion}")
    for s in SMILES:
        mol = Chem.MolFromSmiles(s)
        counts = ",".join(str(a.GetTotalNumHs()) for a in mol.GetAtoms())
        print(f'    {{"{s}", "{counts}"}},')
