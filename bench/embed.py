#!/usr/bin/env python3
"""Conformer embedding on the 200-molecule drug-like set: per-molecule time on
one thread, and embed_batch on 1, 2, 4 and 8 threads. With RDKit importable,
ETKDGv3 (same seed, explicit hydrogens) on the same set, and the ratio.
Goals: at least as fast as RDKit per molecule on one thread; embed_batch at
8 threads with at least 75 % parallel efficiency (on a machine with 8 cores)."""
import os
import pathlib
import statistics
import time

import tessanor

SMILES = (pathlib.Path(__file__).resolve().parent.parent / "tests" / "data" / "druglike_200.smi").read_text().split()


def per_molecule(fn):
    times = []
    for s in SMILES:
        t0 = time.perf_counter()
        fn(s)
        times.append((time.perf_counter() - t0) * 1e3)
    return statistics.median(times), sum(times)


ours_med, ours_total = per_molecule(lambda s: tessanor.embed(s, 42))
print(f"tessanor embed (1 thread)   median {ours_med:7.2f} ms   total {ours_total:8.1f} ms")

try:
    from rdkit import Chem
    from rdkit.Chem import AllChem

    def rdkit_embed(s):
        m = Chem.AddHs(Chem.MolFromSmiles(s))
        p = AllChem.ETKDGv3()
        p.randomSeed = 42
        p.numThreads = 1
        AllChem.EmbedMolecule(m, p)

    rd_med, rd_total = per_molecule(rdkit_embed)
    print(f"RDKit ETKDGv3 (1 thread)    median {rd_med:7.2f} ms   total {rd_total:8.1f} ms")
    print(f"ratio RDKit/tessanor: median {rd_med / ours_med:.2f}x, total {rd_total / ours_total:.2f}x (goal >= 1)")
except ImportError:
    print("RDKit not importable: no comparison")

base = None
cores = os.cpu_count() or 1
for threads in (1, 2, 4, 8):
    t0 = time.perf_counter()
    tessanor.embed_batch(SMILES, 42, num_threads=threads)
    dt = time.perf_counter() - t0
    base = base or dt
    eff = base / (dt * min(threads, cores)) * 100
    print(f"embed_batch {threads} threads: {dt * 1e3:8.1f} ms   speed-up {base / dt:5.2f}   efficiency {eff:5.1f} %"
          + ("" if threads <= cores else f" (only {cores} cores)"))
