"""Starting geometries for the molecular-dynamics and path tests.

RDKit ETKDGv3 embeddings (no force-field relaxation) of a few small molecules,
with hydrogens in the order the tessanor parser gives them (heavy atoms in
SMILES order, then each heavy atom's hydrogens in turn, which is also RDKit's
AddHs order for these SMILES). Writes tests/data/md_geometries.json.
Rerun: .reference-env/bin/python scripts/reference/md_reference_geometries.py
"""
import json
import pathlib

import rdkit
from rdkit import Chem
from rdkit.Chem import AllChem

SMILES = ["CC", "CCO", "C=C", "CC(=O)Nc1ccc(O)cc1", "CCCCCCCCCCCCCCCC"]


def embed(smiles, seed):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    params = AllChem.ETKDGv3()
    params.randomSeed = seed
    if AllChem.EmbedMolecule(mol, params) != 0:
        raise RuntimeError(f"embedding failed for {smiles}")
    pos = mol.GetConformer().GetPositions()
    return {
        "elements": [a.GetAtomicNum() for a in mol.GetAtoms()],
        "coords": [round(float(v), 6) for v in pos.ravel()],
    }


def main():
    out = {"generator": "rdkit " + rdkit.__version__ + " ETKDGv3, seeds 7 and 11", "molecules": {}}
    for s in SMILES:
        out["molecules"][s] = {"a": embed(s, 7), "b": embed(s, 11)}
    path = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "md_geometries.json"
    path.write_text(json.dumps(out, indent=1))


if __name__ == "__main__":
    main()
