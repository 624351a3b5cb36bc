#!/usr/bin/env python3
"""Independent NumPy transcription of the GFN2 D4 model (coordination numbers,
reference polarisabilities, reference C6, charge-scaled weights and their
derivatives, two-body energy) read straight from the D4 CSVs.

Writes tests/data/d4_numpy.json. Run: .reference-env/bin/python scripts/reference/d4_numpy_reference.py [D4_DATA_DIR]
D4_DATA_DIR defaults to scripts/reference/data/d4.
"""
import csv
import json
import math
import os
import sys

import numpy as np

D = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "d4")


def read(name):
    with open(os.path.join(D, name)) as f:
        return list(csv.DictReader(f))


EL = {int(r["z"]): r for r in read("elements.csv")}
REF = {}
for r in read("references.csv"):
    REF.setdefault(int(r["z"]), []).append(r)
ALPHA = {(int(r["z"]), int(r["r"])): np.array([float(r[f"a{k}"]) for k in range(23)]) for r in read("alphaiw.csv")}
SEC = {int(r["s"]): r for r in read("secondary.csv")}
W = np.array([float(r["weight_listed"]) for r in read("frequency_grid.csv")])


# The covalent coordination number of dftd4: error-function count within
# 30 bohr, each pair scaled by k4·exp(−(|ΔEN| + k5)²/k6).
K4, K5, K6 = 4.10451, 19.08857, 2.0 * 11.28174**2


def cn(z, xyz):
    n = len(z)
    out = np.zeros(n)
    for i in range(n):
        for j in range(n):
            if i == j:
                continue
            r2 = float(np.sum((xyz[i] - xyz[j]) ** 2))
            if r2 < 1e-15 or r2 > 900.0:
                continue
            rc = float(EL[z[i]]["rcov_bohr"]) + float(EL[z[j]]["rcov_bohr"])
            den = K4 * math.exp(-((abs(float(EL[z[i]]["en"]) - float(EL[z[j]]["en"])) + K5) ** 2) / K6)
            out[i] += den * (0.5 * math.erf(-7.5 * (math.sqrt(r2) / rc - 1.0)) + 0.5)
    return out


def ref_alpha(zz, r):
    ref = REF[zz][r]
    s = int(ref["refsys"])
    beta = np.zeros(23)
    if s >= 1:
        zs = float(EL[s]["zeff"])
        gs = float(EL[s]["hardness"])
        qmod = float(ref["refh"]) + zs
        zeta = math.exp(3.0 * (1.0 - math.exp(2.0 * gs * (1.0 - zs / qmod)))) if qmod >= 0 else math.e**3
        if s <= 17:
            sec = SEC[s]
            beta = zeta * float(sec["sscale"]) * np.array([float(sec[f"a{k}"]) for k in range(23)])
    return np.maximum(float(ref["ascale"]) * (ALPHA[(zz, r)] - float(ref["hcount"]) * beta), 0.0)


def c6ref(za, ra, zb, rb):
    a, b = ref_alpha(za, ra), ref_alpha(zb, rb)
    if not a.any() or not b.any():
        return 0.0
    return float(np.sum(W * a * b)) * (3.0 / math.pi)


def weights(zz, cnv, q):
    refs = REF[zz]
    h = [0] * 20
    h[0] = 1
    bins = []
    for ref in refs:
        b = min(max(int(math.floor(float(ref["refcn"]) + 0.5)), 0), 19)
        bins.append(b)
        h[b] += 1
    s = []
    for ref, b in zip(refs, bins):
        g = h[b] * (h[b] + 1) // 2
        s.append(sum(math.exp(-6.0 * k * (cnv - float(ref["refcovcn"])) ** 2) for k in range(1, g + 1)))
    norm = sum(s)
    zeff = float(EL[zz]["zeff"])
    gam = float(EL[zz]["hardness"])
    w, dw = [], []
    for ref, si in zip(refs, s):
        gw = si / norm
        big_q = zeff + float(ref["refq"])
        qmod = q + zeff
        t = math.exp(2 * gam * (1 - big_q / qmod))
        zeta = math.exp(3 * (1 - t))
        dzeta = big_q * (-6 * gam) * t * zeta / qmod**2
        w.append(gw * zeta)
        dw.append(gw * dzeta)
    return w + [0.0] * (7 - len(w)), dw + [0.0] * (7 - len(dw))


def two_body(z, xyz, w):
    e = 0.0
    n = len(z)
    for i in range(n):
        for j in range(i):
            r2 = float(np.sum((xyz[i] - xyz[j]) ** 2))
            q = float(EL[z[i]]["r4r2"]) * 3.0 * float(EL[z[j]]["r4r2"])
            r0 = 0.52 * math.sqrt(q) + 5.0
            damp = -(1.0 / (r2**3 + r0**6) + q * 2.7 / (r2**4 + r0**8))
            c6 = sum(w[i][a] * w[j][b] * c6ref(z[i], a, z[j], b)
                     for a in range(len(REF[z[i]])) for b in range(len(REF[z[j]])))
            e += c6 * damp
    return e


CASES = [
    ("methanol", [6, 8, 1, 1, 1, 1],
     [[0.0, 0.0, 0.0], [2.68, 0.0, 0.0], [-0.7, 1.9, 0.1], [-0.7, -1.0, 1.7], [-0.7, -1.0, -1.7], [3.3, 1.7, 0.2]],
     [-0.05, -0.43, 0.04, 0.05, 0.05, 0.29]),
    ("chloro_fluoro_silane", [14, 17, 9, 1, 1],
     [[0.0, 0.0, 0.0], [3.9, 0.0, 0.0], [-1.2, 2.8, 0.0], [-1.0, -1.5, 2.2], [-1.0, -1.5, -2.2]],
     [0.6, -0.2, -0.3, -0.05, -0.05]),
]


def main():
    out = []
    for name, z, xyz, q in CASES:
        xyz = np.array(xyz)
        c = cn(z, xyz)
        ws, dws = zip(*(weights(zz, c[i], q[i]) for i, zz in enumerate(z)))
        out.append({"name": name, "elements": z, "coords_bohr": xyz.ravel().tolist(), "charges": q,
                    "cn": c.tolist(), "weights": [list(w) for w in ws], "weight_derivatives": [list(d) for d in dws],
                    "c6_first_pair": c6ref(z[0], 0, z[1], 0), "pairwise_energy": two_body(z, xyz, ws)})
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "data", "d4_numpy.json")
    with open(path, "w") as f:
        json.dump(out, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
