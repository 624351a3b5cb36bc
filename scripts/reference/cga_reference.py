"""Reference data for the CGA torsion moves (tests/data/cga_reference.json).

For RDKit conformers of drug-like molecules and seeded random angles:
- "rotations": one side of a rotatable bond turned about the bond axis, by
  scipy's Rotation (Rodrigues form) applied to the positions relative to atom j;
- "torsions": RDKit's SetDihedralRad setting the IUPAC dihedral (i, j, k, l) to
  −target (our torsion angle has the opposite sign), with the coordinates it
  returns and the dihedral RDKit measures on them.

Run: .reference-env/bin/python scripts/reference/cga_reference.py > tests/data/cga_reference.json
"""
import json
import sys

import numpy as np
from rdkit import Chem
from rdkit.Chem import AllChem, rdMolTransforms
from scipy.spatial.transform import Rotation

SMILES = [
    "CC(=O)Oc1ccccc1C(=O)O",  # aspirin
    "CC(C)Cc1ccc(cc1)C(C)C(=O)O",  # ibuprofen
    "CN(C)CCOC(c1ccccc1)c1ccccc1",  # diphenhydramine
    "CC(=O)Nc1ccc(O)cc1",  # paracetamol
    "COc1ccc2[nH]cc(CCNC(C)=O)c2c1",  # melatonin
]


def side_of(mol, j, k):
    """Atom k and every atom reached from it without crossing j."""
    seen = {j, k}
    stack = [k]
    moving = [k]
    while stack:
        a = stack.pop()
        for nb in mol.GetAtomWithIdx(a).GetNeighbors():
            b = nb.GetIdx()
            if b not in seen:
                seen.add(b)
                moving.append(b)
                stack.append(b)
    return moving


def rotatable(mol):
    out = []
    for b in mol.GetBonds():
        if b.GetBondType() != Chem.BondType.SINGLE or b.IsInRing():
            continue
        j, k = b.GetBeginAtomIdx(), b.GetEndAtomIdx()
        aj, ak = mol.GetAtomWithIdx(j), mol.GetAtomWithIdx(k)
        if aj.GetDegree() < 2 or ak.GetDegree() < 2:
            continue
        i = next(n.GetIdx() for n in aj.GetNeighbors() if n.GetIdx() != k)
        l = next(n.GetIdx() for n in ak.GetNeighbors() if n.GetIdx() != j)
        out.append((i, j, k, l))
    return out


def main():
    rng = np.random.default_rng(20261214)
    rotations, torsions = [], []
    for smi in SMILES:
        mol = Chem.AddHs(Chem.MolFromSmiles(smi))
        AllChem.EmbedMolecule(mol, randomSeed=7)
        conf = mol.GetConformer()
        xyz = np.array(conf.GetPositions(), dtype=float)
        elements = [a.GetAtomicNum() for a in mol.GetAtoms()]
        bonds = [[b.GetBeginAtomIdx(), b.GetEndAtomIdx()] for b in mol.GetBonds()]
        for i, j, k, l in rotatable(mol):
            angle = float(rng.uniform(-2 * np.pi, 2 * np.pi))
            moving = side_of(mol, j, k)
            axis = xyz[k] - xyz[j]
            rot = Rotation.from_rotvec(angle * axis / np.linalg.norm(axis))
            out = xyz.copy()
            out[moving] = rot.apply(xyz[moving] - xyz[j]) + xyz[j]
            rotations.append({
                "smiles": smi, "coords": xyz.ravel().tolist(), "subtree": moving,
                "axis_a": xyz[j].tolist(), "axis_b": xyz[k].tolist(), "angle": angle,
                "expected": out.ravel().tolist(),
            })
            target = float(rng.uniform(0.0, 2 * np.pi))
            work = Chem.Mol(mol)
            wconf = work.GetConformer()
            rdMolTransforms.SetDihedralRad(wconf, i, j, k, l, -target)
            torsions.append({
                "smiles": smi, "elements": elements, "coords": xyz.ravel().tolist(), "bonds": bonds,
                "torsion": [i, j, k, l], "target": target, "moving": sorted(moving),
                "rdkit_coords": np.array(wconf.GetPositions()).ravel().tolist(),
                "rdkit_dihedral": rdMolTransforms.GetDihedralRad(wconf, i, j, k, l),
            })
    json.dump({"rotations": rotations, "torsions": torsions}, sys.stdout, indent=0)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
