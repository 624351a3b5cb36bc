#!/usr/bin/env python3
"""How far a medium ring bends its alkynes and allenes: the C≡C–C angles at
the sp atoms of cycloalkynes and 10-membered enediynes, and the C=C=C angles
of 1,2-cycloalkadienes, at their MMFF94 and GFN2-xTB minima, for the
ring-alkyne angle window of the embedding bounds and its tests; written to
tests/data/ring_alkyne_angles.json.

For each molecule: 30 RDKit ETKDG v3 conformers (Chem.AddHs, which numbers
the written atoms first and in order, as tessanor does; randomSeed 1; where
it finds none, with random starting coordinates, then KDG, then ETDG), each
relaxed with MMFF94 (maxIters 10000); the lowest is the MMFF94 minimum. That
conformer relaxed again with GFN2-xTB (tblite through ASE, BFGS to a largest
force of 0.01 eV/Å) is the GFN2-xTB minimum. Recorded, in degrees with 2
decimals, for both: the smallest and largest angle x–s–y at a two-coordinate
sp atom s whose triple bond lies in a ring, or whose two double bonds do
(x, y its neighbours; each such
[x, s, y] is listed), and the size of the smallest ring through each such
atom.

Run: OMP_NUM_THREADS=2 .reference-env/bin/python scripts/reference/ring_alkyne_angle_reference.py
(more than 53 min on one thread of an 8-core machine at load average 40-100, beside three other scripts)
"""
import json
import pathlib

import numpy as np
from ase import Atoms
from ase.optimize import BFGS
from rdkit import Chem, rdBase
from rdkit.Chem import AllChem, rdDistGeom, rdMolTransforms
from tblite.ase import TBLite

OUT = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "ring_alkyne_angles.json"
MOLECULES = [
    ("C1CCCC#CCC1", "cyclooctyne"),
    ("C1CCCC#CCCC1", "cyclononyne"),
    ("C1CCCCC#CCCC1", "cyclodecyne"),
    ("C1CCCCCC#CCCC1", "cycloundecyne"),
    ("C1CCCCCC#CCCCC1", "cyclododecyne"),
    ("C1CCCCCCC#CCCCCC1", "cyclotetradecyne"),
    ("C1CC#C/C=C\\C#CC1", "cyclonon-3-ene-1,5-diyne"),
    ("C1CCC#C/C=C\\C#CC1", "cyclodec-3-ene-1,5-diyne"),
    ("C1CCCC#C/C=C\\C#CC1", "cycloundec-3-ene-1,5-diyne"),
    ("C1CCCC#C/C=C\\C#CCC1", "cyclododec-3-ene-1,5-diyne"),
    ("N#CCC12OCC3CCCC4C#C/C=C\\C#CC1(O)CCCC432", "cyano enediyne"),
    ("CC(C)(C)[Si](OCC1CCCC2C#C/C=C\\C#CC3(O)CCCC21/C3=C/C#N)(c1ccccc1)c1ccccc1", "silyl enediyne"),
    ("C1CCC#CCC1", "cycloheptyne"),
    ("CC1(C)CSCC(C)(C)C#C1", "3,3,6,6-tetramethylthiacycloheptyne"),
    ("OCC1C2CCC#CCCC21", "bicyclo[6.1.0]non-4-yn-9-ylmethanol"),
    ("C1CCC=C=CC1", "1,2-cycloheptadiene"),
    ("C1CCCC=C=CC1", "1,2-cyclooctadiene"),
    ("C1CCCCC=C=CC1", "1,2-cyclononadiene"),
    ("C1CCCCCC=C=CC1", "1,2-cyclodecadiene"),
]


def ring_alkyne_angles(mol, conf):
    ring_info = mol.GetRingInfo()
    angles, sizes, centres = [], [], []
    for atom in mol.GetAtoms():
        if atom.GetDegree() != 2:
            continue
        bonds = atom.GetBonds()
        triple = any(b.GetBondType() == Chem.BondType.TRIPLE and b.IsInRing() for b in bonds)
        cumulated = all(b.GetBondType() == Chem.BondType.DOUBLE and b.IsInRing() for b in bonds)
        if not (triple or cumulated):
            continue
        x, y = (n.GetIdx() for n in atom.GetNeighbors())
        angles.append(rdMolTransforms.GetAngleDeg(conf, x, atom.GetIdx(), y))
        sizes.append(ring_info.MinAtomRingSize(atom.GetIdx()))
        centres.append([x, atom.GetIdx(), y])
    return angles, sizes, centres


def starts(mol):
    # ETKDG holds ring alkynes linear too, and finds no conformer of
    # cyclononyne or cyclodecyne from its usual start; the later recipes
    # differ only in where the minimisation starts from.
    recipes = [rdDistGeom.ETKDGv3(), rdDistGeom.ETKDGv3(), rdDistGeom.KDG(), rdDistGeom.ETDG()]
    recipes[1].useRandomCoords = True
    for params in recipes:
        params.randomSeed = 1
        ids = list(AllChem.EmbedMultipleConfs(mol, 30, params))
        if ids:
            return ids
    raise SystemExit(f"{Chem.MolToSmiles(mol)}: no conformer")


def mmff_minimum(mol):
    ids = starts(mol)
    results = AllChem.MMFFOptimizeMoleculeConfs(mol, maxIters=10000)
    best = min(range(len(ids)), key=lambda k: results[k][1] if results[k][0] == 0 else float("inf"))
    if results[best][0] != 0:
        raise SystemExit(f"{Chem.MolToSmiles(mol)}: MMFF94 did not converge")
    return ids[best], results[best][1]


def gfn2_minimum(mol, conf_id):
    conf = mol.GetConformer(conf_id)
    atoms = Atoms(numbers=[a.GetAtomicNum() for a in mol.GetAtoms()],
                  positions=np.array(conf.GetPositions()))
    atoms.calc = TBLite(method="GFN2-xTB", verbosity=0)
    BFGS(atoms, logfile=None).run(fmax=0.01, steps=2000)
    relaxed = Chem.Conformer(conf)
    for k, p in enumerate(atoms.get_positions()):
        relaxed.SetAtomPosition(k, p.tolist())
    return relaxed


def summary(angles):
    return {"min": round(min(angles), 2), "max": round(max(angles), 2)}


def main():
    rows = []
    for smiles, name in MOLECULES:
        mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
        conf_id, energy = mmff_minimum(mol)
        mmff, sizes, centres = ring_alkyne_angles(mol, mol.GetConformer(conf_id))
        gfn2, _, _ = ring_alkyne_angles(mol, gfn2_minimum(mol, conf_id))
        row = {"smiles": smiles, "name": name, "ring_sizes": sorted(set(sizes)), "centres": centres,
               "mmff94": summary(mmff), "gfn2_xtb": summary(gfn2)}
        print(json.dumps(row), flush=True)
        rows.append(row)
    OUT.write_text(json.dumps({"rdkit": rdBase.rdkitVersion, "molecules": rows}, indent=1) + "\n")


if __name__ == "__main__":
    main()
