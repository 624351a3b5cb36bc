"""Reference atom order for tests/python/test_parse.py.

For each SMILES, RDKit's atoms after Chem.AddHs(Chem.MolFromSmiles(s)): the
element of every atom in index order, the number of heavy atoms (they come
first) and, for every hydrogen, the index of the atom it is bonded to.

Every molecule here is one fragment and writes no hydrogen as an atom of its
own ([H]): RDKit's reader drops such atoms and AddHs appends them again after
the heavy atoms, while a reader that keeps them in place numbers them where
they stand, so the two orders differ by construction for those.

Run: .reference-env/bin/python scripts/reference/atom_order_reference.py > tests/data/atom_order_rdkit.json
"""
import json

from rdkit import Chem, rdBase

SMILES = [
    # chains, branches, multiple bonds
    "C", "O", "N", "CCO", "CC(C)(C)O", "CC(=O)O", "C#N", "CC#C", "C=CC=C", "CC(C)=O", "CS(=O)(=O)C",
    "OP(=O)(O)O", "ClC(Cl)Cl", "FC(F)(F)C(=O)O", "CCOC(=O)C",
    # rings, aromatic and Kekulé, fused, bridged
    "C1CC1", "C1CCCCC1", "O=C1CCCC1", "c1ccccc1", "C1=CC=CC=C1", "c1ccncc1", "c1ccc2ccccc2c1", "C1CC2CCC1C2",
    "Brc1ccccc1", "CC(=O)Nc1ccc(O)cc1", "CC(=O)Oc1ccccc1C(=O)O", "CN1C=NC2=C1C(=O)N(C(=O)N2C)C",
    # bracket hydrogens
    "c1cc[nH]c1", "c1ccc2[nH]ccc2c1", "c1c[nH]cn1", "[CH4]", "[NH3]", "[SiH4]", "[CH2]=[CH2]",
    # charges
    "[NH4+]", "C[NH3+]", "C[N+](C)(C)C", "CC(=O)[O-]", "C[S-]", "O=[N+]([O-])c1ccccc1", "[C-]#[O+]",
    "c1cc[n+](C)cc1", "[O-]c1ccccc1",
    # stereo
    "N[C@@H](C)C(=O)O", "N[C@H](C)C(=O)O", "C[C@](F)(Cl)Br", "C/C=C/C", "F/C=C\\F",
    "OC[C@H]1OC(O)[C@H](O)[C@@H](O)[C@@H]1O", "C[C@H]1CC[C@@H](C)CC1",
]


def entry(smiles):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    if len(Chem.GetMolFrags(mol)) != 1:
        raise SystemExit(f"{smiles}: more than one fragment")
    atoms = list(mol.GetAtoms())
    heavy = sum(1 for a in atoms if a.GetAtomicNum() != 1)
    if any(a.GetAtomicNum() == 1 for a in atoms[:heavy]):
        raise SystemExit(f"{smiles}: a hydrogen before the last heavy atom")
    parents = []
    for a in atoms[heavy:]:
        (neighbour,) = a.GetNeighbors()
        parents.append(neighbour.GetIdx())
    return {"smiles": smiles, "elements": [a.GetAtomicNum() for a in atoms], "heavy_atoms": heavy,
            "hydrogen_parents": parents}


if __name__ == "__main__":
    # One molecule a line, so that a change reads as one.
    rows = ",\n  ".join(json.dumps(entry(s)) for s in SMILES)
    source = json.dumps(f"RDKit {rdBase.rdkitVersion}, Chem.AddHs(Chem.MolFromSmiles(smiles))")
    print(f'{{"source": {source},\n "molecules": [\n  {rows}\n ]}}')
