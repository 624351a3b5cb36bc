#!/usr/bin/env python3
"""EHT analyses on alkane chains of about 10, 50, 100 and 200 atoms, each as a
multiple of eht_calculate on the same molecule; RDKit's rdEHTTools.RunMol
(EHT with charges and overlap populations) beside population where
importable; the ESP grid against a vectorised NumPy evaluation of the same
point-charge sum on the same grid."""

import tessanor
from _timing import alkane, best_of as best
from eht import rdkit_peer

ANALYSES = ["population", "bond_orders", "reactivity_ranking", "dipole", "dos", "fukui_descriptors", "esp"]

for n in (3, 16, 33, 66):
    el, pos = alkane(n)
    flat = [v for p in pos for v in p]
    base = best(lambda: tessanor.eht_calculate(el, flat))
    parts = []
    for name in ANALYSES:
        f = getattr(tessanor, name)
        parts.append(f"{name} {best(lambda: f(el, flat)) / base:4.2f}x")
    line = f"C{n:<3d} {len(el):4d} atoms  eht_calculate {base * 1e3:8.2f} ms  " + "  ".join(parts)
    peer = rdkit_peer(el, pos)
    if peer is not None:
        pop = best(lambda: tessanor.population(el, flat))
        line += f"  | rdkit RunMol / population {best(peer) / pop:4.2f}x"
    print(line, flush=True)

try:
    import numpy as np
except ImportError:
    np = None
if np is not None:
    for n in (16, 66):
        el, pos = alkane(n)
        flat = [v for p in pos for v in p]
        grid = tessanor.esp(el, flat)
        q = np.array(tessanor.population(el, flat).mulliken_charges)
        xyz = np.array(pos)

        def numpy_esp():
            nx, ny, nz = grid.dims
            ax = [grid.origin[k] + grid.spacing * np.arange(grid.dims[k]) for k in range(3)]
            pts = np.stack(np.meshgrid(*ax, indexing="ij"), -1).reshape(-1, 3)
            v = np.zeros(len(pts))
            for a in range(len(q)):  # atom by atom: a points x atoms array would not fit
                d = np.sqrt(((pts - xyz[a]) ** 2).sum(1))
                v += q[a] / (np.maximum(d, 0.1) * 1.8897268777743552)
            return v

        ours = best(lambda: tessanor.esp(el, flat)) - best(lambda: tessanor.population(el, flat))
        theirs = best(numpy_esp)
        print(f"esp grid C{n:<3d} {len(el):4d} atoms {len(grid.values)} points  numpy / ours {theirs / ours:5.1f}x"
              " (ours without its population run)", flush=True)
