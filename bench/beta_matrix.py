#!/usr/bin/env python3
"""Experimental matrix methods from Python: kpm_dos (order 100) and
kpm_mulliken on alkane chains, eht_randnla beside eht_calculate, sdr_embed_py
on complete distance sets, beta_psd_projection, and cpm_charges at 2000 atoms.
Baselines: the Parts' own cost counted in dense products (numpy's product on
one thread where numpy is importable, beside beta_psd_projection, which is one
wrapped eigen-decomposition plus two products) and numpy.linalg.solve for CPM."""
import math
import os

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
os.environ.setdefault("OMP_NUM_THREADS", "1")

import tessanor  # noqa: E402
from tessanor import alpha, beta  # noqa: E402
from _timing import alkane, best_of as best  # noqa: E402

try:
    import numpy as np
except ImportError:
    np = None


def flat(pos):
    return [v for p in pos for v in p]


def n_basis(el):
    return sum(4 if z != 1 else 1 for z in el)


def product_time(n, count):
    if np is None:
        return None
    a = np.random.default_rng(0).normal(size=(n, n))
    return best(lambda: a @ a, 5) * count


for carbons in (16, 33, 66):
    el, pos = alkane(carbons)
    xyz = flat(pos)
    n = n_basis(el)
    t = best(lambda: beta.kpm_dos(el, xyz), 2)
    ref = product_time(n, 98)
    extra = f"  98 numpy products {ref * 1e3:8.2f} ms  ratio {t / ref:5.2f}" if ref else ""
    print(f"kpm_dos       {len(el):4d} atoms n={n:4d} {t * 1e3:9.2f} ms{extra}")

for carbons in (6, 16, 33):
    el, pos = alkane(carbons)
    xyz = flat(pos)
    n = n_basis(el)
    t = best(lambda: beta.kpm_mulliken(el, xyz), 2)
    ref = product_time(n, 61 * 98)
    extra = f"  61*98 numpy products {ref * 1e3:8.2f} ms  ratio {t / ref:5.3f}" if ref else ""
    print(f"kpm_mulliken  {len(el):4d} atoms n={n:4d} {t * 1e3:9.2f} ms{extra}")

for carbons in (16, 33, 66):
    el, pos = alkane(carbons)
    xyz = flat(pos)
    t = best(lambda: beta.eht_randnla(el, xyz), 2)
    e = best(lambda: tessanor.eht_calculate(el, xyz), 2)
    print(f"eht_randnla   {len(el):4d} atoms {t * 1e3:9.2f} ms  eht_calculate {e * 1e3:8.2f} ms  ratio {t / e:5.2f}")

for natoms in (50, 200):
    el, pos = alkane((natoms - 2) // 3)
    pos = pos[:natoms]
    pairs = [(i, j, math.dist(pos[i], pos[j])) for i in range(len(pos)) for j in range(i + 1, len(pos))]
    t = best(lambda: alpha.sdr_embed_py(pairs, len(pos)), 2)
    m = [0.0] * (len(pos) ** 2)
    for i in range(len(pos)):
        m[i * len(pos) + i] = 1.0
    one = best(lambda: beta.beta_psd_projection(m, len(pos)), 3)
    r = alpha.sdr_embed_py(pairs, len(pos))
    passes = r.convergence.iterations + 3
    line = (f"sdr_embed_py  {len(pos):4d} atoms {t * 1e3:9.2f} ms  {passes} decompositions, one pass "
            f"{t / passes * 1e3:8.2f} ms  eigen+2 products {one * 1e3:8.2f} ms  ratio {t / passes / one:5.2f}")
    if np is not None:
        a = np.array(m).reshape(len(pos), len(pos))
        line += f"  numpy eigh {best(lambda: np.linalg.eigh(a), 3) * 1e3:8.2f} ms"
    print(line)

for dim in (100, 500):
    m = [math.sin(i) for i in range(dim * dim)]
    t = best(lambda: beta.beta_psd_projection(m, dim), 3)
    line = f"psd_projection dim {dim:4d} {t * 1e3:9.2f} ms"
    if np is not None:
        a = np.array(m).reshape(dim, dim)
        line += f"  numpy eigh {best(lambda: np.linalg.eigh(a), 3) * 1e3:8.2f} ms"
    print(line)

el, pos = alkane(666)
el, pos = el[:2000], pos[:2000]
xyz = flat(pos)
t = best(lambda: beta.cpm_charges(el, xyz), 2)
line = f"cpm_charges   {len(el):4d} atoms {t * 1e3:9.2f} ms"
if np is not None:
    def numpy_cpm():
        p = np.array(pos)
        r = np.linalg.norm(p[:, None, :] - p[None, :, :], axis=2)
        j = np.where(r > 1e-10, 14.3996 / (np.where(r > 1e-10, r, 1.0) * 78.5), 0.0)
        eta = np.where(np.array(el) == 1, 6.43, 5.0)
        chi = np.where(np.array(el) == 1, 7.17, 6.27)
        np.fill_diagonal(j, eta)
        return np.linalg.solve(j, -chi)
    ref = best(numpy_cpm, 2)
    line += f"  numpy solve (J built in numpy) {ref * 1e3:8.2f} ms  ratio {t / ref:5.2f}"
print(line)
