#!/usr/bin/env python3
"""Reference values for the EHT tests, from independent Gaussian integrals.

For a few molecules the overlap matrix of the EHT valence basis is computed
with PySCF's one-electron integral code (every Gaussian primitive as its own
normalised shell, contracted here with the tabulated coefficients), the
Wolfsberg-Helmholz Hamiltonian is formed from it and the generalised
eigenproblem H C = S C e is solved with scipy. Writes tests/data/eht_reference.json.

The expansion tables are transcribed here on their own (Stewart's STO-3G
fits, STO-6G for n = 6) and checked against the Slater orbitals they stand
for; d functions are the normalised real solid harmonics.

usage: .reference-env/bin/python scripts/reference/eht_reference.py   (needs pyscf, numpy, scipy)
"""
import json
import pathlib

import numpy as np
import pyscf
import scipy.linalg
from pyscf import gto

BOHR = 1.8897259885789233

# Z: symbol, [(n, l, vsip, zeta)]
PARAMS = {
    1: ("H", [(1, 0, -13.6, 1.3)]),
    6: ("C", [(2, 0, -21.4, 1.625), (2, 1, -11.4, 1.625)]),
    7: ("N", [(2, 0, -26.0, 1.95), (2, 1, -13.4, 1.95)]),
    8: ("O", [(2, 0, -32.3, 2.275), (2, 1, -14.8, 2.275)]),
    14: ("Si", [(3, 0, -17.3, 1.383), (3, 1, -9.2, 1.383)]),
    16: ("S", [(3, 0, -20.0, 1.817), (3, 1, -11.0, 1.817)]),
    17: ("Cl", [(3, 0, -26.3, 2.183), (3, 1, -14.2, 1.733)]),
    26: ("Fe", [(4, 0, -9.1, 1.9), (4, 1, -5.32, 1.9), (3, 2, -12.6, 5.35)]),
    35: ("Br", [(4, 0, -22.07, 2.588), (4, 1, -13.1, 2.131)]),
    46: ("Pd", [(5, 0, -7.32, 2.19), (5, 1, -3.75, 2.19), (4, 2, -12.02, 5.983)]),
    53: ("I", [(5, 0, -18.0, 2.679), (5, 1, -12.7, 2.322)]),
    78: ("Pt", [(6, 0, -9.077, 2.554), (6, 1, -5.475, 2.554), (5, 2, -12.59, 6.013)]),
}
VALENCE = {1: 1, 6: 4, 7: 5, 8: 6, 14: 4, 16: 6, 17: 7, 26: 8, 35: 7, 46: 10, 53: 7, 78: 10}

# R. F. Stewart, J. Chem. Phys. 52, 431 (1970): least-squares STO-3G fits for
# Slater exponent 1 (ns and np with their own exponents), STO-6G for 6s, 6p.
S3 = {1: ([0.1543289673, 0.5353281423, 0.4446345422], [2.227660584, 0.4057711562, 0.1098175104]),
      2: ([-0.05994474934, 0.5960385398, 0.4581786291], [2.581578398, 0.1567622104, 0.06018332272]),
      3: ([-0.1782577972, 0.8612761663, 0.2261841969], [0.5641487709, 0.06924421391, 0.03269529097]),
      4: ([-0.3349048323, 1.056744667, 0.125666168], [0.2267938753, 0.04448178019, 0.02195294664]),
      5: ([-0.6617401158, 0.7467595004, 0.7146490945], [0.1080198458, 0.04408119382, 0.0261081181]),
      6: ([0.004554359511, 0.05286443143, -0.7561016358, -0.226980382, 1.332494651, 0.3622518293],
          [0.5800292686, 0.2718262251, 0.07938523262, 0.04975088254, 0.02983643556, 0.01886067216])}
P3 = {2: ([0.1623948553, 0.5661708862, 0.4223071752], [0.9192379002, 0.2359194503, 0.08009805746]),
      3: ([-0.01061945788, 0.5218564264, 0.5450015143], [2.692880368, 0.1489359592, 0.0573958504]),
      4: ([-0.06147823411, 0.6604172234, 0.3932639495], [0.485969222, 0.07430216918, 0.03653340923]),
      5: ([-0.1389529695, 0.8076691064, 0.2726029342], [0.2127482317, 0.0472964862, 0.02604865324]),
      6: ([0.00278272368, -0.128288778, -0.2266255943, 0.4682259383, 0.6752048848, 0.1091534212],
          [0.6696537714, 0.1395089793, 0.0816389496, 0.04586329272, 0.02961305556, 0.01882221321])}
D3 = {3: ([0.168659606, 0.5847984817, 0.4056779523], [0.5229112225, 0.1639595876, 0.06386630021]),
      4: ([0.2308552718, 0.6042409177, 0.2595768926], [0.1777717219, 0.0804064735, 0.03949855551]),
      5: ([-0.02010175008, 0.5899370608, 0.465844596], [0.491335295, 0.07329090601, 0.0359420929])}


def check_slater_fits():
    # Every row must stand for its Slater orbital r^(n-1) exp(-r): overlap
    # (radial quadrature, angular parts equal) of at least 0.999.
    from math import factorial, gamma, sqrt
    r = np.linspace(0.0, 60.0, 120001)
    for table, l in ((S3, 0), (P3, 1), (D3, 2)):
        for n, (c, a) in table.items():
            g = sum(ck * sqrt(2 * (2 * ak) ** (l + 1.5) / gamma(l + 1.5)) * r**l * np.exp(-ak * r * r)
                    for ck, ak in zip(c, a))
            slater = 2 ** (n + 0.5) / sqrt(factorial(2 * n)) * r ** (n - 1) * np.exp(-r)
            assert np.trapezoid(slater * g * r * r, r) >= 0.999, (n, l)


# Position of our component m (in basis order) within PySCF's real spherical
# shell: p is (x, y, z); d is (xy, yz, z2, xz, x2-y2) and ours (xy, xz, yz, x2-y2, z2).
PYSCF_COMPONENT = {0: [0], 1: [0, 1, 2], 2: [0, 3, 1, 4, 2]}


def primitives(n, l, zeta):
    if l == 0:
        c, a = S3[n]
        return c, [x * zeta**2 for x in a]
    if l == 1:
        c, a = P3[n]
        return c, [x * zeta**2 for x in a]
    c, a = D3[n]
    return c, [x * zeta**2 for x in a]


def molecule_reference(name, elements, positions):
    atoms, basis = [], {}
    for z, p in zip(elements, positions):
        sym = PARAMS[z][0]
        atoms.append([sym, [v * BOHR for v in p]])
        shells = []
        for n, l, _, zeta in PARAMS[z][1]:
            _, alphas = primitives(n, l, zeta)
            shells += [[l, [a, 1.0]] for a in alphas]
        basis[sym] = shells
    mol = gto.M(atom=atoms, basis=basis, unit="Bohr", spin=sum(elements) % 2, cart=False)
    s_prim = mol.intor("int1e_ovlp")
    ao_loc = mol.ao_loc_nr()

    # Our basis functions: (AO indices of its primitives, coefficients, vsip).
    funcs = []
    shell = 0
    for atom, z in enumerate(elements):
        for n, l, vsip, zeta in PARAMS[z][1]:
            coefs, alphas = primitives(n, l, zeta)
            first = shell
            shell += len(alphas)
            for comp in PYSCF_COMPONENT[l]:
                aos = [ao_loc[first + k] + comp for k in range(len(alphas))]
                funcs.append((aos, coefs, vsip))
    assert shell == mol.nbas
    n = len(funcs)
    s = np.zeros((n, n))
    for i, (ai, ci, _) in enumerate(funcs):
        for j, (aj, cj, _) in enumerate(funcs):
            s[i, j] = sum(ci[p] * cj[q] * s_prim[ai[p], aj[q]] for p in range(len(ai)) for q in range(len(aj)))
    off = s - np.diag(np.diag(s))
    s_eht = off + np.eye(n)
    hd = np.array([f[2] for f in funcs])
    h = 0.875 * s_eht * (hd[:, None] + hd[None, :])
    np.fill_diagonal(h, hd)
    energies = scipy.linalg.eigh(h, s_eht, eigvals_only=True)
    return {
        "name": name,
        "elements": elements,
        "positions": [list(map(float, p)) for p in positions],
        "n_electrons": sum(VALENCE[z] for z in elements),
        "overlap": [float(v) for v in s_eht.flatten()],  # row-major
        "energies": [float(v) for v in energies],
    }


def check_d_convention():
    # Our d combinations over normalised Cartesian monomials must equal PySCF's
    # normalised real spherical d functions (same sign, same order map).
    alpha = 0.7
    mol = gto.M(atom=[["H", [0, 0, 0]]], basis={"H": [[2, [alpha, 1.0]]]}, spin=1, unit="Bohr")
    pts = np.array([[0.3, -0.5, 0.9], [1.1, 0.2, -0.4], [-0.7, 0.8, 0.25]])
    ao = mol.eval_gto("GTOval_sph", pts)
    r2 = (pts**2).sum(1)
    g = np.exp(-alpha * r2)
    n_xy = (2 * alpha / np.pi) ** 0.75 * (4 * alpha)  # (2l-1)!! = 1 each
    n_xx = n_xy / np.sqrt(3.0)
    x, y, zz = pts.T
    ours = [n_xy * x * y * g, n_xy * x * zz * g, n_xy * y * zz * g,
            np.sqrt(3) / 2 * n_xx * (x * x - y * y) * g,
            n_xx * (zz * zz - 0.5 * x * x - 0.5 * y * y) * g]
    for m, comp in enumerate(PYSCF_COMPONENT[2]):
        assert np.allclose(ours[m], ao[:, comp], rtol=1e-12, atol=1e-14), m


def main():
    check_d_convention()
    check_slater_fits()
    mols = [
        ("h2", [1, 1], [[0, 0, 0], [0, 0, 0.74]]),
        ("methane", [6, 1, 1, 1, 1],
         [[0, 0, 0], [0.629, 0.629, 0.629], [-0.629, -0.629, 0.629], [-0.629, 0.629, -0.629], [0.629, -0.629, -0.629]]),
        ("water", [8, 1, 1], [[0, 0, 0.1173], [0, 0.7572, -0.4692], [0, -0.7572, -0.4692]]),
        ("iron_carbonyl_fragment", [26, 6, 8, 17, 1],
         [[0, 0, 0], [1.80, 0.30, -0.20], [2.93, 0.51, -0.33], [-0.50, 2.10, 0.40], [0.30, -0.80, 1.45]]),
        ("platinum_complex", [78, 17, 17, 7, 1],
         [[0, 0, 0], [2.30, 0.10, 0.05], [-0.20, 2.31, -0.10], [-1.95, -0.30, 0.20], [0.40, -0.20, -1.60]]),
        ("heavy_main_group", [46, 35, 53, 16, 14, 1],
         [[0, 0, 0], [2.45, 0.0, 0.3], [-0.4, 2.6, -0.2], [-0.3, -0.5, 2.3], [-3.1, 0.6, 1.2], [-3.6, 1.9, 0.8]]),
    ]
    out = {
        "generator": "scripts/reference/eht_reference.py",
        "pyscf_version": pyscf.__version__,
        "angstrom_to_bohr": BOHR,
        "molecules": [molecule_reference(*m) for m in mols],
    }
    path = pathlib.Path(__file__).resolve().parents[2] / "tests/data/eht_reference.json"
    path.write_text(json.dumps(out, indent=1) + "\n")


if __name__ == "__main__":
    main()
