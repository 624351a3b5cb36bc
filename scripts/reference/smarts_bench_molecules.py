"""Writes tests/data/smarts_bench_molecules.smi: 1,000 drug-like molecules for
bench/chem/smarts_bench.cpp and bench/smarts.py.

Source: the first 5,000 NCI Open Database structures as shipped with RDKit
(rdkit/Data/NCI/first_5K.smi). Kept in file order: single-fragment molecules
of 150-500 Da made of H, C, N, O, F, P, S, Cl, Br, I, with formal charges of
at most 1, which RDKit reads. Each is written as RDKit's canonical SMILES,
aromatic atoms in lower case (bench/smarts.py and scripts/reference/smarts_reference.py
derive the Kekulé spelling from it).

Run: .reference-env/bin/python scripts/reference/smarts_bench_molecules.py > tests/data/smarts_bench_molecules.smi
(1.2 min on an 8-core machine at load average 40-100, beside three other scripts)
"""
import os
import sys

from rdkit import Chem, RDConfig, RDLogger
from rdkit.Chem import Descriptors

RDLogger.DisableLog("rdApp.*")

ALLOWED = {1, 6, 7, 8, 9, 15, 16, 17, 35, 53}
COUNT = 1000


def main():
    path = os.path.join(RDConfig.RDDataDir, "NCI", "first_5K.smi")
    kept = 0
    with open(path) as f:
        for line in f:
            fields = line.split()
            if not fields:
                continue
            mol = Chem.MolFromSmiles(fields[0])
            if mol is None or len(Chem.GetMolFrags(mol)) != 1:
                continue
            if not 150.0 <= Descriptors.MolWt(mol) <= 500.0:
                continue
            if any(a.GetAtomicNum() not in ALLOWED or abs(a.GetFormalCharge()) > 1 for a in mol.GetAtoms()):
                continue
            if any(a.GetChiralTag() != Chem.ChiralType.CHI_UNSPECIFIED for a in mol.GetAtoms()):
                Chem.RemoveStereochemistry(mol)
            sys.stdout.write(Chem.MolToSmiles(mol) + "\n")
            kept += 1
            if kept == COUNT:
                break


if __name__ == "__main__":
    main()
