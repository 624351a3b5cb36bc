#!/usr/bin/env python3
"""The platform eigen-solver (bench/base/linalg_bench.cpp, values and vectors) beside
numpy.linalg.eigh on random symmetric matrices of order 100 to 1000, both on one
thread, in thread CPU time (steadier than the wall clock on a shared machine).
Goal: within 1.2x of numpy's time."""
import os
import pathlib
import subprocess
import sys

# numpy's own BLAS on one thread, as ours runs; set before numpy loads it.
for var in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[var] = "1"
import numpy as np  # noqa: E402

import time  # noqa: E402


def best_cpu_ms(fn, repeat):
    best = float("inf")
    for _ in range(repeat):
        t0 = time.thread_time()
        fn()
        best = min(best, time.thread_time() - t0)
    return best * 1e3

ORDERS = (100, 300, 600, 1000)
exe = pathlib.Path(os.environ.get("BUILD", "build")).resolve() / "linalg_bench"
if not exe.exists():
    print(f"{exe} not built (make bench builds it)")
    sys.exit(0)
ROUNDS = 3  # ours and numpy alternate, so that load on a shared machine hits both alike


def run_ours():
    out = subprocess.run([str(exe), *map(str, ORDERS)], check=True, capture_output=True, text=True).stdout
    return {int(n): float(ms) for n, ms in (line.split() for line in out.split("\n") if line.strip())}


rng = np.random.default_rng(12345)
matrices = {}
for n in ORDERS:
    m = rng.uniform(-0.5, 0.5, (n, n))
    matrices[n] = np.tril(m) + np.tril(m, -1).T
ours = {n: float("inf") for n in ORDERS}
theirs = dict(ours)
for _ in range(ROUNDS):
    for n, ms in run_ours().items():
        ours[n] = min(ours[n], ms)
    for n in ORDERS:
        a = matrices[n]
        theirs[n] = min(theirs[n], best_cpu_ms(lambda: np.linalg.eigh(a), repeat=15 if n <= 300 else 5))
worst = 0.0
for n in ORDERS:
    ratio = ours[n] / theirs[n]
    worst = max(worst, ratio)
    print(f"symmetric_eigen n={n:<5d} {ours[n]:9.2f} ms   numpy eigh {theirs[n]:9.2f} ms   ours/numpy {ratio:5.2f}x")
print(f"slowest ratio {worst:.2f}x (goal <= 1.20x)")
