#!/usr/bin/env python3
"""The angle across the fusion at an sp3 atom of a five-ring fused, at a
trigonal atom, to a ring of five or six atoms, from MMFF94 and GFN2-xTB
minima, for the window in src/geometry/distgeom/bounds/params.hpp and
tests/python/test_embed.py; written to tests/data/fused_five_ring_sp3_angles.json.

For each molecule: RDKit's ETKDG v3 conformers of seeds 1 to 5 (Chem.AddHs,
which numbers the written atoms first and then each atom's hydrogens in
turn, as tessanor does), each relaxed with MMFF94 (MMFFGetMoleculeForceField,
Minimize maxIts 10000); the lowest of those minima, then relaxed further
with GFN2-xTB (tblite through ASE, BFGS to 0.01 eV/A, 2000 steps at most).
Recorded, 2 decimals: the angle x-c-y across the fusion at the sp3 atom c in
both minima ("mmff_angle", "gfn2_angle"), and every bond length of the
MMFF94 minimum as [a, b, angstrom] ("mmff_bonds"). The last row,
4aH-naphthalene, is a six-ring fused to a six-ring, outside the class.

Run: OMP_NUM_THREADS=2 .reference-env/bin/python scripts/reference/fused_five_ring_sp3_angle_reference.py
"""
import json
import pathlib

import numpy as np
from rdkit import Chem, rdBase
from rdkit.Chem import AllChem, rdDistGeom

OUT = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "fused_five_ring_sp3_angles.json"
# (SMILES, name, x, c, y)
MOLECULES = [
    ("N#C/C(=N/NC1=NNC2=NC3=NNC(=O)C3=C(c3ccco3)C21)C(N)=O", "pyrazoline fused to a dihydropyridine", 5, 22, 16),
    ("C1=CC2C=CC=CC2=C1", "3aH-indene", 1, 2, 3),
    ("C1=CC2C=CC=C2C1", "1,6a-dihydropentalene", 1, 2, 3),
    ("C1CCC2=CCCC2C1", "2,3,3a,4,5,6-hexahydro-1H-indene", 6, 7, 8),
    ("C1=CC2C=CC=CC2=CC1", "4aH-naphthalene", 1, 2, 3),
]
SEEDS = range(1, 6)


def angle(pos, a, c, b):
    u, w = pos[a] - pos[c], pos[b] - pos[c]
    return float(np.degrees(np.arccos(np.clip(np.dot(u, w) / np.linalg.norm(u) / np.linalg.norm(w), -1.0, 1.0))))


def mmff_minimum(mol):
    best = None
    for seed in SEEDS:
        m = Chem.Mol(mol)
        params = rdDistGeom.ETKDGv3()
        params.randomSeed = seed
        if AllChem.EmbedMolecule(m, params) != 0:
            continue
        ff = AllChem.MMFFGetMoleculeForceField(m, AllChem.MMFFGetMoleculeProperties(m))
        ff.Minimize(maxIts=10000)
        energy = ff.CalcEnergy()
        if best is None or energy < best[0]:
            best = (energy, m.GetConformer().GetPositions())
    if best is None:
        raise SystemExit(f"{Chem.MolToSmiles(mol)}: no conformer")
    return best[1]


def gfn2_relaxed(mol, positions):
    from ase import Atoms
    from ase.optimize import BFGS
    from tblite.ase import TBLite

    atoms = Atoms([a.GetSymbol() for a in mol.GetAtoms()], positions=positions)
    atoms.calc = TBLite(method="GFN2-xTB", verbosity=0)
    BFGS(atoms, logfile=None).run(fmax=0.01, steps=2000)
    return atoms.get_positions()


def main():
    rows = []
    for smiles, name, x, c, y in MOLECULES:
        mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
        mmff = mmff_minimum(mol)
        gfn2 = gfn2_relaxed(mol, mmff)
        bonds = [[b.GetBeginAtomIdx(), b.GetEndAtomIdx(),
                  round(float(np.linalg.norm(mmff[b.GetBeginAtomIdx()] - mmff[b.GetEndAtomIdx()])), 3)]
                 for b in mol.GetBonds()]
        rows.append({"smiles": smiles, "name": name, "x": x, "c": c, "y": y,
                     "mmff_angle": round(angle(mmff, x, c, y), 2), "gfn2_angle": round(angle(gfn2, x, c, y), 2),
                     "mmff_bonds": bonds})
        print(f"{name}: MMFF94 {rows[-1]['mmff_angle']} GFN2-xTB {rows[-1]['gfn2_angle']}", flush=True)
    OUT.write_text(json.dumps({"rdkit": rdBase.rdkitVersion, "molecules": rows}, indent=1) + "\n")


if __name__ == "__main__":
    main()
