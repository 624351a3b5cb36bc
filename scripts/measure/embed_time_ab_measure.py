#!/usr/bin/env python3
"""Per-molecule embedding time of two builds side by side, for a change that
must not slow bench/embed.py: the 200 molecules of tests/data/druglike_200.smi,
tessanor.embed(s, 42) on one thread, as bench/embed.py times them. The builds
run in turn, each in a fresh process, for --rounds rounds; per molecule the
best of its rounds is kept, so that a machine loaded by other work costs both
builds alike. Printed: median and total of those best times per build, and
their ratio (the second build over the first; bench/embed.py's ratios to
RDKit move by its inverse).

    python3 scripts/measure/embed_time_ab_measure.py BUILD_A/python BUILD_B/python [--rounds 9]
"""
import argparse
import json
import os
import pathlib
import statistics
import subprocess
import sys

SMILES_FILE = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "druglike_200.smi"

CHILD = """
import json, sys, time
import tessanor
out = []
for s in open(sys.argv[1]).read().split():
    t0 = time.perf_counter()
    tessanor.embed(s, 42)
    out.append((time.perf_counter() - t0) * 1e3)
print(json.dumps(out))
"""


def one_run(python_dir):
    env = dict(os.environ, PYTHONPATH=str(python_dir), OMP_NUM_THREADS="1", OPENBLAS_NUM_THREADS="1")
    done = subprocess.run([sys.executable, "-c", CHILD, str(SMILES_FILE)], env=env, check=True,
                          capture_output=True, text=True)
    return json.loads(done.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("first", help="python/ folder of the first build (the reference)")
    parser.add_argument("second", help="python/ folder of the second build")
    parser.add_argument("--rounds", type=int, default=9)
    args = parser.parse_args()
    runs = {args.first: [], args.second: []}
    for _ in range(args.rounds):
        for build in (args.first, args.second):
            runs[build].append(one_run(build))
    best = {b: [min(r[i] for r in rs) for i in range(len(rs[0]))] for b, rs in runs.items()}
    for b in (args.first, args.second):
        print(f"{b}: best of {args.rounds} per molecule: median {statistics.median(best[b]):.3f} ms, "
              f"total {sum(best[b]):.1f} ms")
    print(f"second/first: median {statistics.median(best[args.second]) / statistics.median(best[args.first]):.4f}, "
          f"total {sum(best[args.second]) / sum(best[args.first]):.4f}")


if __name__ == "__main__":
    main()
