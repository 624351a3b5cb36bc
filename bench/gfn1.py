#!/usr/bin/env python3
"""GFN1: the library's GFN1-style model beside tblite's GFN1-xTB, one thread
each (TESSANOR_NUM_THREADS=1, OMP_NUM_THREADS=1, OPENBLAS_NUM_THREADS=1 are
set before either library loads), on alkane chains of 20–150 atoms. A
different model, the same size of work: minimal valence basis, self-
consistent charges. Also aspirin, caffeine and ibuprofen of the GFN1 test
data, where the simple model behind GFN1's start does not settle. Prints the
times and tblite's time over ours.

usage: PYTHONPATH=build/python .reference-env/bin/python bench/gfn1.py"""
import os

for var in ("TESSANOR_NUM_THREADS", "OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS"):
    os.environ[var] = "1"

import json  # noqa: E402
import pathlib  # noqa: E402

import tessanor  # noqa: E402
from _timing import alkane, best_of as best  # noqa: E402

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
    ours = best(lambda: tessanor.gfn1_calculate(el, flat))
    line = f"{name:<10s} {len(el):4d} atoms  gfn1_calculate {ours * 1e3:9.2f} ms"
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
