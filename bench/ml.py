#!/usr/bin/env python3
"""Machine-learned models from Python: ani_calculate on alkanes of 20-200
atoms with 1 and 8 worker threads (separate processes: the pool size is read
once), and ml_descriptors against RDKit computing the same quantities from
SMILES (goal: at least 2x)."""
import os
import pathlib
import subprocess
import sys

import tessanor
from _timing import alkane as alkane_positions, best_of as best

HERE = pathlib.Path(__file__).resolve().parent
DATA = HERE.parent / "tests" / "data"


def alkane(n):
    """The shared chain with flat coordinates."""
    el, pos = alkane_positions(n)
    return el, [v for p in pos for v in p]


if len(sys.argv) > 1 and sys.argv[1] == "--ani":
    for carbons in (6, 16, 33, 66):
        el, x = alkane(carbons)
        t = best(lambda: tessanor.ani_calculate(el, x), repeat=5)
        print(f"{len(el)} {t * 1e3:.3f}")
    sys.exit(0)


def ani_times(threads):
    env = dict(os.environ, TESSANOR_NUM_THREADS=str(threads))
    out = subprocess.run([sys.executable, __file__, "--ani"], env=env, capture_output=True, text=True, check=True)
    return [tuple(float(v) for v in line.split()) for line in out.stdout.splitlines()]


print("ani_calculate (energy and forces, placeholder model built per call)")
for (n, one), (_, eight) in zip(ani_times(1), ani_times(8)):
    print(f"  {int(n):4d} atoms   1 thread {one:8.2f} ms   8 threads {eight:7.2f} ms   efficiency {one / (8 * eight):5.0%}")

smiles = [s.strip() for s in (DATA / "druglike_200.smi").read_text().splitlines() if s.strip()]
ours = best(lambda: [tessanor.ml_descriptors(s) for s in smiles])
line = f"ml_descriptors   {len(smiles)} molecules  {ours * 1e3:8.2f} ms"
try:
    from rdkit import Chem
    from rdkit.Chem import Descriptors, rdMolDescriptors

    def rdkit_same(s):
        mol = Chem.AddHs(Chem.MolFromSmiles(s))
        dm = Chem.GetDistanceMatrix(mol)
        return (Descriptors.MolWt(mol), mol.GetNumHeavyAtoms(), mol.GetNumBonds(),
                rdMolDescriptors.CalcNumRotatableBonds(mol), rdMolDescriptors.CalcFractionCSP3(mol), dm.sum() / 2,
                rdMolDescriptors.CalcNumRings(mol))

    peer = best(lambda: [rdkit_same(s) for s in smiles])
    line += f"   RDKit {peer * 1e3:8.2f} ms   speed-up {peer / ours:5.1f}x"
except ImportError:
    line += "   (RDKit not importable: no peer)"
print(line)
