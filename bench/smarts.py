#!/usr/bin/env python3
"""SMARTS matching throughput (bench/chem/smarts_bench.cpp): 50 functional-group
patterns over 1,000 drug-like molecules, every embedding. Where RDKit is
importable, GetSubstructMatches(uniquify=False) runs on the same input, with
explicit hydrogens as in our graphs, and the time ratio and both match totals
are printed. Then every match set (pattern, molecule) is compared with
RDKit's on two spellings of the molecules: as written (aromatic rings in lower
case) and in RDKit's Kekulé form (Chem.Kekulize with the aromatic flags
cleared, Chem.MolToSmiles(kekuleSmiles=True)), each side reading that text
itself; the pairs whose sets differ are counted and the first few listed."""
import os
import pathlib
import re
import subprocess
import sys
import tempfile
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


def kekule(smiles):
    mol = Chem.MolFromSmiles(smiles)
    Chem.Kekulize(mol, clearAromaticFlags=True)
    return Chem.MolToSmiles(mol, kekuleSmiles=True)


def our_sets(spelled):
    with tempfile.NamedTemporaryFile("w", suffix=".smi") as f:
        f.write("\n".join(spelled) + "\n")
        f.flush()
        listing = subprocess.run([str(exe), "--matches", f.name, str(data / "smarts_bench_patterns.txt")],
                                 capture_output=True, text=True, check=True).stdout
    sets = {}
    for line in listing.splitlines():
        p, m, *found = line.split(" ")
        sets[(int(p), int(m))] = {tuple(int(i) for i in x.split(",")) for x in found}
    return sets


for spelling, spelled in (("as written", smiles), ("kekule", [kekule(s) for s in smiles])):
    ours = our_sets(spelled)
    rd_mols = [Chem.AddHs(Chem.MolFromSmiles(s)) for s in spelled]
    differ = []
    for p, patt in enumerate(patts):
        for m, mol in enumerate(rd_mols):
            want = set(mol.GetSubstructMatches(patt, uniquify=False, maxMatches=1000000))
            if ours[(p, m)] != want:
                differ.append((patterns[p], spelled[m], len(ours[(p, m)]), len(want)))
    print(f"match sets, {spelling}: {len(ours) - len(differ)} of {len(ours)} pattern-molecule pairs equal RDKit's")
    for pattern, smi, n_ours, n_rdkit in differ[:5]:
        print(f"  {pattern} on {smi}: ours {n_ours}, rdkit {n_rdkit}")
