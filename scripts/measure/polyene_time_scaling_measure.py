#!/usr/bin/env python3
"""How the embedding time of long polyenes grows with their size, for one or
two builds side by side: the chains of bench/embed_polyenes.py (all-E, all-Z
and alternating, Me-(CH=CH)n-Me with every double bond marked) of 25 to 50
marks, seeds 1 to 10, `tessanor.embed` on one thread.

Each time is the CPU time of the calling thread (time.thread_time), which a
machine loaded by other work inflates far less than the wall clock that
bench/embed_polyenes.py reads; the builds run in turn, each round in a fresh
process per build. Printed per build and series: the median time per seed of
each length over all rounds, the exponent of a least-squares fit of
log(time) on log(atoms) over 25-50 marks and over the lengths where RDKit's
ETKDG v3 fails every seed (from 35 marks for all-E, 40 for all-Z, 45 for
alternating; bench/embed_polyenes.py shows which), and any seed that did
not embed. The goal is an exponent of at most 2 (time per seed growing no
faster than the atom count squared).

    python3 scripts/measure/polyene_time_scaling_measure.py BUILD_A/python [BUILD_B/python] [--rounds 3] [--seeds 10]
"""
import argparse
import json
import math
import os
import statistics
import subprocess
import sys

MARKS = (25, 30, 35, 40, 45, 50)
RDKIT_FAILS_FROM = {"E": 35, "Z": 40, "A": 45}

CHILD = """
import json, sys, time
import tessanor

def chain(marks, kind):
    signs = ["/"]
    for k in range(marks):
        same = kind == "E" or (kind == "A" and k % 2 == 0)
        signs.append(signs[-1] if same else ("\\\\" if signs[-1] == "/" else "/"))
    return "C" + "".join(signs[k] + "C=C" for k in range(marks)) + signs[marks] + "C"

out = []
for kind in "EZA":
    for marks in json.loads(sys.argv[1]):
        for seed in range(1, int(sys.argv[2]) + 1):
            t0 = time.thread_time()
            r = tessanor.embed(chain(marks, kind), seed)
            out.append((kind, marks, seed, len(r.elements), time.thread_time() - t0, r.is_ok()))
print(json.dumps(out))
"""


def one_round(python_dir, seeds):
    env = dict(os.environ, PYTHONPATH=str(python_dir), OMP_NUM_THREADS="1", OPENBLAS_NUM_THREADS="1")
    done = subprocess.run([sys.executable, "-c", CHILD, json.dumps(MARKS), str(seeds)], env=env, check=True,
                          capture_output=True, text=True)
    return json.loads(done.stdout)


def exponent(atoms, times):
    lx = [math.log(a) for a in atoms]
    ly = [math.log(t) for t in times]
    mx, my = statistics.mean(lx), statistics.mean(ly)
    return sum((a - mx) * (b - my) for a, b in zip(lx, ly)) / sum((a - mx) ** 2 for a in lx)


def report(python_dir, rows):
    times, atoms, failed = {}, {}, []
    for kind, marks, seed, n, t, ok in rows:
        times.setdefault((kind, marks), []).append(t)
        atoms[kind, marks] = n
        if not ok:
            failed.append(f"{kind}{marks} seed {seed}")
    print(f"{python_dir}: {len(rows)} embeddings, {len(failed)} failed {' '.join(failed)}")
    for kind in "EZA":
        medians = [statistics.median(times[kind, m]) for m in MARKS]
        n = [atoms[kind, m] for m in MARKS]
        tail = [k for k, m in enumerate(MARKS) if m >= RDKIT_FAILS_FROM[kind]]
        print(f"  {kind}  atoms {n[0]}-{n[-1]}  median s: {' '.join(f'{t:.3f}' for t in medians)}  "
              f"exponent 25-50: {exponent(n, medians):.2f}, {MARKS[tail[0]]}-50: "
              f"{exponent([n[k] for k in tail], [medians[k] for k in tail]):.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("builds", nargs="+", help="folders holding the tessanor module")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seeds", type=int, default=10)
    args = parser.parse_args()
    rows = {b: [] for b in args.builds}
    for _ in range(args.rounds):
        for build in args.builds:
            rows[build] += one_round(build, args.seeds)
    for build in args.builds:
        report(build, rows[build])


if __name__ == "__main__":
    main()
