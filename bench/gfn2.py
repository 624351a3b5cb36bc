#!/usr/bin/env python3
"""gfn2_calculate beside tblite's GFN2-xTB single point (OMP_NUM_THREADS=1 and
TESSANOR_NUM_THREADS=1 unless set; tblite also computes a gradient) on alkane
chains of about 10, 30, 60, 100 and 300 atoms, with the ratio; then ours with
gradient=True, its cost over our single point (goal: at most 1.5x from 30 to
300 atoms) and tblite's time over ours with gradient. The three calls take
turns, so a change of load meets them alike; the load average is printed on
each line. gfn2_bench (C++) splits our time into integrals, D4 set-up and the
charge cycle."""
import os

os.environ.setdefault("OMP_NUM_THREADS", "1")
os.environ.setdefault("TESSANOR_NUM_THREADS", "1")

import tessanor
from _timing import alkane, best_per_call


for n in (3, 10, 20, 33, 100):
    el, pos = alkane(n)
    flat = [v for p in pos for v in p]
    calls = [lambda: tessanor.gfn2_calculate(el, flat), lambda: tessanor.gfn2_calculate(el, flat, gradient=True)]
    try:
        import numpy as np
        from tblite.interface import Calculator

        calc = Calculator("GFN2-xTB", np.array(el), np.array(pos) * 1.8897259886)
        calc.set("verbosity", 0)
        calls.append(calc.singlepoint)
    except ImportError:
        pass
    times = [wall for wall, _ in best_per_call(calls, 1, repeat=3 if n >= 100 else 5)]
    ours, ours_grad = times[0], times[1]
    line = (f"C{n:<3d} {len(el):4d} atoms  gfn2_calculate {ours * 1e3:9.2f} ms   with gradient "
            f"{ours_grad * 1e3:9.2f} ms ({ours_grad / ours:4.2f}x)")
    if len(times) == 3:
        theirs = times[2]
        line += (f"   tblite GFN2-xTB {theirs * 1e3:9.2f} ms   tblite/ours {theirs / ours:6.2f}   "
                 f"tblite/ours with gradient {theirs / ours_grad:6.2f}")
    print(line + f"   load {os.getloadavg()[0]:.1f}", flush=True)

# gfn2_calculate on C100H202 (302 atoms) in fresh processes with 1 and 8 pool
# threads, the best of three calls each, without and with the gradient. Goal: at least 4x at 8 threads (on a
# machine with 8 free cores). The serial share is Amdahl's from the two times
# (it counts uneven blocks and waiting for the pool as serial too).
import subprocess
import sys

CHILD = """
import os, sys, time
sys.path.insert(0, {bench!r})
import tessanor
from _timing import alkane
el, pos = alkane(100)
flat = [v for p in pos for v in p]
tessanor.gfn2_calculate(el[:20], flat[:60])
best = None
for _ in range(3):
    c0, t0 = os.times(), time.perf_counter()
    r = tessanor.gfn2_calculate(el, flat, gradient={gradient})
    dt, c1 = time.perf_counter() - t0, os.times()
    if best is None or dt < best[0]:
        best = (dt, (c1.user - c0.user + c1.system - c0.system) / dt)
print(best[0], best[1], repr((r.total_energy, r.gradient)))
"""
bench_dir = os.path.dirname(os.path.abspath(__file__))
for gradient in (False, True):
    base = None
    results = set()
    label = "with gradient" if gradient else "single point"
    for threads in (1, 8):
        env = dict(os.environ, TESSANOR_NUM_THREADS=str(threads))  # BLAS stays at OMP_NUM_THREADS=1
        out = subprocess.run([sys.executable, "-c", CHILD.format(bench=bench_dir, gradient=gradient)], env=env,
                             capture_output=True, text=True, check=True).stdout.split(maxsplit=2)
        dt, cpu, result = float(out[0]), float(out[1]), out[2]
        results.add(result)
        base = base or dt
        print(f"C100H202 302 atoms, {label}, {threads} threads: {dt * 1e3:8.1f} ms   speed-up {base / dt:5.2f}   "
              f"CPU/wall {cpu:4.2f}   load {os.getloadavg()[0]:.1f}", flush=True)
    print(f"serial share (Amdahl, from the two times) {(dt / base - 1 / 8) / (1 - 1 / 8):5.3f}")
    print("results equal on 1 and 8 threads" if len(results) == 1 else "RESULTS DIFFER on 1 and 8 threads")
