#!/usr/bin/env python3
"""Bond lengths of aromatic five-membered rings from RDKit, for
tests/python/test_embed.py, written to
tests/data/five_ring_bonds_rdkit.json.

Molecules: tests/data/druglike_200.smi, then tests/data/drug_like_smiles.txt
(first occurrence kept), those with at least one aromatic five-membered ring
(RDKit's ring perception after Chem.MolFromSmiles). Each is given explicit
hydrogens (Chem.AddHs, which keeps the written atoms first and in order),
embedded with ETKDG v3 (randomSeed 42) and then relaxed with MMFF94
(MMFFOptimizeMolecule, maxIters 10000). Molecules MMFF has no parameters for,
or whose relaxation does not converge, are left out.

Recorded per molecule, for every bond of every aromatic five-membered ring
(all five bonds aromatic): "i j mmff etkdg", the atom indices of the SMILES
text (i < j), the MMFF-relaxed length and the ETKDG length before relaxation,
in Å (4 decimals).

Run: .reference-env/bin/python scripts/reference/five_ring_bond_reference.py
(1.5 min on an 8-core machine at load average 40-100, beside three other scripts)
"""
import json
import pathlib

from rdkit import Chem, RDLogger, rdBase
from rdkit.Chem import AllChem, rdMolTransforms

RDLogger.DisableLog("rdApp.*")
DATA = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data"


def smiles_list():
    out = []
    for name in ("druglike_200.smi", "drug_like_smiles.txt"):
        for line in (DATA / name).read_text().splitlines():
            s = line.split()[0] if line.strip() else ""
            if s and s not in out:
                out.append(s)
    return out


def five_ring_bonds(mol):
    bonds = set()
    for ring in mol.GetRingInfo().BondRings():
        if len(ring) == 5 and all(mol.GetBondWithIdx(b).GetIsAromatic() for b in ring):
            bonds.update(ring)
    return sorted(bonds)


def describe(smiles):
    mol = Chem.MolFromSmiles(smiles)
    if mol is None:
        return None
    ring_bonds = five_ring_bonds(mol)
    if not ring_bonds:
        return None
    molh = Chem.AddHs(mol)
    params = AllChem.ETKDGv3()
    params.randomSeed = 42
    if AllChem.EmbedMolecule(molh, params) != 0:
        return None
    if not AllChem.MMFFHasAllMoleculeParams(molh):
        return None
    etkdg = Chem.Conformer(molh.GetConformer())
    if AllChem.MMFFOptimizeMolecule(molh, maxIters=10000) != 0:
        return None
    relaxed = molh.GetConformer()
    rows = []
    for b in ring_bonds:
        bond = mol.GetBondWithIdx(b)
        i, j = sorted((bond.GetBeginAtomIdx(), bond.GetEndAtomIdx()))
        rows.append(f"{i} {j} {rdMolTransforms.GetBondLength(relaxed, i, j):.4f} "
                    f"{rdMolTransforms.GetBondLength(etkdg, i, j):.4f}")
    return {"smiles": smiles, "bonds": rows}


def main():
    rows = [r for r in (describe(s) for s in smiles_list()) if r is not None]
    out = {"rdkit": rdBase.rdkitVersion, "molecules": rows}
    (DATA / "five_ring_bonds_rdkit.json").write_text(json.dumps(out, separators=(",", ":")) + "\n")
    print(len(rows), "molecules,", sum(len(r["bonds"]) for r in rows), "bonds")


if __name__ == "__main__":
    main()
