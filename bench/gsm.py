#!/usr/bin/env python3
"""Growing-string search through Python with the UFF and GFN2 backends, torsion refinement by CGA motors against RDKit's
SetDihedralRad on the same conformer when RDKit is importable, and a CGA turn of 100 atoms against numpy building and
applying the same 3 x 3 rotation to an array of them. The share of
time inside the backend and the per-single-point cost are in gsm_bench."""
import math
import os

import tessanor
from tessanor import alpha
from _timing import best_of as best, best_per_call

for smiles in ["CC", "CCCC", "CCO"]:
    mol = tessanor.embed(smiles)
    product = [v + (0.3 if k % 3 == 1 else 0.0) for k, v in enumerate(mol.coords)]
    t = best(lambda: alpha.gsm_find_ts(smiles, mol.coords, product))
    res = alpha.gsm_find_ts(smiles, mol.coords, product)
    print(f"gsm_find_ts uff {smiles:6s} {mol.num_atoms:3d} atoms  {t * 1e3:8.2f} ms  "
          f"(nominal {res.energy_evaluations} single points, {res.energy_evaluations / t:9.0f} /s)")

mol = tessanor.embed("O")
product = [v + (0.2 if k % 3 == 1 else 0.0) for k, v in enumerate(mol.coords)]
t = best(lambda: alpha.gsm_find_ts("O", mol.coords, product, method="gfn2"), repeat=1)
res = alpha.gsm_find_ts("O", mol.coords, product, method="gfn2")
one = best(lambda: tessanor.gfn2_calculate(mol.elements, mol.coords), repeat=5)
print(f"gsm_find_ts gfn2 O        3 atoms  {t * 1e3:8.1f} ms  (nominal {res.energy_evaluations} single points; "
      f"one gfn2_calculate {one * 1e3:.2f} ms)")

try:
    from rdkit import Chem
    from rdkit.Chem import AllChem, rdMolTransforms
except ImportError:
    Chem = None

# The call is timed on lists the caller holds, as RDKit's is on a conformer it holds; the second figure adds
# reading mol.elements and mol.coords, which builds two new lists per call (the form this bench timed before).
for smiles in ["CC(=O)Oc1ccccc1C(=O)O", "CN(C)CCOC(c1ccccc1)c1ccccc1"]:
    mol = tessanor.embed(smiles)
    bonds = [(a, b) for a, b, _ in mol.bonds]
    j, k = next((a, b) for a, b in bonds if mol.elements[a] > 1 and mol.elements[b] > 1)
    i = next(b if a == j else a for a, b in bonds if j in (a, b) and k not in (a, b))
    l = next(b if a == k else a for a, b in bonds if k in (a, b) and j not in (a, b))
    elements, coords, torsion = mol.elements, mol.coords, [i, j, k, l]
    refine = alpha.refine_torsion_cga
    calls = [lambda: refine(elements, coords, bonds, torsion, 1.0),
             lambda: refine(mol.elements, mol.coords, bonds, [i, j, k, l], 1.0)]
    if Chem is not None:
        rd = Chem.AddHs(Chem.MolFromSmiles(smiles))
        AllChem.EmbedMolecule(rd, randomSeed=7)
        conf = rd.GetConformer()
        b = next(x for x in rd.GetBonds() if not x.IsInRing() and x.GetBeginAtom().GetDegree() > 1
                 and x.GetEndAtom().GetDegree() > 1)
        rj, rk = b.GetBeginAtomIdx(), b.GetEndAtomIdx()
        ri = next(a.GetIdx() for a in b.GetBeginAtom().GetNeighbors() if a.GetIdx() != rk)
        rl = next(a.GetIdx() for a in b.GetEndAtom().GetNeighbors() if a.GetIdx() != rj)
        set_dihedral = rdMolTransforms.SetDihedralRad
        calls.append(lambda: set_dihedral(conf, ri, rj, rk, rl, -1.0))
    times = best_per_call(calls, 2000)
    (ours, ours_cpu), (read, read_cpu) = times[0], times[1]
    line = (f"refine_torsion_cga {mol.num_atoms:3d} atoms  {ours * 1e6:6.2f} us/call (CPU {ours_cpu * 1e6:6.2f})  "
            f"with attribute reads {read * 1e6:6.2f} (CPU {read_cpu * 1e6:6.2f})")
    if Chem is not None:
        peer, peer_cpu = times[2]
        line += (f"   RDKit SetDihedralRad {peer * 1e6:6.2f} us/call (CPU {peer_cpu * 1e6:6.2f})   ratio "
                 f"{ours / peer:.2f}x (CPU {ours_cpu / peer_cpu:.2f}x; with reads {read / peer:.2f}x) (goal 1x)")
    else:
        line += "   (RDKit not importable: no peer)"
    print(line + f"   load {os.getloadavg()[0]:.1f}", flush=True)

import numpy as np

coords = [8.0 * math.sin(1.7 * a + 2.3 * d) for a in range(100) for d in range(3)]
indices = list(range(100))
axis_a, axis_b, angle = [0.4, -0.3, 1.1], [-2.0, 0.7, 0.9], 2.3
xyz = np.array(coords).reshape(-1, 3)


def numpy_turn():
    # Rodrigues' matrix about the line a -> b, applied to every row.
    a = np.array(axis_a)
    u = np.array(axis_b) - a
    u /= np.linalg.norm(u)
    k = np.array([[0.0, -u[2], u[1]], [u[2], 0.0, -u[0]], [-u[1], u[0], 0.0]])
    r = np.eye(3) + math.sin(angle) * k + (1.0 - math.cos(angle)) * (k @ k)
    return (xyz - a) @ r.T + a


assert np.allclose(np.array(alpha.rotate_dihedral_cga(coords, indices, axis_a, axis_b, angle)).reshape(-1, 3), numpy_turn(),
                   atol=1e-12)
n = 2000
ours = best(lambda: [alpha.rotate_dihedral_cga(coords, indices, axis_a, axis_b, angle) for _ in range(n)]) / n
peer = best(lambda: [numpy_turn() for _ in range(n)]) / n
print(f"rotate_dihedral_cga 100 atoms {ours * 1e6:8.1f} us/call   numpy 3x3 rotation {peer * 1e6:8.1f} us/call   "
      f"ratio {ours / peer:.2f}x (goal 3x)")
