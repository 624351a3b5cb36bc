"""Reference runs of the growing-string search on analytic surfaces
(tests/data/gsm_reference.json), re-implemented here from the published
steps with NumPy: growth from both ends, in-place perpendicular relaxation,
spacing and gradient stop tests, first-maximum guess, perpendicular saddle
refinement (at most 20 steps), every step capped at 0.1 Å per atom.

Run: .reference-env/bin/python scripts/reference/gsm_reference.py > tests/data/gsm_reference.json
"""
import json
import math
import sys

import numpy as np

MB = [(-200.0, -1.0, 0.0, -10.0, 1.0, 0.0), (-100.0, -1.0, 0.0, -10.0, 0.0, 0.5),
      (-170.0, -6.5, 11.0, -6.5, -0.5, 1.5), (15.0, 0.7, 0.6, 0.7, -1.0, 1.0)]


def muller_brown(p):
    # Müller & Brown, Theor. Chim. Acta 53, 75 (1979), scaled by 0.001 as tessanor.potentials.
    x, y = p[0], p[1]
    t = [A * math.exp(a * (x - x0) ** 2 + b * (x - x0) * (y - y0) + c * (y - y0) ** 2) for A, a, b, c, x0, y0 in MB]
    return 0.001 * (t[3] + ((t[0] + t[1]) + t[2]))


def double_well(p):
    x, y = p[0], p[1]
    return (x * x - 1.0) ** 2 + 2.0 * (y - 0.5 * (1.0 - x * x)) ** 2


def flat(p):
    return 0.0


def plane(p):
    # Rises along y only; the path runs along x, so nothing stops the growth.
    return 50.0 * p[1] + 0.0 * p[0]


SURFACES = {"muller_brown": muller_brown, "double_well": double_well, "flat": flat, "plane": plane}


def unit(d):
    n = np.linalg.norm(d)
    return d / n if n > 1e-15 else d


def grad(f, x, h):
    g = np.zeros_like(x)
    for k in range(len(x)):
        xp, xm = x.copy(), x.copy()
        xp[k] += h
        xm[k] -= h
        g[k] = (f(xp) - f(xm)) / (2 * h)
    return g


def perp(f, x, tau, h):
    g = grad(f, x, h)
    return g - np.dot(g, tau) * tau


def tangent(nodes, i):
    last = len(nodes) - 1
    if i == 0:
        return unit(nodes[1] - nodes[0])
    if i == last:
        return unit(nodes[last] - nodes[last - 1])
    return unit(nodes[i + 1] - nodes[i - 1])


def step(x, g, scale):
    s = scale * g
    largest = max(np.linalg.norm(s[3 * a:3 * a + 3]) for a in range(len(s) // 3))
    factor = 0.1 / largest if largest > 0.1 else 1.0
    return x - factor * s


def gsm(f, r, p, n_nodes=9, step_size=0.1, grad_tol=0.5, max_iter=100, h=0.005):
    r, p = np.array(r, float), np.array(p, float)
    nodes = [r.copy(), r + (p - r) * 0.5, p.copy()]
    it = 0
    while it != max_iter:
        it += 1
        if len(nodes) >= n_nodes:
            break
        nodes.insert(1, nodes[0] + (nodes[1] - nodes[0]) * 0.5)
        if len(nodes) < n_nodes:
            nodes.insert(len(nodes) - 1, nodes[-2] + (nodes[-1] - nodes[-2]) * 0.5)
        for i in range(1, len(nodes) - 1):
            nodes[i] = step(nodes[i], perp(f, nodes[i], tangent(nodes, i), h), step_size)
        spacing = [np.linalg.norm(nodes[i + 1] - nodes[i]) for i in range(len(nodes) - 1)]
        if max(spacing) <= 2 * step_size and len(nodes) > 4:
            break
        m = max(np.linalg.norm(perp(f, nodes[i], tangent(nodes, i), h)) for i in range(1, len(nodes) - 1))
        if m < grad_tol:
            break
    energies = [f(x) for x in nodes]
    inner = energies[1:-1]
    ts = 1 + int(np.argmax(inner))
    x = nodes[ts].copy()
    tau = unit(nodes[ts + 1] - nodes[ts - 1])
    for _ in range(20):
        g = perp(f, x, tau, h)
        if np.linalg.norm(g) < 0.01:
            break
        x = step(x, g, 0.1 * step_size)
    ts_energy = f(x)
    return {
        "path_energies": energies, "path_coords": [n.tolist() for n in nodes], "ts_coords": x.tolist(),
        "ts_energy": ts_energy, "reverse_barrier": ts_energy - f(p), "ts_node_index": ts, "n_nodes": len(nodes),
        "energy_evaluations": (2 * it * len(nodes) + 40) * len(r),
    }


CASES = [
    ("muller_brown", [-0.050, 0.467, 0.0], [0.623, 0.028, 0.0], 9),
    ("double_well", [-1.0, 0.0, 0.0], [1.0, 0.0, 0.0], 9),
    ("double_well", [-1.0, 0.0, 0.0], [1.0, 0.0, 0.0], 2),
    ("double_well", [-1.0, 0.0, 0.0], [1.0, 0.0, 0.0], 3),
    ("double_well", [-1.0, 0.0, 0.0], [1.0, 0.0, 0.0], 4),
    ("plane", [-2.0, 0.0, 0.0], [2.0, 0.0, 0.0], 9),
    ("flat", [-2.0, 0.0, 0.0], [2.0, 0.0, 0.0], 9),
]


def main():
    out = []
    for surface, r, p, n in CASES:
        res = gsm(SURFACES[surface], r, p, n_nodes=n)
        res.update({"surface": surface, "reactant": r, "product": p, "n_nodes_requested": n})
        out.append(res)
    json.dump(out, sys.stdout, indent=1)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
