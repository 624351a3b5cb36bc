#!/usr/bin/env python3
"""`parse` time of two builds side by side on molecules whose lowercase text
leaves the reader's quick path, and on the whole hold-out set they come from.

The sets: scripts/measure/reader_full_path_set.smi (its header says how its
molecules were chosen) and, when RDKit is importable, every molecule of bench/embed_holdout.py
(RDKit's canonical lowercase SMILES of the hold-out sources no test reads).
Each build runs in its own process, one thread; the processes take turns,
a pass over a whole set at a time, for --rounds rounds, so a change of load
touches both alike. Timed: the calling thread's CPU time of one pass of
`tessanor.parse` over the set (a turn reads the full-path set 20 times and
counts the mean). Printed per set: each build's best and median
pass, and the second build's over the first's.

Run: .reference-env/bin/python scripts/measure/reader_full_path_time_measure.py OLD/python NEW/python [--rounds 9]
[--cpu N] (about 10 s a round on an idle machine). On a loaded machine each
process may sit on a busier core than the other for the whole run, which
skews even the best pass; --cpu N runs both on core N, where they share what
the core's other threads leave."""
import argparse
import os
import pathlib
import statistics
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
# Passes per turn: the small set is read 20 times over, so a turn lasts about
# as long as one pass over the hold-out set.
PASSES = {"full-path": 20, "hold-out": 1}
BENCH = HERE.parents[1] / "bench"

CHILD = """
import os, sys, time
if len(sys.argv) > 2:
    os.sched_setaffinity(0, {int(sys.argv[2])})
sys.path.insert(0, sys.argv[1])
import tessanor
sets = {}
for line in sys.stdin:
    name, passes, path = line.rstrip("\\n").split(" ", 2)
    if name not in sets:
        sets[name] = [s for s in open(path).read().split("\\n") if s and not s.startswith("#")]
    t0 = time.thread_time()
    for _ in range(int(passes)):
        for s in sets[name]:
            tessanor.parse(s)
    print((time.thread_time() - t0) / int(passes), flush=True)
"""


def full_path_set():
    return [line.split()[0] for line in (HERE / "reader_full_path_set.smi").read_text().splitlines()
            if line and not line.startswith("#")]


def holdout_set(python_dir):
    try:
        sys.path[:0] = [str(BENCH), python_dir]  # the hold-out module imports tessanor
        import embed_holdout
    except ImportError:
        return None
    return [smiles for _, smiles in embed_holdout.molecules()]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("first")
    parser.add_argument("second")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--cpu", type=int, default=None, help="run both builds on this core")
    parser.add_argument("--out", default=None, help="folder for the set files (default: a temporary one)")
    args = parser.parse_args()
    import tempfile
    folder = pathlib.Path(args.out or tempfile.mkdtemp())
    sets = {"full-path": full_path_set()}
    whole = holdout_set(args.first)
    if whole is not None:
        sets["hold-out"] = whole
    paths = {}
    for name, smiles in sets.items():
        paths[name] = folder / f"{name}.smi"
        paths[name].write_text("\n".join(smiles) + "\n")
    env = dict(os.environ, OMP_NUM_THREADS="1", OPENBLAS_NUM_THREADS="1")
    pin = [] if args.cpu is None else [str(args.cpu)]
    children = [subprocess.Popen([sys.executable, "-c", CHILD, d, *pin], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 text=True, env=env) for d in (args.first, args.second)]
    times = {(name, k): [] for name in sets for k in range(2)}
    for r in range(args.rounds):
        for name in sets:
            # Alternate which build goes first, so neither always follows the other.
            for k in ((0, 1) if r % 2 == 0 else (1, 0)):
                children[k].stdin.write(f"{name} {PASSES[name]} {paths[name]}\n")
                children[k].stdin.flush()
                times[(name, k)].append(float(children[k].stdout.readline()))
    for child in children:
        child.stdin.close()
        child.wait()
    print(f"thread CPU time of one pass of tessanor.parse, {args.rounds} rounds, builds taking turns")
    for name, smiles in sets.items():
        a, b = times[(name, 0)], times[(name, 1)]
        print(f"{name} ({len(smiles)} molecules): first best {min(a) * 1e3:.1f} ms median "
              f"{statistics.median(a) * 1e3:.1f} ms; second best {min(b) * 1e3:.1f} ms median "
              f"{statistics.median(b) * 1e3:.1f} ms; second/first best {min(b) / min(a):.3f} "
              f"median {statistics.median(b) / statistics.median(a):.3f}")


if __name__ == "__main__":
    main()
