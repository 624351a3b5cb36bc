#!/usr/bin/env python3
"""gfn2_calculate beside tblite's GFN2-xTB single point (OMP_NUM_THREADS=1;
tblite also computes a gradient) on alkane chains of about 10, 30, 60 and 100
atoms, with the ratio. gfn2_bench (C++) splits our time into integrals, D4
set-up and the charge cycle."""
import os

os.environ.setdefault("OMP_NUM_THREADS", "1")

import tessanor
from _timing import alkane, best_of as best


for n in (3, 10, 20, 33):
    el, pos = alkane(n)
    flat = [v for p in pos for v in p]
    ours = best(lambda: tessanor.gfn2_calculate(el, flat))
    line = f"C{n:<3d} {len(el):4d} atoms  gfn2_calculate {ours * 1e3:9.2f} ms"
    try:
        import numpy as np
        from tblite.interface import Calculator

        calc = Calculator("GFN2-xTB", np.array(el), np.array(pos) * 1.8897259886)
        calc.set("verbosity", 0)
        theirs = best(calc.singlepoint)
        line += f"   tblite GFN2-xTB {theirs * 1e3:9.2f} ms   tblite/ours {theirs / ours:6.2f}"
    except ImportError:
        pass
    print(line, flush=True)
