#!/usr/bin/env python3
"""Cost of the coordinate checks every (elements, coords) function makes before any work (goal: at most 1 % of
gfn2_calculate and of embed on small molecules). Two refused calls bracket them: one list with an extra
number stops at the length check, which comes first; one with its last coordinate NaN passes the length
check and scans every coordinate. Both convert the arguments and raise alike, so the difference of their
times is what the scan adds to a call that goes on to compute."""
import math

import tessanor
from _timing import best_per_call


def refused(f, elements, coords):
    try:
        f(elements, coords)
    except ValueError:
        return
    raise SystemExit(f"{f.__name__} accepted {coords}")


print("molecule  call              full call   length refusal   NaN-last refusal   checks   share (goal <= 1 %)")
for name, smiles in [("water", "O"), ("ethanol", "CCO")]:
    conf = tessanor.embed(smiles, seed=42)
    elements, coords = conf.elements, list(conf.coords)
    long, nan_last = coords + [0.0], coords[:-1] + [math.nan]
    for f, n in [(tessanor.gfn2_calculate, 20), (tessanor.eht_calculate, 200)]:
        (full, _), = best_per_call([lambda: f(elements, coords)], n)
        (first, _), (last, _) = best_per_call([lambda: refused(f, elements, long),
                                               lambda: refused(f, elements, nan_last)], 20000)
        checks = max(last - first, 0.0)
        print(f"{name:9s} {f.__name__:16s} {full * 1e6:9.1f} us {first * 1e9:11.0f} ns {last * 1e9:13.0f} ns"
              f" {checks * 1e9:9.0f} ns   {100 * checks / full:.3f} %")
    # embed takes a SMILES and a seed: no check was added to it; its time is shown for scale.
    (embed, _), = best_per_call([lambda: tessanor.embed(smiles, seed=42)], 20)
    print(f"{name:9s} {'embed':16s} {embed * 1e6:9.1f} us   (no coordinate check: 0 ns added)")
