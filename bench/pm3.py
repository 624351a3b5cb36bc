#!/usr/bin/env python3
"""pm3_calculate beside gfn2_calculate on the same 20–60-atom molecules, one
thread each (TESSANOR_NUM_THREADS=1, OPENBLAS_NUM_THREADS=1): time of a
single point, SCF passes, and the ratio PM3/GFN2 (at most 1 is the target)."""
import os

os.environ.setdefault("TESSANOR_NUM_THREADS", "1")
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
os.environ.setdefault("OMP_NUM_THREADS", "1")

import tessanor
from _timing import alkane, best_of as best

MOLECULES = [
    ("paracetamol", "CC(=O)Nc1ccc(O)cc1"),
    ("caffeine", "Cn1cnc2c1c(=O)n(C)c(=O)n2C"),
    ("ibuprofen", "CC(C)Cc1ccc(cc1)C(C)C(=O)O"),
    ("C10H22", None),
    ("tryptophan", "N[C@@H](Cc1c[nH]c2ccccc12)C(=O)O"),
    ("testosterone", "CC12CCC3C(C1CCC2O)CCC4=CC(=O)CCC34C"),
    ("C20H42", None),
]


def geometry(name, smiles):
    if smiles is None:
        el, pos = alkane(int(name[1:name.index("H")]))
        return el, [v for p in pos for v in p]
    c = tessanor.embed(smiles)
    return list(c.elements), list(c.coords)


for name, smiles in MOLECULES:
    el, flat = geometry(name, smiles)
    p = tessanor.pm3_calculate(el, flat)
    g = tessanor.gfn2_calculate(el, flat)
    t_pm3 = best(lambda: tessanor.pm3_calculate(el, flat))
    t_gfn2 = best(lambda: tessanor.gfn2_calculate(el, flat))
    print(f"{name:17s} {len(el):3d} atoms  pm3 {t_pm3 * 1e3:8.2f} ms ({p.scf_iterations:2d} passes"
          f"{'' if p.converged else ', NOT converged'})  gfn2 {t_gfn2 * 1e3:8.2f} ms  pm3/gfn2 {t_pm3 / t_gfn2:5.2f}",
          flush=True)
