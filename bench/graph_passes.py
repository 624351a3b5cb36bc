#!/usr/bin/env python3
"""The graph passes on "C" * n chains of 1000 to 300 000 carbons (hydrogens
added by the reader), one line per pass and length (goal: linear in the bond
count, a 300 000-carbon chain within seconds). embed and search_conformers
refuse chains above their 1000-atom limit at once; the line shows that
refusal's time."""
import sys
import time

import tessanor


def embed(s):
    if tessanor.embed(s).error is None:
        sys.exit("embed accepted a chain above its limit")


def search_conformers(s):
    try:
        tessanor.search_conformers(s)
    except RuntimeError:
        return
    sys.exit("search_conformers accepted a chain above its limit")


passes = {
    "sssr": tessanor.sssr,
    "nmr_couplings": tessanor.nmr_couplings,
    "nmr_spectrum": tessanor.nmr_spectrum,
    "ml_descriptors": tessanor.ml_descriptors,
    "embed": embed,
    "search_conformers": search_conformers,
}
for name, fn in passes.items():
    for n in (1000, 2000, 4000, 100_000, 300_000):
        s = "C" * n
        t0 = time.perf_counter()
        fn(s)
        print(f"{name:18s} C*{n:<7d} {time.perf_counter() - t0:8.3f} s", flush=True)
