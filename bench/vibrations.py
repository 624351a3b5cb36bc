#!/usr/bin/env python3
"""Vibrational analysis from Python. The Hessian stage is set against its
physical limit, the single-point count (1 + 18·N² energies) times the median
single-point time measured in the same run (the Hessian entries run on the
worker pool, so ratios below 1 are the parallel speedup). The mobile-block Hessian is set beside the full UFF analysis of the same ring
molecule and its energy-evaluation count times one UFF energy."""
import statistics
import time

import tessanor
from _timing import best_of as best

WATER = ([8, 1, 1], [0.0, 0.0, 0.1173, 0.0, 0.7572, -0.4692, 0.0, -0.7572, -0.4692])


def embedded(smiles):
    c = tessanor.embed(smiles, seed=42)
    return list(c.elements), list(c.coords)


def median_time(fn, n=15):
    times = []
    for _ in range(n):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return statistics.median(times)


def main():
    cases = [("water", WATER), ("ethylene", embedded("C=C")), ("propene+", embedded("CC=CC"))]
    for name, (el, xyz) in cases:
        one = median_time(lambda: tessanor.eht_calculate(el, xyz))
        n = 3 * len(el)
        limit = (1 + 2 * n * n) * one
        ours = best(lambda: tessanor.vibrational_analysis(el, xyz), repeat=1)
        print(f"vibrational_analysis eht {name:9s} {len(el):3d} atoms  {ours:8.3f} s  "
              f"single-point limit {limit:8.3f} s  ratio {ours / limit:5.2f}")
    el, xyz = WATER
    one = median_time(lambda: tessanor.pm3_calculate(el, xyz))
    ours = best(lambda: tessanor.vibrational_analysis(el, xyz, method="pm3"), repeat=1)
    print(f"vibrational_analysis pm3 water       3 atoms  {ours:8.3f} s  single-point limit {163 * one:8.3f} s")
    for smiles in ("CCCO", "CCCCCCO", "CCCCCCCCCCCCC"):
        el, xyz = embedded(smiles)
        ours = best(lambda: tessanor.vibrational_analysis(el, xyz, method="uff", smiles=smiles), repeat=1)
        print(f"vibrational_analysis uff {smiles:14s} {len(el):3d} atoms  {ours:8.3f} s")
    el, xyz = embedded("C1CCCCC1CCO")
    one = median_time(lambda: tessanor.uff_energy("C1CCCCC1CCO", xyz))
    t_mbh = best(lambda: tessanor.beta.mbh_frequencies(el, xyz, "C1CCCCC1CCO"), repeat=1)
    r = tessanor.beta.mbh_frequencies(el, xyz, "C1CCCCC1CCO")
    n = r.n_dof_reduced
    limit = (3 * n + 2 * n * (n - 1)) * one
    t_full = best(lambda: tessanor.vibrational_analysis(el, xyz, method="uff", smiles="C1CCCCC1CCO"), repeat=1)
    print(f"mbh_frequencies {len(el)} atoms  {t_mbh:8.3f} s  energy limit {limit:8.3f} s  ratio {t_mbh / limit:5.2f}  "
          f"full UFF analysis {t_full:8.3f} s")


if __name__ == "__main__":
    main()
