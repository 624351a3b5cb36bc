#!/usr/bin/env python3
"""Reference values for the EHT tests, from independent Gaussian integrals.

For a few molecules the overlap matrix of the EHT valence basis is computed
with PySCF's one-electron integral code (every Gaussian primitive as its own
normalised shell, contracted here with the tabulated coefficients), the
Wolfsberg-Helmholz Hamiltonian is formed from it and the generalised
eigenproblem H C = S C e is solved with scipy. Writes tests/data/eht_reference.json.

The expansion tables are transcribed here on their own (STO-3G valence fits,
STO-6G for n = 6); d functions are the normalised real solid harmonics.

usage: python3 scripts/eht_reference.py   (needs pyscf, numpy, scipy)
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

S3 = {1: ([0.154329, 0.535328, 0.444635], [2.22766, 0.405771, 0.109818]),
      2: ([-0.099967, 0.399513, 0.700115], [2.581058, 0.532013, 0.168856]),
      3: ([-0.21962, 0.225595, 0.900398], [0.994203, 0.231031, 0.075142]),
      4: ([-0.310438, 0.015515, 1.023468], [0.494718, 0.120193, 0.040301]),
      5: ([-0.383204, -0.159438, 1.143456], [0.289515, 0.07378, 0.025335]),
      6: ([0.004554359511, 0.05286443143, -0.7561016358, -0.226980382, 1.332494651, 0.3622518293],
          [0.5800292686, 0.2718262251, 0.07938523262, 0.04975088254, 0.02983643556, 0.01886067216])}
P3 = {2: ([0.155916, 0.607684, 0.391957], [2.581058, 0.532013, 0.168856]),
      3: ([0.010588, 0.595167, 0.462001], [0.994203, 0.231031, 0.075142]),
      4: ([-0.063311, 0.574459, 0.499768], [0.494718, 0.120193, 0.040301]),
      5: ([-0.09481, 0.57052, 0.49734], [0.289515, 0.07378, 0.025335]),
      6: ([0.00278272368, -0.128288778, -0.2266255943, 0.4682259383, 0.6752048848, 0.1091534212],
          [0.6696537714, 0.1395089793, 0.0816389496, 0.04586329272, 0.02961305556, 0.01882221321])}
D3 = ([0.219767, 0.655547, 0.286573], [2.488296, 0.798105, 0.331966])
DFACTOR = {3: 1.0, 4: 0.5625, 5: 0.36}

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
    c, a = D3
    return c, [x * zeta**2 * DFACTOR[n] for x in a]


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
        "generator": "scripts/eht_reference.py",
        "pyscf_version": pyscf.__version__,
        "angstrom_to_bohr": BOHR,
        "molecules": [molecule_reference(*m) for m in mols],
    }
    path = pathlib.Path(__file__).resolve().parent.parent / "tests/data/eht_reference.json"
    path.write_text(json.dumps(out, indent=1) + "\n")


if __name__ == "__main__":
    main()
