#!/usr/bin/env python3
"""SMILES parsing and ECFP throughput on tests/data/drug_like_smiles.txt, one
thread: Python `parse` and `ecfp`, the C++ Molecule::from_smiles (from the
smiles_bench executable when it is built), and, when RDKit is importable, the
ratio against Chem.AddHs(Chem.MolFromSmiles(s)) and Morgan radius-2 bit
vectors on the same input, the latter also from molecules RDKit has already
read. Goals: C++ parse at least 3x faster than RDKit, `parse` at least 10x,
`ecfp` from SMILES at least 5x RDKit's Morgan radius 2 from a molecule."""
import os
import pathlib
import subprocess
import time

import tessanor

here = pathlib.Path(__file__).resolve().parent
smiles = (here.parent / "tests" / "data" / "drug_like_smiles.txt").read_text().split()


def best_us(fn, repeats=5):
    best = float("inf")
    for _ in range(repeats):
        t0 = time.perf_counter()
        for s in smiles:
            fn(s)
        best = min(best, (time.perf_counter() - t0) / len(smiles) * 1e6)
    return best


parse_us = best_us(tessanor.parse)
ecfp_us = best_us(tessanor.ecfp)
print(f"molecules {len(smiles)}")
print(f"tessanor.parse        {parse_us:8.2f} us/mol")
print(f"tessanor.ecfp (r=2)   {ecfp_us:8.2f} us/mol")

cpp = {}
exe = pathlib.Path(os.environ.get("BUILD", "build")).resolve() / "smiles_bench"
if exe.exists():
    for line in subprocess.run([str(exe)], capture_output=True, text=True, check=True).stdout.splitlines():
        key, _, value = line.partition(" ")
        if key.endswith("_ns_per_mol"):
            cpp[key] = float(value) / 1000.0
    print(f"C++ from_smiles       {cpp['from_smiles_ns_per_mol']:8.2f} us/mol")
    print(f"C++ ecfp (r=2)        {cpp['ecfp4_ns_per_mol']:8.2f} us/mol")
else:
    print("C++ smiles_bench not built (make bench); C++ ratios skipped")

try:
    from rdkit import Chem, RDLogger
    from rdkit.Chem import rdFingerprintGenerator
except ImportError:
    print("RDKit not importable; ratios skipped")
else:
    RDLogger.DisableLog("rdApp.*")
    rd_parse = best_us(lambda s: Chem.AddHs(Chem.MolFromSmiles(s)))
    gen = rdFingerprintGenerator.GetMorganGenerator(radius=2, fpSize=2048)
    rd_ecfp = best_us(lambda s: gen.GetFingerprint(Chem.AddHs(Chem.MolFromSmiles(s))))
    mols = {s: Chem.AddHs(Chem.MolFromSmiles(s)) for s in smiles}
    rd_morgan = best_us(lambda s: gen.GetFingerprint(mols[s]))
    print(f"RDKit MolFromSmiles+AddHs {rd_parse:8.2f} us/mol")
    print(f"RDKit Morgan r=2 from mol {rd_morgan:8.2f} us/mol")
    print(f"RDKit + Morgan r=2        {rd_ecfp:8.2f} us/mol")
    print(f"ratio RDKit / tessanor.parse       {rd_parse / parse_us:6.2f}x (goal >= 10x)")
    print(f"ratio RDKit / tessanor.ecfp        {rd_ecfp / ecfp_us:6.2f}x")
    print(f"ratio RDKit Morgan from mol / tessanor.ecfp from SMILES {rd_morgan / ecfp_us:6.2f}x (goal >= 5x)")
    if cpp:
        ratio = rd_parse / cpp["from_smiles_ns_per_mol"]
        print(f"ratio RDKit / C++ from_smiles      {ratio:6.2f}x (goal >= 3x)")
        print(f"ratio RDKit / C++ ecfp             {rd_ecfp / cpp['ecfp4_ns_per_mol']:6.2f}x")
