#!/usr/bin/env python3
"""GFN1-xTB: gfn1_calculate beside tblite's GFN1-xTB, one thread each
(TESSANOR_NUM_THREADS=1, OMP_NUM_THREADS=1, OPENBLAS_NUM_THREADS=1 are set
before either library loads), on alkane chains of 20–152 atoms and aspirin,
caffeine and ibuprofen of the GFN1 test data. tblite's single point always
computes its gradient, so the pair compared is ours with gradient=True
against it; our energy alone is printed beside. The ratio is tblite's time
over ours (above 1: we are faster), by wall-clock time and by the calling
thread's CPU time (both libraries compute on it here; the CPU time is less
disturbed by other load), and by CPU time against tblite converged as tightly
as our gradient's cycle (accuracy 0.01: 1e-8 Eh), with the load average,
which the times depend on.

usage: PYTHONPATH=build/python .reference-env/bin/python bench/gfn1.py"""
import os

for var in ("TESSANOR_NUM_THREADS", "OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS"):
    os.environ[var] = "1"

import json  # noqa: E402
import pathlib  # noqa: E402

import numpy as np  # noqa: E402
import tessanor  # noqa: E402
from _timing import alkane, best_of as best, best_per_call  # noqa: E402
from tblite.interface import Calculator  # noqa: E402

DATA = pathlib.Path(__file__).resolve().parents[1] / "tests" / "data" / "gfn1_tblite.json"
cases = []
for n in (6, 12, 25, 50):
    el, pos = alkane(n)
    cases.append((f"C{n}", el, pos))
for m in json.loads(DATA.read_text())["molecules"]:
    if m["name"] in ("aspirin", "caffeine", "ibuprofen"):
        c = m["coords"]
        cases.append((m["name"], m["elements"], [c[i:i + 3] for i in range(0, len(c), 3)]))

for name, el, pos in cases:
    flat = [v for p in pos for v in p]
    energy = best(lambda: tessanor.gfn1_calculate(el, flat))
    both = best(lambda: tessanor.gfn1_calculate(el, flat, gradient=True))

    def tblite_gfn1(accuracy=1.0):
        calc = Calculator("GFN1-xTB", np.array(el), np.array(pos) * 1.8897259886)
        calc.set("verbosity", 0)
        calc.set("accuracy", accuracy)
        calc.singlepoint()

    theirs = best(tblite_gfn1)
    (_, cpu_ours), (_, cpu_theirs), (_, cpu_tight) = best_per_call(
        [lambda: tessanor.gfn1_calculate(el, flat, gradient=True), tblite_gfn1, lambda: tblite_gfn1(0.01)],
        max(1, int(0.2 / theirs)), repeat=3)
    load = os.getloadavg()[0]
    print(f"{name:<10s} {len(el):4d} atoms  energy {energy * 1e3:9.2f} ms  energy+gradient {both * 1e3:9.2f} ms"
          f"   tblite GFN1-xTB {theirs * 1e3:9.2f} ms   ratio {theirs / both:5.2f}   CPU-time ratio"
          f" {cpu_theirs / cpu_ours:5.2f} (tblite at accuracy 0.01, our gradient's convergence:"
          f" {cpu_tight / cpu_ours:5.2f})   load {load:.1f}", flush=True)
