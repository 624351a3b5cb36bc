#!/usr/bin/env python3
"""MMFF94 and GFN2-xTB minima of the molecules whose angles set the
heteroaromatic ring increments (src/geometry/distgeom/bounds/hetero_rings.cpp)
and the angles at a sulfonyl OH or NH2 and at an amide, aniline or amine NH2
(src/geometry/distgeom/bounds/geometry.hpp), written to
tests/data/hetero_ring_angles.json:

    OMP_NUM_THREADS=1 .reference-env/bin/python scripts/reference/hetero_ring_angle_reference.py

(a few minutes). Per molecule: RDKit's ETKDG v3 conformer of seed 1 relaxed
with MMFF94 (MMFFOptimizeMolecule, maxIters 10000), then that minimum relaxed
with GFN2-xTB (tblite through ASE, BFGS to 0.01 eV/A). Per SMARTS pattern,
the distinct angles (first three atoms of each match, to 0.1 degree) in each.
"""
import json
import pathlib

import numpy as np
from ase import Atoms
from ase.optimize import BFGS
from rdkit import Chem
from rdkit.Chem import AllChem
from tblite.ase import TBLite

OUT = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "hetero_ring_angles.json"
MOLECULES = [
    ("pyridine", "c1ccncc1", ["[#6]:[#7]:[#6]", "[#7]:[#6]:[#6]", "[#6]:[#6]:[#6]"]),
    ("pyrimidine", "c1cncnc1", ["[#7]:[#6]:[#7]", "[#6]:[#7]:[#6]", "[#7]:[#6]:[#6]", "[#6]:[#6]:[#6]"]),
    ("pyrazine", "c1cnccn1", ["[#6]:[#7]:[#6]", "[#7]:[#6]:[#6]"]),
    ("pyridazine", "c1ccnnc1", ["[#6]:[#7]:[#7]", "[#7]:[#6]:[#6]", "[#6]:[#6]:[#6]"]),
    ("1,3,5-triazine", "c1ncncn1", ["[#7]:[#6]:[#7]", "[#6]:[#7]:[#6]"]),
    ("thiophene", "c1ccsc1", ["[#6]:[#16]:[#6]", "[#6]:[#6]:[#16]", "[#6]:[#6]:[#6]"]),
    ("thiazole", "c1cscn1", ["[#6]:[#16]:[#6]", "[#7]:[#6]:[#16]", "[#6]:[#6]:[#16]", "[#6]:[#7]:[#6]",
                             "[#6]:[#6]:[#7]"]),
    ("furan", "c1ccoc1", ["[#6]:[#8]:[#6]", "[#8]:[#6]:[#6]", "[#6]:[#6]:[#6]", "[H][#6]:[#8]", "[H][#6](:[#8]):[#6]"]),
    ("pyrazole", "c1cc[nH]n1", ["[#6]:[#7]:[#7]", "[#7]:[#6]:[#6]", "[#6]:[#6]:[#6]"]),
    ("1-methylimidazole", "Cn1ccnc1", ["[#6]:[#7]:[#6]", "[#7]:[#6]:[#7]", "[#7]:[#6]:[#6]"]),
    ("1,2,4-triazole", "c1nc[nH]n1", ["[#6]:[#7]:[#7]", "[#7]:[#6]:[#7]", "[#6]:[#7]:[#6]"]),
    ("methanesulfonic acid", "CS(=O)(=O)O", ["[H]OS"]),
    ("methanesulfonamide", "CS(N)(=O)=O", ["[H]NS", "[H]N[H]"]),
    ("benzenesulfonamide", "NS(=O)(=O)c1ccccc1", ["[H]NS", "[H]N[H]"]),
    ("acetamide", "CC(N)=O", ["[H]N[H]", "[H]N[#6]"]),
    ("benzamide", "NC(=O)c1ccccc1", ["[H]N[H]", "[H]N[#6]"]),
    ("urea", "NC(N)=O", ["[H]N[H]", "[H]N[#6]"]),
    ("aniline", "Nc1ccccc1", ["[H]N[H]", "[H]N[#6]"]),
    ("2-aminopyridine", "Nc1ccccn1", ["[H]N[H]", "[H]N[#6]"]),
    ("2-aminopyrimidine", "Nc1ncccn1", ["[H]N[H]", "[H]N[#6]"]),
    ("methylamine", "CN", ["[H]N[H]", "[H]N[#6]"]),
]


def angle(p, a, c, b):
    u, v = p[a] - p[c], p[b] - p[c]
    return float(np.degrees(np.arccos(np.clip(np.dot(u, v) / np.linalg.norm(u) / np.linalg.norm(v), -1.0, 1.0))))


def minima(smiles):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    AllChem.EmbedMolecule(mol, randomSeed=1)
    AllChem.MMFFOptimizeMolecule(mol, maxIters=10000)
    mmff = mol.GetConformer().GetPositions()
    atoms = Atoms([a.GetSymbol() for a in mol.GetAtoms()], positions=mmff)
    atoms.calc = TBLite(method="GFN2-xTB", verbosity=0, charge=Chem.GetFormalCharge(mol))
    BFGS(atoms, logfile=None).run(fmax=0.01, steps=2000)
    return mol, mmff, atoms.get_positions()


def main():
    rows = []
    for name, smiles, patterns in MOLECULES:
        mol, mmff, gfn2 = minima(smiles)
        row = {"name": name, "smiles": smiles, "angles": []}
        for pattern in patterns:
            matches = mol.GetSubstructMatches(Chem.MolFromSmarts(pattern))
            row["angles"].append({
                "pattern": pattern,
                "mmff94": sorted({round(angle(mmff, *m[:3]), 1) for m in matches}),
                "gfn2": sorted({round(angle(gfn2, *m[:3]), 1) for m in matches}),
            })
        rows.append(row)
        print(name, row["angles"], flush=True)
    OUT.write_text(json.dumps(rows, indent=1) + "\n")


if __name__ == "__main__":
    main()
