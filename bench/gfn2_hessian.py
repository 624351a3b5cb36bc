#!/usr/bin/env python3
"""GFN2-xTB Hessian of a 20-atom molecule (hexane): vibrational_analysis with
method "xtb" (central differences of analytic gradients, 1 + 6·N gradients on
the worker pool, plus 6·N dipole single points for the intensities) beside a
central-difference Hessian built from tblite's analytic GFN2-xTB gradients
(6·N gradients, h = 0.005 Å, one OpenMP thread, no intensities). Prints both
times and tblite's time over ours (the target is ≥ 1.5).

usage: PYTHONPATH=build/python .reference-env/bin/python bench/gfn2_hessian.py [threads]"""
import os
import sys

os.environ["OMP_NUM_THREADS"] = "1"
os.environ["OPENBLAS_NUM_THREADS"] = "1"
if len(sys.argv) > 1:
    os.environ["TESSANOR_NUM_THREADS"] = sys.argv[1]

import tessanor  # noqa: E402
from _timing import alkane, best_of as best  # noqa: E402

el, pos = alkane(6)
flat = [v for p in pos for v in p]
ours = best(lambda: tessanor.vibrational_analysis(el, flat, method="xtb"), repeat=1)
line = (f"hexane {len(el)} atoms, {os.environ.get('TESSANOR_NUM_THREADS', 'default')} pool threads: "
        f"vibrational_analysis(xtb) {ours:7.2f} s")
try:
    import numpy as np
    from tblite.interface import Calculator

    def tblite_hessian():
        x = np.array(flat)
        rows = []
        for k in range(len(x)):
            g = []
            for step in (0.005, -0.005):
                y = x.copy()
                y[k] += step
                calc = Calculator("GFN2-xTB", np.array(el), y.reshape(-1, 3) * 1.8897259886)
                calc.set("verbosity", 0)
                g.append(calc.singlepoint().get("gradient").reshape(-1))
            rows.append((g[0] - g[1]) / 0.01)
        return np.array(rows)

    theirs = best(tblite_hessian, repeat=1)
    line += f"   tblite gradient Hessian {theirs:7.2f} s   ratio {theirs / ours:5.2f}"
except ImportError:
    pass
print(line, flush=True)
