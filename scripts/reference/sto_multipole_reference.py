#!/usr/bin/env python3
"""Reference overlap, dipole and traceless quadrupole integrals of STO-nG
expanded Slater orbitals, from PySCF's Gaussian integral code.

Every primitive is its own Cartesian PySCF shell, normalised per component by
dividing by the square root of PySCF's overlap diagonal; the contraction with
the tabulated coefficients and the Cartesian form of the real angular parts is
done here by hand, without renormalising the contracted function. Moments are
about the first function's centre. Writes tests/data/sto_multipole_reference.json.

usage: .reference-env/bin/python scripts/reference/sto_multipole_reference.py   (needs pyscf, numpy)
(1.9 min on an 8-core machine at load average 40-100, beside three other scripts)
"""
import json
import pathlib

import numpy as np
from pyscf import gto

# Least-squares STO-nG fits for a Slater exponent of 1 (Stewart 1970; Hehre,
# Stewart, Pople 1969), transcribed independently: (alpha, d) per primitive.
STO3G = {
    (1, 0): [(2.227660584, 0.1543289673), (0.4057711562, 0.5353281423), (0.1098175104, 0.4446345422)],
    (2, 0): [(2.581578398, -0.05994474934), (0.1567622104, 0.5960385398), (0.06018332272, 0.4581786291)],
    (2, 1): [(0.9192379002, 0.1623948553), (0.2359194503, 0.5661708862), (0.08009805746, 0.4223071752)],
    (3, 0): [(0.5641487709, -0.1782577972), (0.06924421391, 0.8612761663), (0.03269529097, 0.2261841969)],
    (3, 1): [(2.692880368, -0.01061945788), (0.1489359592, 0.5218564264), (0.0573958504, 0.5450015143)],
    (3, 2): [(0.5229112225, 0.168659606), (0.1639595876, 0.5847984817), (0.06386630021, 0.4056779523)],
    (4, 0): [(0.2267938753, -0.3349048323), (0.04448178019, 1.056744667), (0.02195294664, 0.125666168)],
    (4, 1): [(0.485969222, -0.06147823411), (0.07430216918, 0.6604172234), (0.03653340923, 0.3932639495)],
    (4, 2): [(0.1777717219, 0.2308552718), (0.0804064735, 0.6042409177), (0.03949855551, 0.2595768926)],
    (5, 0): [(0.1080198458, -0.6617401158), (0.04408119382, 0.7467595004), (0.0261081181, 0.7146490945)],
    (5, 1): [(0.2127482317, -0.1389529695), (0.0472964862, 0.8076691064), (0.02604865324, 0.2726029342)],
    (5, 2): [(0.491335295, -0.02010175008), (0.07329090601, 0.5899370608), (0.0359420929, 0.465844596)],
}
STO4G = {
    (1, 0): [(5.216844534, 0.0567524208), (0.954618276, 0.260141355), (0.2652034102, 0.5328461143), (0.08801862774, 0.2916254405)],
    (2, 0): [(11.61525551, -0.01198411747), (2.000243111, -0.05472052539), (0.1607280687, 0.5805587176), (0.06125744532, 0.4770079976)],
    (2, 1): [(1.798260992, 0.05713170255), (0.4662622228, 0.2857455515), (0.164371862, 0.5517873105), (0.06543927065, 0.2632314924)],
    (3, 0): [(1.513265591, -0.03295496352), (0.4262497508, -0.1724516959), (0.07643320863, 0.7518511194), (0.03760545063, 0.3589627317)],
    (3, 1): [(1.853180239, -0.01434249391), (0.1915075719, 0.2755177589), (0.08655487938, 0.5846750879), (0.04184253862, 0.2144986514)],
    (3, 2): [(0.9185846715, 0.05799057705), (0.2920461109, 0.3045581349), (0.118756889, 0.5601358038), (0.05286755896, 0.2432423313)],
    (4, 0): [(0.3242212833, -0.1120682822), (0.1663217177, -0.2845426863), (0.05081097451, 0.8909873788), (0.028290666, 0.3517811205)],
    (4, 1): [(1.49260788, -0.006035216774), (0.4327619272, -0.06013310874), (0.07553156064, 0.64515182), (0.03706272183, 0.411792382)],
    (4, 2): [(1.995825422, -0.00281670262), (0.182346128, 0.2177095871), (0.08197240896, 0.6058047348), (0.04000634951, 0.2717811257)],
    (5, 0): [(0.8602284252, 0.01103657561), (0.11890502, -0.5606519023), (0.03446076176, 1.179429987), (0.01974798796, 0.1734974376)],
    (5, 1): [(0.3962838833, -0.01801459207), (0.1838858552, -0.1360777372), (0.04943555157, 0.7533973719), (0.02750222273, 0.3409304859)],
    (5, 2): [(0.4230617826, -0.02421626009), (0.08293863702, 0.3937644956), (0.04590326388, 0.5489520286), (0.02628744797, 0.1190436963)],
}
STO6G = {
    (6, 0): [(0.5800292686, 0.004554359511), (0.2718262251, 0.05286443143), (0.07938523262, -0.7561016358),
             (0.04975088254, -0.226980382), (0.02983643556, 1.332494651), (0.01886067216, 0.3622518293)],
    (6, 1): [(0.6696537714, 0.00278272368), (0.1395089793, -0.128288778), (0.0816389496, -0.2266255943),
             (0.04586329272, 0.4682259383), (0.02961305556, 0.6752048848), (0.01882221321, 0.1091534212)],
}


def expansion(n, l, g):
    if g == 6 and (n, l) in STO6G:
        return STO6G[(n, l)]
    table = STO4G if g in (4, 6) else STO3G
    return table.get((n, l), table[(1, 0)])


H3 = np.sqrt(3.0) / 2.0
CART = {
    (0, 0): [((0, 0, 0), 1.0)],
    (1, 0): [((1, 0, 0), 1.0)], (1, 1): [((0, 1, 0), 1.0)], (1, 2): [((0, 0, 1), 1.0)],
    (2, 0): [((1, 1, 0), 1.0)], (2, 1): [((1, 0, 1), 1.0)], (2, 2): [((0, 1, 1), 1.0)],
    (2, 3): [((2, 0, 0), H3), ((0, 2, 0), -H3)],
    (2, 4): [((2, 0, 0), -0.5), ((0, 2, 0), -0.5), ((0, 0, 2), 1.0)],
}


def cart_index(ijk):
    """Position of x^i y^j z^k in PySCF's Cartesian component order."""
    l = sum(ijk)
    comps = [(lx, ly, l - lx - ly) for lx in range(l, -1, -1) for ly in range(l - lx, -1, -1)]
    return comps.index(ijk)


def integrals(fa, fb, zeta_a, zeta_b, a, b):
    (na, la, ma, ga), (nb, lb, mb, gb) = fa, fb
    prim_a = expansion(na, la, ga)
    prim_b = expansion(nb, lb, gb)
    same = np.allclose(a, b)
    atoms = [["X1", a]] if same else [["X1", a], ["X2", b]]
    basis_a = [[la, [zeta_a ** 2 * al, 1.0]] for al, _ in prim_a]
    basis_b = [[lb, [zeta_b ** 2 * al, 1.0]] for al, _ in prim_b]
    basis = {"X1": basis_a + basis_b} if same else {"X1": basis_a, "X2": basis_b}
    mol = gto.M(atom=atoms, basis=basis, unit="Bohr", cart=True, verbose=0)
    s = mol.intor("int1e_ovlp")
    with mol.with_common_orig(a):
        r = mol.intor("int1e_r")
        rr = mol.intor("int1e_rr")
    norm = 1.0 / np.sqrt(np.diag(s))
    offsets = mol.ao_loc_nr()
    # PySCF may reorder the shells of one atom by angular momentum: find each
    # primitive's shell by its atom, l and exponent.
    def shell(atom, l, alpha):
        for k in range(mol.nbas):
            if mol.bas_atom(k) == atom and mol.bas_angular(k) == l and np.isclose(mol.bas_exp(k)[0], alpha, rtol=1e-14):
                return k
        raise LookupError((atom, l, alpha))
    first_a = [offsets[shell(0, la, zeta_a ** 2 * al)] for al, _ in prim_a]
    first_b = [offsets[shell(0 if same else 1, lb, zeta_b ** 2 * al)] for al, _ in prim_b]
    total = np.zeros(10)
    for ijk_a, ca in CART[(la, ma)]:
        for ijk_b, cb in CART[(lb, mb)]:
            for pa, (_, da) in enumerate(prim_a):
                for pb, (_, db) in enumerate(prim_b):
                    i = first_a[pa] + cart_index(ijk_a)
                    j = first_b[pb] + cart_index(ijk_b)
                    f = ca * cb * da * db * norm[i] * norm[j]
                    m2 = rr[:, i, j].reshape(3, 3)
                    tr = np.trace(m2)
                    q = 1.5 * m2 - 0.5 * tr * np.eye(3)
                    total += f * np.array([s[i, j], r[0, i, j], r[1, i, j], r[2, i, j],
                                           q[0, 0], q[0, 1], q[1, 1], q[0, 2], q[1, 2], q[2, 2]])
    return total.tolist()


def angular(l):
    return list(range(2 * l + 1)) if l <= 2 else [0]


def main():
    # Every (n, l, g) the tight-binding shells use, with a typical exponent.
    kinds = [(1, 0, 3, 1.23), (2, 0, 4, 1.8), (2, 1, 4, 1.6), (3, 0, 4, 1.9), (3, 1, 4, 1.7), (3, 2, 3, 1.5),
             (4, 0, 4, 1.4), (4, 1, 4, 1.3), (4, 2, 3, 1.85), (4, 2, 4, 2.1), (5, 0, 4, 1.8), (5, 1, 4, 2.3),
             (5, 1, 3, 1.33), (5, 2, 3, 2.7), (6, 0, 6, 2.3), (6, 1, 6, 1.62)]
    geometries = [
        ((0.0, 0.0, 0.0), (0.0, 0.0, 0.0)),
        ((0.3, -0.2, 0.1), (1.1, 0.9, -1.4)),
        ((-0.5, 0.7, 0.2), (-2.1, 1.3, 1.6)),
    ]
    cases = []
    for i, ka in enumerate(kinds):
        for step in (0, 3, 7):
            kb = kinds[(i + step) % len(kinds)]
            for gi, (a, b) in enumerate(geometries):
                for ma in angular(ka[1]):
                    for mb in angular(kb[1]):
                        fa = (ka[0], ka[1], ma, ka[2])
                        fb = (kb[0], kb[1], mb, kb[2])
                        cases.append({"a": list(fa), "b": list(fb), "zeta_a": ka[3], "zeta_b": kb[3],
                                      "centre_a": list(a), "centre_b": list(b),
                                      "values": integrals(fa, fb, ka[3], kb[3], np.array(a), np.array(b))})
    out = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "sto_multipole_reference.json"
    out.write_text(json.dumps({"cases": cases}, indent=None) + "\n")
    print(f"wrote {len(cases)} cases to {out}")


if __name__ == "__main__":
    main()
