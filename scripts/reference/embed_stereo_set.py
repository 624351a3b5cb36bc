#!/usr/bin/env python3
"""Writes tests/data/embed_stereo_set.smi: fully marked stereoisomers for the
stereo measurement of the embedding (scripts/measure/embed_stereo_measure.py --set).
Needs RDKit only:

    .reference-env/bin/python scripts/reference/embed_stereo_set.py

Sources, first occurrence of each canonical SMILES kept:
- the drug-like molecules of the test data (tests/data/druglike_200.smi,
  drug_like_smiles.txt, smarts_bench_molecules.smi) written without any
  stereo mark;
- the azo compounds (N=N between two carbons) of the NCI set shipped with
  RDKit (Data/NCI/first_5K.smi, public domain), since N=N marks were the ones
  lost.
Kept: one fragment, 4 to 60 heavy atoms, at least one stereo element RDKit can
assign (FindPotentialStereo). Per molecule RDKit's EnumerateStereoisomers
(only the unassigned elements, unique, a fixed random choice): up to four
isomers when it has a stereo double bond, so that both E and Z come up, one
otherwise. Each isomer is written as RDKit's canonical isomeric SMILES, one a
line, E/Z marks on every stereo double bond and @/@@ on every centre.
"""
import pathlib

from rdkit import Chem, RDConfig, RDLogger
from rdkit.Chem.EnumerateStereoisomers import EnumerateStereoisomers, StereoEnumerationOptions

RDLogger.DisableLog("rdApp.*")
ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = ROOT / "tests" / "data"
TEST_DATA_SOURCES = ("druglike_200.smi", "drug_like_smiles.txt", "smarts_bench_molecules.smi")
AZO = Chem.MolFromSmarts("[#6]N=N[#6]")


def first_tokens(path):
    return [line.split()[0] for line in path.read_text().splitlines() if line.strip()]


def candidates():
    for name in TEST_DATA_SOURCES:
        yield from first_tokens(DATA / name)
    nci = pathlib.Path(RDConfig.RDDataDir) / "NCI" / "first_5K.smi"
    for smiles in first_tokens(nci):
        mol = Chem.MolFromSmiles(smiles)
        if mol is not None and mol.HasSubstructMatch(AZO):
            yield smiles


def isomers(mol, count):
    options = StereoEnumerationOptions(onlyUnassigned=True, unique=True, maxIsomers=count, rand=0xF00D)
    return [Chem.MolToSmiles(isomer) for isomer in EnumerateStereoisomers(mol, options=options)]


def main():
    seen, out = set(), []
    for smiles in candidates():
        if any(mark in smiles for mark in "@/\\"):
            continue
        mol = Chem.MolFromSmiles(smiles)
        if mol is None or len(Chem.GetMolFrags(mol)) != 1 or not 4 <= mol.GetNumHeavyAtoms() <= 60:
            continue
        canonical = Chem.MolToSmiles(mol)
        if canonical in seen:
            continue
        seen.add(canonical)
        stereo = list(Chem.FindPotentialStereo(mol))
        if not stereo:
            continue
        double = any(s.type == Chem.StereoType.Bond_Double for s in stereo)
        out += isomers(mol, 4 if double else 1)
    out = list(dict.fromkeys(out))
    (DATA / "embed_stereo_set.smi").write_text("\n".join(out) + "\n")
    n_double = sum(1 for s in out if "/" in s or "\\" in s)
    print(f"{len(out)} isomers, {n_double} with a marked double bond")


if __name__ == "__main__":
    main()
