#!/usr/bin/env python3
"""ReaxFF, EEM and MMFF94-style timings on small systems. The ReaxFF gradient
costs 6n + 1 energies (each O(n^3) in the angle loop and the EEM solve); the
MMFF94-style energy is compared with RDKit's MMFF94 energy of the same
molecule and geometry when RDKit is importable (a different parameterisation,
same functional forms: a rough peer only)."""
import math

import tessanor
from tessanor import alpha
from _timing import best_of as best


def water_box(n_side):
    elements, coords = [], []
    for i in range(n_side):
        for j in range(n_side):
            for k in range(n_side):
                x, y, z = 3.1 * i, 3.1 * j, 3.1 * k
                elements += [8, 1, 1]
                coords += [x, y, z, x + 0.9572, y, z, x - 0.24, y + 0.9266, z]
    return elements, coords


el, xyz = water_box(2)  # 24 atoms
t = best(lambda: alpha.reaxff_gradient(el, xyz))
print(f"reaxff_gradient  {len(el):4d} atoms  {t * 1e3:9.2f} ms  ({(6 * len(el) + 1) / t:9.0f} energies/s)")
t = best(lambda: alpha.reaxff_energy(el, xyz))
print(f"reaxff_energy    {len(el):4d} atoms  {t * 1e3:9.3f} ms")
el, xyz = water_box(5)  # 375 atoms
t = best(lambda: alpha.eem_charges(el, xyz))
print(f"eem_charges      {len(el):4d} atoms  {t * 1e3:9.2f} ms")

smiles = "CCCCCCCCCCCCCCCCCCCC"
try:
    from rdkit import Chem
    from rdkit.Chem import AllChem

    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    AllChem.EmbedMolecule(mol, randomSeed=7)
    coords = [v for p in mol.GetConformer().GetPositions() for v in p]
    props = AllChem.MMFFGetMoleculeProperties(mol)
    ff = AllChem.MMFFGetMoleculeForceField(mol, props)
except ImportError:
    ff = None
    coords = [1.1 * math.sin(0.37 * (k + 1)) + 0.4 * (k // 3) for k in range(3 * 62)]

n = 200
ours = best(lambda: [tessanor.mmff94_energy(smiles, coords) for _ in range(n)]) / n
line = f"mmff94_energy    eicosane (62 atoms)  {ours * 1e6:9.1f} us/call"
if ff is not None:
    peer = best(lambda: [ff.CalcEnergy(coords) for _ in range(n)]) / n
    line += f"   RDKit MMFF CalcEnergy {peer * 1e6:9.1f} us/call   ratio {ours / peer:.2f}x (ours parses SMILES too)"
else:
    line += "   (RDKit not importable: no peer)"
print(line)
