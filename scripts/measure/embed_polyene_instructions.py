#!/usr/bin/env python3
"""Instructions per seed of tessanor's embedding on the polyene chains of
bench/embed_polyenes.py (all-E, all-Z and alternating), counted by callgrind:
a count that the other processes on a shared machine do not disturb, where a
time per seed of a tenth of a second does.

Each chain runs in one interpreter under valgrind, its seeds one after the
other; only the calls of the conformer driver (SMILES reading and the Python
layer left out) are counted, one callgrind dump per seed, after a first call
on ethane that builds the torsion library. Printed per chain:
the median and the range over the seeds, in millions of instructions; then
the slope of log(median) against log(atoms) between each pair of adjacent
lengths, and the least-squares slope over all of them, per kind.

    .reference-env/bin/python scripts/measure/embed_polyene_instructions.py build/python \\
        [--kinds EZA] [--marks 35 40 45 50] [--seeds 10] [--processes 3]
    (15 min with the defaults on an 8-core machine at load average 95-107)

The interpreter under valgrind is the one the running interpreter resolves
to (the reference environment's python is a link to the plain CPython 3.11),
outside its environment: it imports only tessanor.
"""
import argparse
import concurrent.futures
import os
import re
import statistics
import subprocess
import sys
import tempfile

# callgrind's --dump-after took the name from its start, --toggle-collect
# only with a leading wildcard.
DRIVER = "tessanor::geometry::conformer::generate_3d_conformer*"
CHILD = """
import sys
import tessanor
tessanor.embed("CC", 1)  # builds the torsion library, once per process: not counted
smiles = sys.argv[1]
for seed in range(1, int(sys.argv[2]) + 1):
    if not tessanor.embed(smiles, seed).is_ok():
        print(f"seed {seed} failed", file=sys.stderr)
"""


def counts(module_dir, smiles, seeds):
    """Instructions of each seed's call of the driver, in seed order."""
    with tempfile.TemporaryDirectory() as out:
        env = dict(os.environ, PYTHONPATH=module_dir, OMP_NUM_THREADS="1")
        run = subprocess.run(
            ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}/cg.out",
             "--collect-atstart=no", f"--toggle-collect=*{DRIVER}", f"--dump-after={DRIVER}",
             os.path.realpath(sys.executable), "-c", CHILD, smiles, str(seeds)],
            env=env, capture_output=True, text=True)
        if run.returncode != 0 or re.search(r"^seed \d+ failed", run.stderr, re.M):
            raise RuntimeError(run.stderr[-2000:])
        dumps = []
        for name in os.listdir(out):
            match = re.fullmatch(r"cg\.out\.(\d+)", name)
            if not match:
                continue
            with open(os.path.join(out, name)) as f:
                text = f.read()
            total = re.search(r"^totals:\s+(\d+)", text, re.M) or re.search(r"^summary:\s+(\d+)", text, re.M)
            dumps.append((int(match.group(1)), int(total.group(1))))
        dumps.sort()
        found = [c for _, c in dumps if c > 0][1:]
        if len(found) != seeds:
            raise RuntimeError(f"{len(found)} counted calls for {seeds} seeds")
        return found


def atoms(marks):
    # Me-(CH=CH)n-Me: 2n + 2 carbons, 2n + 6 hydrogens.
    return 4 * marks + 8


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("module_dir", help="the directory holding the tessanor module (BUILD/python)")
    parser.add_argument("--kinds", default="EZA")
    parser.add_argument("--marks", type=int, nargs="+", default=[35, 40, 45, 50])
    parser.add_argument("--seeds", type=int, default=10)
    parser.add_argument("--processes", type=int, default=3)
    args = parser.parse_args()
    jobs = [(kind, marks) for kind in args.kinds for marks in args.marks]
    module_dir = os.path.abspath(args.module_dir)
    # The bench writes the chains (and imports tessanor: the one measured).
    sys.path[:0] = [module_dir, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench")]
    from embed_polyenes import chain, slope
    with concurrent.futures.ThreadPoolExecutor(args.processes) as pool:
        results = dict(zip(jobs, pool.map(lambda job: counts(module_dir, chain(job[1], job[0]), args.seeds), jobs)))
    print(f"{'chain':6s} {'atoms':>5s} {'median Minstr':>13s} {'min':>8s} {'max':>8s}  per seed")
    for kind, marks in jobs:
        c = [x / 1e6 for x in results[(kind, marks)]]
        print(f"{kind}{marks:<5d} {atoms(marks):5d} {statistics.median(c):13.1f} {min(c):8.1f} {max(c):8.1f}  "
              + " ".join(f"{x:.0f}" for x in c))
    for kind in args.kinds:
        points = [(atoms(m), statistics.median(results[(kind, m)])) for m in args.marks]
        adjacent = [slope(points[k:k + 2]) for k in range(len(points) - 1)]
        fit = slope(points) if len(points) > 2 else float("nan")
        print(f"{kind}: adjacent slopes " + " ".join(f"{s:.2f}" for s in adjacent) + f"; fit {fit:.2f}")


if __name__ == "__main__":
    main()
