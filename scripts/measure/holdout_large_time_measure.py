#!/usr/bin/env python3
"""Embedding time of the hold-out molecules of more than 100 atoms (hydrogens
included), two builds side by side: the molecules of bench/embed_holdout.py
(RDKit's shipped sets that no test reads), `tessanor.embed(smiles, seed)` on
one thread, the CPU time of the calling thread (time.thread_time), best of
--repeats per molecule. Each build runs in its own process. Needs RDKit (to
read the hold-out sets):

    .reference-env/bin/python scripts/measure/holdout_large_time_measure.py BUILD_A/python BUILD_B/python [--seed 1] [--repeats 3]
    (3.3 min with the defaults on an 8-core machine at load average 50-57)

Printed per build: the molecules, how many embedded, the total and median
time; then the ratio of the second build's median to the first's, and how
many molecules took more than 1.2 and 2 times as long, or less than 0.8
times, in the second, with the slowest of those ratios.
"""
import argparse
import json
import os
import pathlib
import statistics
import subprocess
import sys

BENCH = pathlib.Path(__file__).resolve().parents[2] / "bench"

CHILD = """
import json, sys, time
sys.path.insert(0, sys.argv[1])
import embed_holdout
import tessanor
from rdkit import Chem
seed, repeats = int(sys.argv[2]), int(sys.argv[3])
out = {}
for _, smiles in embed_holdout.molecules():
    if Chem.AddHs(Chem.MolFromSmiles(smiles)).GetNumAtoms() <= 100:
        continue
    best, ok = float("inf"), False
    for _ in range(repeats):
        t0 = time.thread_time()
        r = tessanor.embed(smiles, seed)
        best = min(best, time.thread_time() - t0)
        ok = r.is_ok()
    out[smiles] = (best, ok, len(r.elements))
print(json.dumps(out))
"""


def run(python_dir, seed, repeats):
    env = dict(os.environ, PYTHONPATH=str(python_dir), OMP_NUM_THREADS="1", OPENBLAS_NUM_THREADS="1")
    done = subprocess.run([sys.executable, "-c", CHILD, str(BENCH), str(seed), str(repeats)], env=env,
                          check=True, capture_output=True, text=True)
    return json.loads(done.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("first")
    parser.add_argument("second")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()
    results = [run(b, args.seed, args.repeats) for b in (args.first, args.second)]
    for build, r in zip((args.first, args.second), results):
        times = [v[0] for v in r.values()]
        print(f"{build}: {len(r)} molecules, {sum(v[1] for v in r.values())} embedded, "
              f"total {sum(times):.1f} s, median {statistics.median(times):.3f} s")
    a, b = results
    ratios = sorted((b[s][0] / a[s][0], s) for s in a)
    print(f"second/first: median of medians {statistics.median(v[0] for v in b.values()) / statistics.median(v[0] for v in a.values()):.3f}; "
          f"slower > 1.2x: {sum(x > 1.2 for x, _ in ratios)}, > 2x: {sum(x > 2 for x, _ in ratios)}, "
          f"faster < 0.8x: {sum(x < 0.8 for x, _ in ratios)}")
    for ratio, smiles in ratios[-5:]:
        print(f"  {ratio:5.2f}  {a[smiles][0]:.3f} s -> {b[smiles][0]:.3f} s  {a[smiles][2]} atoms  {smiles[:70]}")


if __name__ == "__main__":
    main()
