#!/usr/bin/env python3
"""Conformer embedding on the 200-molecule drug-like set: per-molecule time on
one thread, and embed_batch on 1, 2, 4 and 8 threads. With RDKit importable,
ETKDGv3 (same seed, explicit hydrogens) on the same set, and the ratio.
Goals: at least as fast as RDKit per molecule on one thread; embed_batch at
8 threads with at least 75 % parallel efficiency (on a machine with 8 cores).

Then embed_batch on 500 drug-like molecules (the first 500 of
drug_like_smiles.txt) at 1 and 8 threads, goal efficiency >= 0.9. A machine
shared with other work makes wall-clock efficiency say more about the load
than about the code, so the block also prints the load average, the CPU time
of each run (equal CPU time means the threads did no extra work: no lock
waits or spinning), and the efficiency the schedule itself allows, from the
per-molecule times of the 1-thread run."""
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

DRUG_LIKE = (pathlib.Path(__file__).resolve().parent.parent / "tests" / "data" / "drug_like_smiles.txt").read_text().split()[:500]


def timed_batch(threads):
    wall, cpu = time.perf_counter(), time.process_time()
    out = tessanor.embed_batch(DRUG_LIKE, 42, num_threads=threads)
    return out, time.perf_counter() - wall, time.process_time() - cpu


def schedule_bound(times_ms, threads, wave=256):
    # Greedy assignment in index order, in the pool's waves of 256 chunks.
    import heapq
    span = 0.0
    for first in range(0, len(times_ms), wave):
        free = [0.0] * threads
        for t in times_ms[first:first + wave]:
            heapq.heappush(free, heapq.heappop(free) + t)
        span += max(free)
    return sum(times_ms) / (threads * span)


load = os.getloadavg()[0]
one, wall1, cpu1 = timed_batch(1)
eight, wall8, cpu8 = timed_batch(8)
same = all(a.coords == b.coords and a.error == b.error for a, b in zip(one, eight))
print(f"embed_batch 500 drug-like, load average {load:.1f} on {cores} cores: 1 thread {wall1 * 1e3:8.1f} ms, "
      f"8 threads {wall8 * 1e3:8.1f} ms, efficiency {wall1 / (8 * wall8):.2f} (goal >= 0.9), "
      f"results {'identical' if same else 'DIFFER'}")
print(f"    CPU time 1 thread {cpu1 * 1e3:8.1f} ms, 8 threads {cpu8 * 1e3:8.1f} ms (ratio {cpu8 / cpu1:.2f}); "
      f"schedule allows {schedule_bound([r.time_ms for r in one], 8):.3f}")
