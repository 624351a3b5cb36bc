#!/usr/bin/env python3
"""SMARTS matching throughput (bench/chem/smarts_bench.cpp): 50 functional-group
patterns over 1,000 drug-like molecules, every embedding. Where RDKit is
importable, GetSubstructMatches(uniquify=False) runs on the same input, with
explicit hydrogens as in our graphs, and the time ratio and both match totals
are printed. The totals differ only where the SMILES writes '-' between two
aromatic atoms (biaryls): our reader makes that bond aromatic, RDKit single."""
import os
import pathlib
import re
import subprocess
import sys
import time

here = pathlib.Path(__file__).resolve().parent
data = here.parent / "tests" / "data"
build = pathlib.Path(os.environ.get("BUILD", "build")).resolve()
exe = build / "smarts_bench"
if not exe.exists():
    print("smarts_bench not built (make bench)")
    sys.exit(0)

out = subprocess.run([str(exe)], capture_output=True, text=True, check=True).stdout.strip()
print(out)
ours_ms = float(re.search(r"([0-9.]+) ms per pass", out).group(1))
ours_total = int(re.search(r"(\d+) matches", out).group(1))

try:
    from rdkit import Chem
except ImportError:
    print("rdkit: not importable, no peer comparison")
    sys.exit(0)

smiles = [s for s in (data / "smarts_bench_molecules.smi").read_text().split("\n") if s]
patterns = [s for s in (data / "smarts_bench_patterns.txt").read_text().split("\n") if s]
mols = [Chem.AddHs(Chem.MolFromSmiles(s)) for s in smiles]
patts = [Chem.MolFromSmarts(p) for p in patterns]


def rdkit_pass():
    total = 0
    for p in patts:
        for m in mols:
            total += len(m.GetSubstructMatches(p, uniquify=False, maxMatches=1000000))
    return total


rdkit_total = rdkit_pass()
reps, seconds = 0, 0.0
while seconds < 1.0:
    start = time.perf_counter()
    rdkit_pass()
    seconds += time.perf_counter() - start
    reps += 1
rdkit_ms = 1e3 * seconds / reps
print(f"rdkit: {rdkit_total} matches, {rdkit_ms:.2f} ms per pass")
print(f"ratio rdkit/ours: {rdkit_ms / ours_ms:.2f} (matches: ours {ours_total}, rdkit {rdkit_total})")
