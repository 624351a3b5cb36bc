#!/usr/bin/env python3
"""RDKit's reading of the drug-like test molecules, for
tests/cpp/chem/bond_orders_rdkit_test.cpp and tests/python/test_ml.py, written to
tests/data/rdkit_bond_orders.json.

Molecules: tests/data/druglike_200.smi, then tests/data/drug_like_smiles.txt
(first occurrence kept). Each SMILES is read by Chem.MolFromSmiles (full
sanitisation). Recorded per molecule:
- "bonds": one "i j o" string per bond between written atoms, in RDKit's bond
  order, with i < j the atom indices of the SMILES text and o one of
  1 (single), 2 (double), 3 (triple), a (aromatic);
- "aromatic_rings": rdMolDescriptors.CalcNumAromaticRings;
- "rotatable_bonds": rdMolDescriptors.CalcNumRotatableBonds with the
  non-strict definition (single, on no ring, both atoms with another heavy
  neighbour, neither in a triple bond);
- "rings_rewritten": true when RDKit's aromatic atoms differ from the
  lowercase atoms of the text (a ring written in Kekulé form that RDKit
  perceives as aromatic), so bond orders of that molecule are not a reading of
  the text alone.

Run: .reference-env/bin/python scripts/reference/rdkit_bond_orders.py
"""
import json
import pathlib

from rdkit import Chem, RDLogger, rdBase
from rdkit.Chem import rdMolDescriptors

RDLogger.DisableLog("rdApp.*")
DATA = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data"
CODE = {
    Chem.BondType.SINGLE: "1",
    Chem.BondType.DOUBLE: "2",
    Chem.BondType.TRIPLE: "3",
    Chem.BondType.AROMATIC: "a",
}


def smiles_list():
    out = []
    for name in ("druglike_200.smi", "drug_like_smiles.txt"):
        for line in (DATA / name).read_text().splitlines():
            s = line.split()[0] if line.strip() else ""
            if s and s not in out:
                out.append(s)
    return out


def describe(smiles):
    mol = Chem.MolFromSmiles(smiles)
    if mol is None:
        return None
    raw = Chem.MolFromSmiles(smiles, sanitize=False)
    written = {a.GetIdx() for a in raw.GetAtoms() if a.GetIsAromatic()}
    perceived = {a.GetIdx() for a in mol.GetAtoms() if a.GetIsAromatic()}
    bonds = []
    for b in mol.GetBonds():
        i, j = sorted((b.GetBeginAtomIdx(), b.GetEndAtomIdx()))
        bonds.append(f"{i} {j} {CODE[b.GetBondType()]}")
    return {
        "smiles": smiles,
        "bonds": bonds,
        "aromatic_rings": rdMolDescriptors.CalcNumAromaticRings(mol),
        "rotatable_bonds": rdMolDescriptors.CalcNumRotatableBonds(
            mol, rdMolDescriptors.NumRotatableBondsOptions.NonStrict),
        "rings_rewritten": written != perceived,
    }


def main():
    rows = [r for r in (describe(s) for s in smiles_list()) if r is not None]
    out = {"rdkit": rdBase.rdkitVersion, "molecules": rows}
    (DATA / "rdkit_bond_orders.json").write_text(json.dumps(out, separators=(",", ":")) + "\n")
    print(len(rows), "molecules,", sum(r["rings_rewritten"] for r in rows), "with rings RDKit rewrites")


if __name__ == "__main__":
    main()
