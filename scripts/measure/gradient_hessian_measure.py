#!/usr/bin/env python3
"""Frequencies from gradient differences against those from energy differences.

For 20 small molecules at their GFN2 minima (embedded, optimised with tight
criteria), `vibrational_analysis` with "gfn2" and "pm3" (Hessians from 6N
analytic gradients) against a numpy normal-mode analysis of the energy
Hessian (2·(3N)² single points of gfn2_calculate / pm3_calculate, the same
0.005 Å step, the same masses and rigid-motion projection). Prints the largest
difference per molecule and overall, then the time of a GFN2 gradient Hessian
of ibuprofen (33 atoms) beside the single-point time that an energy Hessian
would multiply by 2·(3N)², with the load average.

    PYTHONPATH=build/python .reference-env/bin/python scripts/measure/gradient_hessian_measure.py
"""
import os
import time

import numpy as np

import tessanor

SMILES = ["O", "N", "C", "CO", "C=O", "C#N", "CC", "C=C", "C#C", "O=C=O", "NC=O", "CF", "CCl", "OO", "CN", "C1CC1",
          "OC=O", "N#N", "FC(F)F", "CC#N"]
MASSES = {1: 1.00794, 6: 12.0107, 7: 14.0067, 8: 15.9994, 9: 18.9984, 17: 35.453}
EV_SCALE = 9.6485e27
TO_CM1 = 5.308837458876145e-12
H = 0.005


def fd_hessian(energy, x):
    n = len(x)
    e0 = energy(x)
    hess = np.zeros((n, n))
    for k in range(n):
        for l in range(k, n):
            if k == l:
                xp, xm = x.copy(), x.copy()
                xp[k] += H
                xm[k] -= H
                hess[k, k] = (energy(xp) - 2 * e0 + energy(xm)) / H ** 2
                continue
            e = []
            for sk, sl in ((1, 1), (1, -1), (-1, 1), (-1, -1)):
                y = x.copy()
                y[k] += sk * H
                y[l] += sl * H
                e.append(energy(y))
            hess[k, l] = hess[l, k] = (e[0] - e[1] - e[2] + e[3]) / (4 * H * H)
    return hess


def frequencies(elements, x, hess):
    m = np.array([MASSES[z] for z in elements])
    r = np.asarray(x).reshape(-1, 3)
    r = r - (m[:, None] * r).sum(0) / m.sum()
    sm = np.sqrt(m)
    candidates = []
    for a in range(3):
        v = np.zeros_like(r)
        v[:, a] = sm
        candidates.append((v.ravel(), 0.0))
    for rot in (lambda p: (0, -p[2], p[1]), lambda p: (p[2], 0, -p[0]), lambda p: (-p[1], p[0], 0)):
        candidates.append((np.array([np.array(rot(p)) * s for p, s in zip(r, sm)]).ravel(), 1e-3))
    basis = []
    for v, relative in candidates:
        norm0 = np.linalg.norm(v)
        for b in basis:
            v = v - (v @ b) * b
        if np.linalg.norm(v) > max(1e-8, relative * norm0):
            basis.append(v / np.linalg.norm(v))
    mm = np.repeat(m, 3)
    w = hess / np.sqrt(np.outer(mm, mm))
    p = np.eye(len(mm)) - sum(np.outer(b, b) for b in basis)
    lam = np.linalg.eigvalsh(p @ w @ p)
    return np.sign(lam) * np.sqrt(np.abs(lam) * EV_SCALE) * TO_CM1


ENERGY = {"gfn2": lambda e: (lambda x: tessanor.gfn2_calculate(e, list(x)).total_energy),
          "pm3": lambda e: (lambda x: tessanor.pm3_calculate(e, list(x)).total_energy)}


def main():
    worst = {}
    for smiles in SMILES:
        m = tessanor.embed(smiles, 7)
        elements = list(m.elements)
        x = tessanor.optimize(elements, list(m.coords), method="gfn2", convergence="tight").coords
        for method in ("gfn2", "pm3"):
            got = np.array([md.frequency_cm1 for md in tessanor.vibrational_analysis(elements, x, method=method).modes])
            ref = frequencies(elements, x, fd_hessian(ENERGY[method](elements), np.array(x)))
            d = float(np.max(np.abs(got - ref)))
            worst[method] = max(worst.get(method, 0.0), d)
            print(f"{method:5s} {smiles:8s} max |gradient - energy Hessian| = {d:.3f} cm-1")
    print("largest:", {k: round(v, 3) for k, v in worst.items()})
    m = tessanor.embed("CC(C)Cc1ccc(cc1)C(C)C(=O)O", 3)
    elements = list(m.elements)
    x = tessanor.optimize(elements, list(m.coords), method="gfn2").coords
    start = time.time()
    tessanor.vibrational_analysis(elements, x, method="gfn2")
    hessian = time.time() - start
    start = time.time()
    for _ in range(5):
        tessanor.gfn2_calculate(elements, x)
    single = (time.time() - start) / 5
    n = 3 * len(elements)
    print(f"ibuprofen ({len(elements)} atoms): gradient Hessian {hessian:.1f} s; energy Hessian "
          f"{2 * n * n} x {single * 1e3:.1f} ms = {2 * n * n * single:.0f} s; load {os.getloadavg()}")


if __name__ == "__main__":
    main()
