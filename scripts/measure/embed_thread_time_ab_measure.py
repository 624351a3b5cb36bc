#!/usr/bin/env python3
"""Per-molecule thread CPU time of two builds' embedding, side by side: the
200 molecules of tests/data/druglike_200.smi, tessanor.embed(s, 42) on one
thread, one call per molecule and round, timed with time.thread_time (CPU
time of the calling thread, so time the process waits for a core is not
counted). In each round both builds run at once, one process each, and
the order in which they start alternates; per molecule the best of the
rounds is kept. Printed: the load average, median and total of those best
times per build, their ratios (second over first), the median of the
ratios molecule by molecule, and the total ratio by bins of 25 molecules
ordered by the first build's time.

    python3 scripts/measure/embed_thread_time_ab_measure.py BUILD_A/python BUILD_B/python [--rounds 15]
"""
import argparse
import json
import os
import pathlib
import statistics
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

SMILES_FILE = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "druglike_200.smi"

CHILD = """
import json, sys, time
import tessanor
texts = [line.split()[0] for line in open(sys.argv[1]) if line.strip()]
tessanor.embed("CCO", 42)
out = []
for s in texts:
    t0 = time.thread_time()
    tessanor.embed(s, 42)
    out.append(time.thread_time() - t0)
print(json.dumps(out))
"""


def one_run(python_dir):
    env = dict(os.environ, PYTHONPATH=str(python_dir), OMP_NUM_THREADS="1", OPENBLAS_NUM_THREADS="1")
    done = subprocess.run(["nice", sys.executable, "-c", CHILD, str(SMILES_FILE)], env=env, check=True,
                          capture_output=True, text=True)
    return json.loads(done.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("first", help="python/ folder of the first build (the reference)")
    parser.add_argument("second", help="python/ folder of the second build")
    parser.add_argument("--rounds", type=int, default=15)
    args = parser.parse_args()
    runs = {args.first: [], args.second: []}
    load_before = os.getloadavg()[0]
    for r in range(args.rounds):
        order = (args.first, args.second) if r % 2 == 0 else (args.second, args.first)
        with ThreadPoolExecutor(2) as pool:
            for build, times in zip(order, pool.map(one_run, order)):
                runs[build].append(times)
    load_after = os.getloadavg()[0]
    best = {b: [min(r[i] for r in rs) for i in range(len(rs[0]))] for b, rs in runs.items()}
    first, second = best[args.first], best[args.second]
    print(f"load average {load_before:.1f} to {load_after:.1f}, best of {args.rounds} rounds per molecule")
    for b in (args.first, args.second):
        print(f"{b}: median {statistics.median(best[b]) * 1e3:.3f} ms, total {sum(best[b]) * 1e3:.1f} ms")
    ratios = [s / f for f, s in zip(first, second)]
    print(f"second/first: median {statistics.median(second) / statistics.median(first):.4f}, "
          f"total {sum(second) / sum(first):.4f}, median of the ratios {statistics.median(ratios):.4f}")
    order = sorted(range(len(first)), key=lambda i: first[i])
    bins = [sum(second[i] for i in order[k:k + 25]) / sum(first[i] for i in order[k:k + 25])
            for k in range(0, len(order), 25)]
    print("by bins of 25, fastest first:", " ".join(f"{b:.3f}" for b in bins))


if __name__ == "__main__":
    main()
