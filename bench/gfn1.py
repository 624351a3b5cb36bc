#!/usr/bin/env python3
"""GFN1: the library's GFN1-style model beside tblite's GFN1-xTB, one thread
each (TESSANOR_NUM_THREADS=1, OMP_NUM_THREADS=1, OPENBLAS_NUM_THREADS=1 are
set before either library loads), on alkane chains of 20–150 atoms. A
different model, the same size of work: minimal valence basis, self-
consistent charges. Prints the times and tblite's time over ours.

usage: PYTHONPATH=build/python python3 bench/gfn1.py"""
import os

for var in ("TESSANOR_NUM_THREADS", "OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS"):
    os.environ[var] = "1"

import tessanor  # noqa: E402
from _timing import alkane, best_of as best  # noqa: E402

for n in (6, 12, 25, 50):
    el, pos = alkane(n)
    flat = [v for p in pos for v in p]
    ours = best(lambda: tessanor.gfn1_calculate(el, flat))
    line = f"C{n:<3d} {len(el):4d} atoms  gfn1_calculate {ours * 1e3:9.2f} ms"
    try:
        import numpy as np
        from tblite.interface import Calculator

        def tblite_gfn1():
            calc = Calculator("GFN1-xTB", np.array(el), np.array(pos) * 1.8897259886)
            calc.set("verbosity", 0)
            calc.singlepoint()

        theirs = best(tblite_gfn1)
        line += f"   tblite GFN1-xTB {theirs * 1e3:9.2f} ms   ratio {theirs / ours:5.2f}"
    except ImportError:
        pass
    print(line, flush=True)
