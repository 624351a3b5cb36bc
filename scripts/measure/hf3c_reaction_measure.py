#!/usr/bin/env python3
"""Reaction energies of three hydrogenations from hf3c_calculate, term by
term, beside experiment. Prints a table; writes nothing. Needs tessanor only:

    PYTHONPATH=build/python python3 scripts/measure/hf3c_reaction_measure.py

Geometries: the experimental equilibrium structures of
tests/python/test_hf3c.py (bond lengths in A and angles in degrees below).
Experiment: reaction enthalpies at 298 K from the gas-phase standard
enthalpies of formation (NIST-JANAF / CODATA: C2H4 +12.5, C2H6 -20.1,
CO -26.4, CH4 -17.9, H2O(g) -57.8, NH3 -11.0 kcal/mol); they hold the
zero-point and thermal terms an electronic energy lacks (a few kcal/mol),
so they say how far off a figure is, not to the last kcal/mol.
"""
import math

import tessanor

KCAL_PER_HARTREE = 627.509474


def bent(z_centre, d, angle_deg):
    t = math.radians(angle_deg) / 2
    return [z_centre, 1, 1], [0, 0, 0, d * math.sin(t), 0, d * math.cos(t), -d * math.sin(t), 0, d * math.cos(t)]


def methane(d):
    a = d / math.sqrt(3)
    return [6, 1, 1, 1, 1], [0, 0, 0, a, a, a, -a, -a, a, -a, a, -a, a, -a, -a]


def ethylene(cc, ch, hch_deg):
    t = math.radians(hch_deg) / 2
    x, y = ch * math.cos(t), ch * math.sin(t)
    return [6, 6, 1, 1, 1, 1], [-cc / 2, 0, 0, cc / 2, 0, 0, -cc / 2 - x, y, 0, -cc / 2 - x, -y, 0, cc / 2 + x, y, 0,
                                cc / 2 + x, -y, 0]


def ethane(cc, ch, hcc_deg):
    t = math.pi - math.radians(hcc_deg)
    xyz = [0, 0, -cc / 2, 0, 0, cc / 2]
    for sign, shift in ((-1, 0.0), (1, math.pi / 3)):
        for k in range(3):
            ph = 2 * math.pi * k / 3 + shift
            xyz += [ch * math.sin(t) * math.cos(ph), ch * math.sin(t) * math.sin(ph), sign * (cc / 2 + ch * math.cos(t))]
    return [6, 6, 1, 1, 1, 1, 1, 1], xyz


def pyramid(d, hxh_deg):
    hh = 2 * d * math.sin(math.radians(hxh_deg) / 2)
    rho = hh / math.sqrt(3)
    h = math.sqrt(d * d - rho * rho)
    xyz = [0.0, 0.0, 0.0]
    for k in range(3):
        phi = 2 * math.pi * k / 3
        xyz += [rho * math.cos(phi), rho * math.sin(phi), -h]
    return [7, 1, 1, 1], xyz


MOLECULES = {
    "H2": ([1, 1], [0, 0, 0, 0, 0, 0.7414]),
    "N2": ([7, 7], [0, 0, 0, 0, 0, 1.0977]),
    "NH3": pyramid(1.012, 106.7),
    "CO": ([6, 8], [0, 0, 0, 0, 0, 1.128]),
    "CH4": methane(1.087),
    "H2O": bent(8, 0.958, 104.5),
    "C2H4": ethylene(1.339, 1.086, 117.6),
    "C2H6": ethane(1.536, 1.091, 110.9),
}
REACTIONS = [
    ("C2H4 + H2 -> C2H6", {"C2H4": 1, "H2": 1}, {"C2H6": 1}, -32.6),
    ("CO + 3 H2 -> CH4 + H2O", {"CO": 1, "H2": 3}, {"CH4": 1, "H2O": 1}, -49.3),
    ("N2 + 3 H2 -> 2 NH3", {"N2": 1, "H2": 3}, {"NH3": 2}, -22.0),
]
TERMS = ("energy", "hf_energy", "d3_energy", "gcp_energy", "srb_energy")


def main():
    results = {k: tessanor.hf3c_calculate(*v, n_cis_states=0) for k, v in MOLECULES.items()}
    assert all(r.converged for r in results.values())
    print(f"{'reaction':24s} {'HF-3c':>7s} {'HF':>7s} {'D3':>6s} {'gCP':>6s} {'SRB':>6s} {'exp.':>6s}   kcal/mol")
    for name, lhs, rhs, experiment in REACTIONS:
        change = [KCAL_PER_HARTREE * (sum(c * getattr(results[k], t) for k, c in rhs.items())
                                      - sum(c * getattr(results[k], t) for k, c in lhs.items())) for t in TERMS]
        print(f"{name:24s} {change[0]:7.1f} {change[1]:7.1f} {change[2]:6.1f} {change[3]:6.1f} {change[4]:6.1f} "
              f"{experiment:6.1f}")


if __name__ == "__main__":
    main()
