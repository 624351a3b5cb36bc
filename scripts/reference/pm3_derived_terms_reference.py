#!/usr/bin/env python3
"""Derived multipole terms of the PM3 elements, for the PM3 tests.

The NDDO two-centre integrals of PM3 (J. J. P. Stewart, J. Comput. Chem. 10,
209 (1989)) use the multipole model of M. J. S. Dewar and W. Thiel, Theor.
Chim. Acta 46, 89 (1977). Each element carries five derived terms, all in
atomic units:
  DD  charge separation of the s-p dipole: the dipole integral <ns|z|npz>;
  QQ  charge separation of the p-p quadrupole: sqrt(<r^2>_np / 5);
  AM, AD, AQ  the additive terms a = 1/(2 rho) of the monopole, dipole and
      quadrupole, fixed so that the point-charge model gives back, at zero
      distance, the one-centre integrals gss, hsp and
      hpp = max(0.1 eV, (gpp - gp2)/2) (Stewart's floor; chlorine's
      (gpp - gp2)/2 is 0.009 eV).
Energies go to hartree with 27.21 eV, the factor the parameters were fitted
with. Hydrogen has only the monopole: AM = AD = AQ = gss / 27.21.

Computed here independently of the library: DD and <r^2> by numerical
quadrature of the normalised Slater radial functions r^(n-1) e^(-zeta r)
(SciPy quad), the self-interactions as plain sums over the model's point
charges (q_i q_j / sqrt(r_ij^2 + (2 rho)^2)), their roots by brentq. For
chlorine the result is checked against its published AQ, 0.3643694.

Writes tests/data/pm3_derived_terms.json.

usage: .reference-env/bin/python scripts/reference/pm3_derived_terms_reference.py   (needs scipy)
"""
import json
import math
import pathlib

from scipy import integrate, optimize

EV_PER_HARTREE = 27.21
HPP_FLOOR_EV = 0.1

# Stewart 1989 (Zn: J. Comput. Chem. 12, 320 (1991)): symbol: (z, n, zeta_s,
# zeta_p, gss, gpp, gp2, hsp).
PM3 = {
    "H": (1, 1, 0.967807, 0.0, 14.794208, 0.0, 0.0, 0.0),
    "C": (6, 2, 1.565085, 1.842345, 11.200708, 10.796292, 9.042566, 2.290980),
    "N": (7, 2, 2.028094, 2.313728, 11.904787, 11.754672, 10.807277, 1.136713),
    "O": (8, 2, 3.796544, 2.389402, 15.755760, 13.654016, 12.406095, 0.593883),
    "F": (9, 2, 4.708555, 2.491178, 10.496667, 14.817256, 14.418393, 0.727763),
    "Al": (13, 3, 1.702888, 1.073629, 5.776737, 6.347790, 6.121077, 4.006245),
    "Si": (14, 3, 1.635075, 1.313088, 5.047196, 6.759367, 5.161297, 0.919832),
    "P": (15, 3, 2.017563, 1.504732, 7.801615, 6.618478, 6.062002, 1.542809),
    "S": (16, 3, 1.891185, 1.658972, 8.964667, 9.968164, 7.970247, 4.041836),
    "Cl": (17, 3, 2.246210, 2.151010, 16.013601, 7.522215, 7.504154, 3.481153),
    "Br": (35, 4, 5.348457, 2.127590, 15.943425, 8.282763, 7.816849, 0.578869),
    "I": (53, 5, 7.001013, 2.454354, 13.631943, 7.288330, 5.966407, 2.630035),
    "Zn": (30, 4, 1.819989, 1.506922, 9.677196, 4.980174, 4.669656, 0.600413),
}
PUBLISHED = {("Cl", "aq"): 0.3643694}


def radial(n, zeta):
    norm = (2 * zeta) ** (n + 0.5) / math.sqrt(math.factorial(2 * n))
    return lambda r: norm * r ** (n - 1) * math.exp(-zeta * r)


def radial_moment(n, za, zb, k):
    fa, fb = radial(n, za), radial(n, zb)
    v, _ = integrate.quad(lambda r: fa(r) * fb(r) * r ** (2 + k), 0, math.inf, epsabs=1e-14, epsrel=1e-13,
                          limit=400)
    return v


def self_interaction(charges, a):
    """Sum over all pairs (i, j) of two copies of one charge set at one point."""
    two_rho_sq = 1.0 / (a * a)
    e = 0.0
    for qi, ri in charges:
        for qj, rj in charges:
            d2 = sum((x - y) ** 2 for x, y in zip(ri, rj))
            e += qi * qj / math.sqrt(d2 + two_rho_sq)
    return e


def additive_term(charges, target_ev):
    target = target_ev / EV_PER_HARTREE
    return optimize.brentq(lambda a: self_interaction(charges, a) - target, 1e-6, 100.0, xtol=1e-15, rtol=1e-15)


def derived(symbol):
    z, n, zs, zp, gss, gpp, gp2, hsp = PM3[symbol]
    am = gss / EV_PER_HARTREE
    if z == 1:
        return {"dd": 0.0, "qq": 0.0, "am": am, "ad": am, "aq": am}
    # <ns|z|npz> = <Y00|cos|Y10> * integral R_s R_p r^3 dr, with <Y00|cos|Y10> = 1/sqrt(3).
    dd = radial_moment(n, zs, zp, 1) / math.sqrt(3.0)
    qq = math.sqrt(radial_moment(n, zp, zp, 2) / 5.0)
    # s-pz dipole: +-1/2 at +-DD on the axis; px-py quadrupole: +-1/4 at (+-QQ, +-QQ).
    dipole = [(0.5, (0, 0, dd)), (-0.5, (0, 0, -dd))]
    square = [(0.25, (qq, qq, 0)), (0.25, (-qq, -qq, 0)), (-0.25, (qq, -qq, 0)), (-0.25, (-qq, qq, 0))]
    ad = additive_term(dipole, hsp)
    aq = additive_term(square, max(HPP_FLOOR_EV, 0.5 * (gpp - gp2)))
    return {"dd": dd, "qq": qq, "am": am, "ad": ad, "aq": aq}


def main():
    rows = []
    for symbol, row in PM3.items():
        terms = derived(symbol)
        for (el, key), value in PUBLISHED.items():
            if el == symbol:
                assert abs(terms[key] - value) < 1e-7, (symbol, key, terms[key], value)
        rows.append({"symbol": symbol, "z": row[0], **{k: round(v, 10) for k, v in terms.items()}})
        print(symbol, " ".join(f"{k.upper()} {v:.7f}" for k, v in terms.items()))
    out = {
        "source": "Dewar-Thiel multipole terms of the PM3 parameters (Stewart 1989; Zn 1991), evaluated by "
                  "scripts/reference/pm3_derived_terms_reference.py; DD, QQ in bohr, AM, AD, AQ in 1/bohr",
        "published": [{"symbol": el, "z": PM3[el][0], "term": key, "value": v} for (el, key), v in PUBLISHED.items()],
        "elements": rows,
    }
    path = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "pm3_derived_terms.json"
    path.write_text(json.dumps(out, indent=1) + "\n")


if __name__ == "__main__":
    main()
