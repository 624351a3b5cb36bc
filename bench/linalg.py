#!/usr/bin/env python3
"""The platform eigen-solver (bench/linalg_bench.cpp, values and vectors) beside
numpy.linalg.eigh on random symmetric matrices of order 100 to 1000, both on one
thread. Goal: within 1.2x of numpy's time."""
import os
import pathlib
import subprocess
import sys

# numpy's own BLAS on one thread, as ours runs; set before numpy loads it.
for var in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[var] = "1"
import numpy as np  # noqa: E402

from _timing import best_of  # noqa: E402

ORDERS = (100, 300, 600, 1000)
exe = pathlib.Path(os.environ.get("BUILD", "build")).resolve() / "linalg_bench"
if not exe.exists():
    print(f"{exe} not built (make bench builds it)")
    sys.exit(0)
ours = {}
for line in subprocess.run([str(exe), *map(str, ORDERS)], check=True, capture_output=True, text=True).stdout.split("\n"):
    if line.strip():
        n, ms = line.split()
        ours[int(n)] = float(ms)

rng = np.random.default_rng(12345)
worst = 0.0
for n in ORDERS:
    m = rng.uniform(-0.5, 0.5, (n, n))
    a = np.tril(m) + np.tril(m, -1).T
    theirs = best_of(lambda: np.linalg.eigh(a), repeat=15 if n <= 300 else 5) * 1e3
    ratio = ours[n] / theirs
    worst = max(worst, ratio)
    print(f"symmetric_eigen n={n:<5d} {ours[n]:9.2f} ms   numpy eigh {theirs:9.2f} ms   ours/numpy {ratio:5.2f}x")
print(f"slowest ratio {worst:.2f}x (goal <= 1.20x)")
