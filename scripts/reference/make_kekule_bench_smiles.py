#!/usr/bin/env python3
"""Writes tests/data/drug_like_smiles_kekule.txt: the molecules of
tests/data/drug_like_smiles.txt, line for line, in Kekulé form, so that
bench/smiles.py and bench/chem/smiles_bench.cpp time the reader on both
spellings of the same molecules.

Each line is read by RDKit (Chem.MolFromSmiles), kekulized with its aromatic
flags cleared (Chem.Kekulize(mol, clearAromaticFlags=True)) and written with
Chem.MolToSmiles(mol, kekuleSmiles=True): every ring in upper case with
alternating single and double bonds, as public databases write them.

Run: .reference-env/bin/python scripts/reference/make_kekule_bench_smiles.py
"""
import pathlib

from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")
DATA = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data"


def kekule(smiles):
    mol = Chem.MolFromSmiles(smiles)
    Chem.Kekulize(mol, clearAromaticFlags=True)
    return Chem.MolToSmiles(mol, kekuleSmiles=True)


def main():
    lines = [s for s in (DATA / "drug_like_smiles.txt").read_text().split("\n") if s]
    out = [kekule(s) for s in lines]
    (DATA / "drug_like_smiles_kekule.txt").write_text("\n".join(out) + "\n")
    print(len(out), "molecules")


if __name__ == "__main__":
    main()
