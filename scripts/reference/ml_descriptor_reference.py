#!/usr/bin/env python3
"""Reference graph descriptors from RDKit for tests/python/test_ml.py, written
to tests/data/ml_descriptors_rdkit.json.

Molecules: tests/data/druglike_200.smi and the marketed drugs that head
tests/data/drug_like_smiles.txt. Each SMILES is read with RDKit, hydrogens are
made explicit (Chem.AddHs) and the largest fragment (most atoms with
hydrogens, the first on ties) is kept. Recorded per molecule:
heavy atoms, hydrogens, bonds, the Wiener index (half the sum of the
topological distance matrix), acceptors (N + O atoms), donors (N/O atoms with a
hydrogen neighbour), the cycle rank (bonds - atoms + 1) and
rdMolDescriptors.CalcFractionCSP3, plus the element list, from which the test
sums the table weights itself.

Run: .reference-env/bin/python scripts/reference/ml_descriptor_reference.py
"""
import json
import pathlib

from rdkit import Chem, rdBase
from rdkit.Chem import rdMolDescriptors

DATA = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data"


def smiles_list():
    out = [s.strip() for s in (DATA / "druglike_200.smi").read_text().splitlines() if s.strip()]
    for line in (DATA / "drug_like_smiles.txt").read_text().splitlines()[:40]:
        s = line.split()[0] if line.strip() else ""
        if s and s not in out:
            out.append(s)
    return out


def describe(smiles):
    mol = Chem.MolFromSmiles(smiles)
    if mol is None:
        return None
    frags = [Chem.AddHs(f) for f in Chem.GetMolFrags(mol, asMols=True)]
    mol = max(frags, key=lambda m: m.GetNumAtoms())  # max keeps the first on ties
    z = [a.GetAtomicNum() for a in mol.GetAtoms()]
    dm = Chem.GetDistanceMatrix(mol)
    n_hbd = sum(1 for a in mol.GetAtoms() if a.GetAtomicNum() in (7, 8)
                and any(nb.GetAtomicNum() == 1 for nb in a.GetNeighbors()))
    return {
        "smiles": smiles,
        "elements": z,
        "n_heavy_atoms": sum(1 for v in z if v != 1),
        "n_hydrogens": sum(1 for v in z if v == 1),
        "n_bonds": mol.GetNumBonds(),
        "wiener_index": float(dm.sum() / 2),
        "n_hba": sum(1 for v in z if v in (7, 8)),
        "n_hbd": n_hbd,
        "n_rings": mol.GetNumBonds() - mol.GetNumAtoms() + 1,
        "fsp3": rdMolDescriptors.CalcFractionCSP3(mol),
    }


def main():
    rows = [r for r in (describe(s) for s in smiles_list()) if r is not None]
    out = {"rdkit": rdBase.rdkitVersion, "molecules": rows}
    (DATA / "ml_descriptors_rdkit.json").write_text(json.dumps(out, separators=(",", ":")) + "\n")
    print(len(rows), "molecules")


if __name__ == "__main__":
    main()
