"""Reference energies for the MMFF94-style force-field tests
(tests/data/mmff94_reference.json).

An independent NumPy transcription of the term forms and of the term-list
rules (bonds, angles per centre, 1-4 torsions and van der Waals pairs), on
element and bond lists written out by hand in the parser's atom order.
Run from the repository root:

    .reference-env/bin/python scripts/reference/mmff94_reference.py
"""
import json
import math

import numpy as np

RADIUS = {1: 0.31, 6: 0.76, 7: 0.71, 8: 0.66, 9: 0.57, 15: 1.07, 16: 1.05, 17: 1.02, 35: 1.2, 53: 1.39}


def energy(elements, bonds, x):
    nb = [[] for _ in elements]
    for a, b in bonds:
        nb[a].append(b)
        nb[b].append(a)
    e = 0.0
    for a, b in bonds:
        r0 = RADIUS.get(elements[a], 1.0) + RADIUS.get(elements[b], 1.0)
        d = max(np.linalg.norm(x[a] - x[b]), 1e-8) - r0
        e += 143.9325 / 2 * 5.0 * d * d * (1 + -2 * d + 7 / 12 * 4 * d * d)
    for j, nj in enumerate(nb):
        for p in range(len(nj)):
            for q in range(p + 1, len(nj)):
                u, v = x[nj[p]] - x[j], x[nj[q]] - x[j]
                c = np.clip(u @ v / (max(np.linalg.norm(u), 1e-8) * max(np.linalg.norm(v), 1e-8)), -1, 1)
                d = math.degrees(math.acos(c) - math.radians(109.5))
                e += 0.021922 * 0.5 * d * d * (1 - 0.014 * d)
    for a, b in bonds:
        for i in nb[a]:
            if i == b:
                continue
            for l in nb[b]:
                if l in (a, i):
                    continue
                b1, b2, b3 = x[a] - x[i], x[b] - x[a], x[l] - x[b]
                n1, n2 = np.cross(b1, b2), np.cross(b2, b3)
                cos_phi = n1 @ n2 / (np.linalg.norm(n1) * np.linalg.norm(n2))
                e += 0.5 * 1.0 * (1 - (2 * cos_phi**2 - 1))
                r = max(np.linalg.norm(x[i] - x[l]), 1e-8)
                rs = 3.5
                e += 0.05 * (1.07 * rs / (r + 0.07 * rs)) ** 7 * (1.12 * rs**7 / (r**7 + 0.12 * rs**7) - 2)
    return e


def ethane_staggered():
    ch, cc = 1.09, 1.53
    t = math.radians(109.47)
    x = [[0, 0, 0], [cc, 0, 0]]
    for k in range(3):
        ang = 2 * math.pi * k / 3
        x.append([ch * math.cos(t), ch * math.sin(t) * math.cos(ang), ch * math.sin(t) * math.sin(ang)])
    for k in range(3):
        ang = 2 * math.pi * k / 3 + math.pi / 3
        x.append([cc - ch * math.cos(t), ch * math.sin(t) * math.cos(ang), ch * math.sin(t) * math.sin(ang)])
    return np.array(x)


def main():
    rng = np.random.default_rng(7)
    ethane = ethane_staggered()
    ethanol = np.array([[0.0, 0.0, 0.0], [1.43, 0.0, 0.0], [1.95, 1.42, 0.0], [-0.32, 0.9, 0.0],
                        [1.79, -0.52, 0.89], [1.79, -0.52, -0.89], [3.04, 1.41, 0.0], [1.6, 1.95, 0.89],
                        [1.6, 1.95, -0.89]])
    cyclopropane = np.array([[0.0, 0.0, 0.0], [1.51, 0.0, 0.0], [0.755, 1.308, 0.0], [-0.5, -0.4, 0.85],
                             [-0.5, -0.4, -0.85], [2.0, -0.4, 0.85], [2.0, -0.4, -0.85], [0.755, 1.9, 0.85],
                             [0.755, 1.9, -0.85]])
    cases = {
        "ethane_staggered": ("CC", [6, 6, 1, 1, 1, 1, 1, 1],
                             [(0, 1), (0, 2), (0, 3), (0, 4), (1, 5), (1, 6), (1, 7)], ethane),
        "ethane_distorted": ("CC", [6, 6, 1, 1, 1, 1, 1, 1],
                             [(0, 1), (0, 2), (0, 3), (0, 4), (1, 5), (1, 6), (1, 7)],
                             ethane + rng.normal(0, 0.12, ethane.shape)),
        "ethanol": ("OCC", [8, 6, 6, 1, 1, 1, 1, 1, 1],
                    [(0, 1), (1, 2), (0, 3), (1, 4), (1, 5), (2, 6), (2, 7), (2, 8)],
                    ethanol + rng.normal(0, 0.05, ethanol.shape)),
        "cyclopropane": ("C1CC1", [6, 6, 6, 1, 1, 1, 1, 1, 1],
                         [(0, 1), (1, 2), (2, 0), (0, 3), (0, 4), (1, 5), (1, 6), (2, 7), (2, 8)],
                         cyclopropane + rng.normal(0, 0.05, cyclopropane.shape)),
    }
    out = {}
    for name, (smiles, el, bonds, x) in cases.items():
        out[name] = dict(smiles=smiles, elements=el, bonds=bonds, coords=[float(v) for v in x.ravel()],
                         energy=energy(el, bonds, x))
    with open("tests/data/mmff94_reference.json", "w") as f:
        f.write("{\n")
        f.write(",\n".join(f"{json.dumps(k)}: {json.dumps(v)}" for k, v in out.items()))
        f.write("\n}\n")


if __name__ == "__main__":
    main()
