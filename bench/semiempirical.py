#!/usr/bin/env python3
"""PM3 and GFN1 from Python on alkane chains of about 10, 30, 60 and 100
atoms. tblite's published GFN1-xTB is timed on the same geometries for scale
when it is importable (a different, complete method, so no ratio)."""

import tessanor
from _timing import alkane, best_of as best


for n in (3, 10, 20, 33):
    el, pos = alkane(n)
    flat = [v for p in pos for v in p]
    pm3 = best(lambda: tessanor.pm3_calculate(el, flat))
    gfn1 = best(lambda: tessanor.gfn1_calculate(el, flat))
    line = f"C{n:<3d} {len(el):4d} atoms  pm3_calculate {pm3 * 1e3:9.2f} ms  gfn1_calculate {gfn1 * 1e3:9.2f} ms"
    try:
        import numpy as np
        from tblite.interface import Calculator

        calc = Calculator("GFN1-xTB", np.array(el), np.array(pos) * 1.8897259886)
        calc.set("verbosity", 0)
        line += f"   tblite GFN1-xTB {best(calc.singlepoint) * 1e3:9.2f} ms"
    except ImportError:
        pass
    print(line, flush=True)
