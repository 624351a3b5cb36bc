"""Reference values for the ReaxFF/EEM tests (tests/data/reaxff_reference.json).

An independent NumPy transcription of the model: bond orders with the
over-coordination correction, bonded terms, EEM charges from LAPACK's solver
and the tapered non-bonded terms. Run from the repository root:

    .reference-env/bin/python scripts/reference/reaxff_reference.py
"""
import json
import math

import numpy as np

# element: r_sigma, r_pi, r_pipi, p_bo1..p_bo6, valence
REC = {
    1: (0.656, 0.0, 0.0, -0.05, 6.9136, 0.0, 6.0, 0.0, 6.0, 1.0),
    6: (1.3825, 1.1359, 1.2104, -0.0777, 6.7268, -0.1, 9.1628, -0.1418, 13.3056, 4.0),
    7: (1.238, 1.1748, 1.063, -0.1, 6.8773, -0.1193, 7.8431, -0.1418, 13.126, 3.0),
    8: (1.2477, 1.0863, 0.0, -0.1363, 5.6346, -0.1743, 7.6279, 0.0, 6.0, 2.0),
}
DE = {(1, 1): 104.2, (6, 6): 145.0, (1, 6): 99.0, (1, 8): 111.0, (6, 8): 85.0, (6, 7): 73.0}
EEM = {1: (3.7248, 9.6093, 0.8203), 6: (5.9666, 7.0, 0.9), 7: (6.8418, 8.0555, 0.782), 8: (8.5, 8.3122, 1.0898)}
VDW = {1: (3.195, 0.02), 6: (3.851, 0.0951), 7: (3.66, 0.0774), 8: (3.5, 0.0957), 9: (3.364, 0.0725),
       16: (4.035, 0.25), 17: (3.947, 0.227)}
CUT = 10.0


def rec_el(z):
    return z if z in REC else 8


def tap(r):
    if r >= CUT:
        return 0.0
    t = r / CUT
    return 20 * t**7 - 70 * t**6 + 84 * t**5 - 35 * t**4 + 1


def bond_orders(el, x):
    n = len(el)
    bo = np.zeros((n, n, 4))
    for i in range(n):
        for j in range(i + 1, n):
            r = float(np.linalg.norm(x[i] - x[j]))
            if r > CUT or r < 0.01:
                continue
            a, b = REC[rec_el(el[i])], REC[rec_el(el[j])]
            parts = []
            for k in range(3):
                r0 = (a[k] + b[k]) / 2
                parts.append(math.exp(a[3 + 2 * k] * (r / r0) ** a[4 + 2 * k]) if r0 > 0.01 else 0.0)
            t = tap(r)
            v = [t * sum(parts)] + [t * p for p in parts]
            bo[i, j] = v
            bo[j, i] = v
    delta = [bo[i, :, 0].sum() - REC[rec_el(el[i])][9] for i in range(n)]
    for i in range(n):
        if delta[i] <= 0:
            continue
        fi = 1 / (1 + math.exp(delta[i]))
        for j in range(n):
            if j == i or bo[i, j, 0] <= 1e-6:
                continue
            fj = 1 / (1 + math.exp(delta[j])) if delta[j] > 0 else 1.0
            bo[i, j] *= fi * fj
    return bo


def bonded(el, x, bo):
    n = len(el)
    bond = angle = over = under = 0.0
    for i in range(n):
        for j in range(i + 1, n):
            if bo[i, j, 0] >= 1e-4:
                key = tuple(sorted((rec_el(el[i]), rec_el(el[j]))))
                s = bo[i, j, 1]
                bond -= DE.get(key, 100.0) * s * math.exp(-0.2 * (1 - s**6.25))
    for b in range(n):
        for a in range(n):
            if a == b or bo[a, b, 0] < 0.01:
                continue
            for c in range(a + 1, n):
                if c == b or bo[b, c, 0] < 0.01:
                    continue
                u, v = x[a] - x[b], x[c] - x[b]
                ct = np.clip(u @ v / (np.linalg.norm(u) * np.linalg.norm(v) + 1e-30), -1, 1)
                angle += 50 * min(bo[a, b, 0], 1) * min(bo[b, c, 0], 1) * (1 - math.cos(math.acos(ct) - 1.9106119321581925))
    for a in range(n):
        d = bo[a, :, 0].sum() - REC[rec_el(el[a])][9]
        if d > 0:
            over += 50 * d / (d + 3)
        elif d < 0:
            under += 10 * -d
    return dict(bond=bond, angle=angle, over=over, under=under, total=bond + angle + over + under)


def eem(el, x):
    n = len(el)
    if n == 0:
        return []
    a = np.zeros((n + 1, n + 1))
    b = np.zeros(n + 1)
    p = [EEM.get(z, (5.0, 7.0, 0.9)) for z in el]
    # Standard EEM of ReaxFF: 2*eta on the diagonal, shielding by
    # gamma_ij = sqrt(gamma_i * gamma_j) taken as an inverse length.
    for i in range(n):
        a[i, i] = 2 * p[i][1]
        b[i] = -p[i][0]
        a[i, n] = a[n, i] = 1
        for j in range(i + 1, n):
            r = np.linalg.norm(x[i] - x[j])
            g = math.sqrt(p[i][2] * p[j][2])
            a[i, j] = a[j, i] = 14.4 / (r**3 + g**-3) ** (1 / 3)
    return list(np.linalg.solve(a, b)[:n])


def nonbonded(el, x, q):
    vdw = coul = 0.0
    for i in range(len(el)):
        for j in range(i + 1, len(el)):
            r = float(np.linalg.norm(x[i] - x[j]))
            if r > CUT or r < 0.01:
                continue
            t = tap(r)
            (ri, ei), (rj, ej) = VDW.get(el[i], (3.5, 0.05)), VDW.get(el[j], (3.5, 0.05))
            s = (ri + rj) / 2 / 2 ** (1 / 6) / (r**7 + 1) ** (1 / 7)
            vdw += t * 4 * math.sqrt(ei * ej) * (s**12 - s**6)
            coul += t * 332.0638 * q[i] * q[j] / (r**3 + 0.125) ** (1 / 3)
    return vdw, coul


SYSTEMS = {
    "h2": ([1, 1], [[0, 0, 0], [0.74, 0, 0]]),
    "water": ([8, 1, 1], [[0, 0, 0], [0.9572, 0, 0], [-0.2400, 0.9266, 0]]),
    "methane": ([6, 1, 1, 1, 1], [[0, 0, 0], [0.629, 0.629, 0.629], [-0.629, -0.629, 0.629],
                                  [-0.629, 0.629, -0.629], [0.629, -0.629, -0.629]]),
    "hc": ([1, 6], [[0, 0, 0], [1.1, 0, 0]]),
    "ch": ([6, 1], [[0, 0, 0], [1.1, 0, 0]]),
    "hcn": ([1, 6, 7], [[-1.066, 0, 0], [0, 0, 0], [1.156, 0, 0]]),
    "ethylene": ([6, 6, 1, 1, 1, 1], [[0, 0, 0.667], [0, 0, -0.667], [0, 0.923, 1.238], [0, -0.923, 1.238],
                                      [0, 0.923, -1.238], [0, -0.923, -1.238]]),
    "h2s": ([16, 1, 1], [[0, 0, 0], [1.336, 0, 0], [-0.05, 1.335, 0.1]]),
    "formaldehyde_no": ([7, 8, 1], [[0, 0, 0], [1.21, 0, 0], [-0.5, 0.9, 0.2]]),
    "far_pair": ([6, 8], [[0, 0, 0], [10.5, 0, 0]]),
    "methanol": ([6, 8, 1, 1, 1, 1], [[-0.0469, 0.6646, 0.0], [-0.0469, -0.7580, 0.0], [-1.0904, 0.9705, 0.0],
                                      [0.4376, 1.0633, 0.8920], [0.4376, 1.0633, -0.8920], [0.8723, -1.0561, 0.0]]),
}


def main():
    out = {}
    for name, (el, xyz) in SYSTEMS.items():
        x = np.array(xyz, dtype=float)
        bo = bond_orders(el, x)
        bd = bonded(el, x, bo)
        q = eem(el, x)
        vdw, coul = nonbonded(el, x, q)
        out[name] = dict(
            elements=el,
            coords=[float(v) for v in x.ravel()],
            bond_orders=[[float(v) for v in bo[i, j]] for i in range(len(el)) for j in range(len(el))],
            bonded=bd,
            charges=[float(v) for v in q],
            van_der_waals=vdw,
            coulomb=coul,
            total=coul + vdw + bd["total"],
        )
    with open("tests/data/reaxff_reference.json", "w") as f:
        f.write("{\n")
        f.write(",\n".join(f"{json.dumps(k)}: {json.dumps(v)}" for k, v in out.items()))
        f.write("\n}\n")


if __name__ == "__main__":
    main()
