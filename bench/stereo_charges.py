#!/usr/bin/env python3
"""Stereo perception and Gasteiger charges per molecule on
tests/data/drug_like_smiles.txt, one thread: `stereo_analysis` (graph only)
and `charges`; when RDKit is importable, the same molecules through
rdCIPLabeler.AssignCIPLabels and ComputeGasteigerCharges (each after
MolFromSmiles + AddHs), with the ratios."""
import pathlib
import time

import tessanor

here = pathlib.Path(__file__).resolve().parent
smiles = (here.parent / "tests" / "data" / "drug_like_smiles.txt").read_text().split()[:300]


def best_us(fn, repeats=3):
    best = float("inf")
    for _ in range(repeats):
        t0 = time.perf_counter()
        for s in smiles:
            fn(s)
        best = min(best, (time.perf_counter() - t0) / len(smiles) * 1e6)
    return best


def tolerant(fn):
    def run(s):
        try:
            fn(s)
        except RuntimeError:
            pass  # an element without Gasteiger parameters
    return run


stereo_us = best_us(tessanor.stereo_analysis)
charges_us = best_us(tolerant(tessanor.charges))
print(f"molecules {len(smiles)}")
print(f"tessanor.stereo_analysis  {stereo_us:8.2f} us/mol")
print(f"tessanor.charges          {charges_us:8.2f} us/mol")

try:
    from rdkit import Chem, RDLogger
    from rdkit.Chem import rdCIPLabeler, rdPartialCharges
except ImportError:
    print("RDKit not importable; ratios skipped")
else:
    RDLogger.DisableLog("rdApp.*")
    rd_cip = best_us(lambda s: rdCIPLabeler.AssignCIPLabels(Chem.AddHs(Chem.MolFromSmiles(s))))
    rd_charges = best_us(lambda s: rdPartialCharges.ComputeGasteigerCharges(Chem.AddHs(Chem.MolFromSmiles(s)), 6))
    print(f"RDKit CIP labeller        {rd_cip:8.2f} us/mol")
    print(f"RDKit Gasteiger           {rd_charges:8.2f} us/mol")
    print(f"ratio RDKit / tessanor.stereo_analysis {rd_cip / stereo_us:6.2f}x")
    print(f"ratio RDKit / tessanor.charges         {rd_charges / charges_us:6.2f}x")
