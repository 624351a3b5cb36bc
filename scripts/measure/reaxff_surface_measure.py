#!/usr/bin/env python3
"""The reduced ReaxFF surface of tessanor.alpha at and away from real
geometries: the energy terms of water and H2 at their experimental
geometries, the bond term of H2 at 0.2 A, and where water (both O-H bonds
stretched together, H-O-H 104.5 degrees), methane (all C-H bonds, tetrahedral)
and H2 have their lowest energy on a 0.01 A scan. Prints a few lines;
writes nothing. Needs tessanor only:

    PYTHONPATH=build/python python3 scripts/measure/reaxff_surface_measure.py
"""
import math

from tessanor import alpha


def water(d, angle=104.5):
    t = math.radians(angle) / 2
    return [8, 1, 1], [0, 0, 0, d * math.sin(t), 0, d * math.cos(t), -d * math.sin(t), 0, d * math.cos(t)]


def methane(d):
    a = d / math.sqrt(3)
    return [6, 1, 1, 1, 1], [0, 0, 0, a, a, a, -a, -a, a, -a, a, -a, a, -a, -a]


def hydrogen(d):
    return [1, 1], [0, 0, 0, 0, 0, d]


def main():
    for name, (elements, coords) in (("water, O-H 0.96 A", water(0.96)), ("H2, 0.74 A", hydrogen(0.74)),
                                     ("methane, C-H 1.09 A", methane(1.09))):
        r = alpha.reaxff_energy(elements, coords)
        print(f"{name:20s} total {r.total:+10.0f}  van der Waals {r.van_der_waals:+10.0f}  bonded {r.bonded:+6.0f}  "
              f"Coulomb {r.coulomb:+6.0f} kcal/mol")
    print(f"H2 bond term at 0.2 A: {alpha.reaxff_energy(*hydrogen(0.2)).bonded:+.0f} kcal/mol")
    for name, build, start in (("water", water, 0.80), ("methane", methane, 0.90), ("H2", hydrogen, 0.50)):
        steps = [start + 0.01 * k for k in range(round((4.0 - start) / 0.01) + 1)]
        scan = [(alpha.reaxff_energy(*build(d)).total, d) for d in steps]
        low = min(scan)
        print(f"{name:8s} lowest at {low[1]:.2f} A ({low[0]:+.0f} kcal/mol); at 3.0 A "
              f"{alpha.reaxff_energy(*build(3.0)).total:+.0f} kcal/mol")


if __name__ == "__main__":
    main()
