#!/usr/bin/env python3
"""Call overhead of the fast-call path: a potentials function against the
builtin math.atan2 (goal: at most 1.5x the builtin's time)."""
import math
import timeit

from tessanor import potentials

N = 2_000_000


def best(stmt, globs):
    return min(timeit.repeat(stmt, globals=globs, number=N, repeat=5)) / N * 1e9


builtin = best("f(0.5, 0.25)", {"f": math.atan2})
ours = best("f(0.5, 0.25)", {"f": potentials.muller_brown_2d})
ours1 = best("f(0.5)", {"f": potentials.double_well_1d})
ours_kw = best("f(x=0.5, y=0.25)", {"f": potentials.muller_brown_2d})
print(f"math.atan2(0.5, 0.25)          {builtin:7.1f} ns/call")
print(f"muller_brown_2d(0.5, 0.25)     {ours:7.1f} ns/call   ratio {ours / builtin:.2f}x (goal <= 1.5x; four exp)")
print(f"double_well_1d(0.5)            {ours1:7.1f} ns/call   ratio {ours1 / builtin:.2f}x (goal <= 1.5x)")
print(f"muller_brown_2d(x=.., y=..)    {ours_kw:7.1f} ns/call   (keywords)")
