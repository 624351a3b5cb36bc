#!/usr/bin/env python3
"""Two-centre overlaps of normalised Slater orbitals r^(n-1) e^(-zeta r) Y_lm by
numerical quadrature in cylindrical coordinates (SciPy), for the PM3 tests.

Atom A at the origin, B at +R on z; p functions point along +z (sigma) or +x
(pi). Writes tests/data/pm3_slater_overlaps.json.

Run: .reference-env/bin/python scripts/reference/pm3_reference.py
(1.4 min on an 8-core machine at load average 40-100, beside three other scripts)
"""
import json
import math
import pathlib

from scipy import integrate

CASES = [
    # n_a, l_a, zeta_a, n_b, l_b, zeta_b, r_bohr, pi
    (1, 0, 0.967807, 1, 0, 0.967807, 1.4, False),
    (1, 0, 1.2, 1, 0, 2.1, 1.7, False),
    (2, 0, 1.565085, 1, 0, 0.967807, 2.06, False),
    (2, 1, 1.842345, 1, 0, 0.967807, 2.06, False),
    (1, 0, 0.967807, 2, 1, 1.842345, 2.06, False),
    (2, 0, 3.796544, 1, 0, 0.967807, 1.80, False),
    (2, 1, 1.842345, 2, 1, 2.389402, 2.30, False),
    (2, 1, 1.842345, 2, 1, 2.389402, 2.30, True),
    (2, 0, 1.565085, 2, 1, 2.313728, 2.19, False),
    (3, 1, 2.15101, 2, 1, 1.842345, 3.3, False),
    (3, 1, 2.15101, 2, 1, 1.842345, 3.3, True),
    (3, 0, 1.891185, 1, 0, 0.967807, 2.5, False),
    (5, 0, 7.001013, 2, 1, 1.842345, 4.0, False),
    (5, 1, 2.454354, 5, 1, 2.454354, 5.0, True),
    (4, 1, 2.12759, 1, 0, 0.967807, 2.7, False),
]


def radial(n, zeta, r):
    return (2 * zeta) ** (n + 0.5) / math.sqrt(math.factorial(2 * n)) * r ** (n - 1) * math.exp(-zeta * r)


def angular(l, pi, x_over_r, z_over_r):
    if l == 0:
        return 1 / math.sqrt(4 * math.pi)
    return math.sqrt(3 / (4 * math.pi)) * (x_over_r if pi else z_over_r)


def overlap(n_a, l_a, z_a, n_b, l_b, z_b, r, pi):
    # x = rho cos(phi): the phi integral gives 2 pi for sigma products and
    # pi · rho² for the pi-pi product (written as x/r factors with cos = 1).
    phi = math.pi if pi else 2 * math.pi

    def f(z, rho):
        ra = math.hypot(rho, z)
        rb = math.hypot(rho, z - r)
        if ra == 0 or rb == 0:
            return 0.0
        va = radial(n_a, z_a, ra) * angular(l_a, pi, rho / ra, z / ra)
        vb = radial(n_b, z_b, rb) * angular(l_b, pi, rho / rb, (z - r) / rb)
        return phi * rho * va * vb

    total = 0.0
    for lo, hi in ((-math.inf, 0.0), (0.0, r), (r, math.inf)):
        v, _ = integrate.nquad(f, [(lo, hi), (0.0, math.inf)], opts={"epsabs": 1e-13, "epsrel": 1e-12, "limit": 200})
        total += v
    return total


def main():
    out = []
    for n_a, l_a, z_a, n_b, l_b, z_b, r, pi in CASES:
        out.append({"n_a": n_a, "l_a": l_a, "zeta_a": z_a, "n_b": n_b, "l_b": l_b, "zeta_b": z_b, "r_bohr": r,
                    "pi": pi, "value": overlap(n_a, l_a, z_a, n_b, l_b, z_b, r, pi)})
    path = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "pm3_slater_overlaps.json"
    path.write_text(json.dumps(out, indent=1) + "\n")


if __name__ == "__main__":
    main()
