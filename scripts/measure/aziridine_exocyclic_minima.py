#!/usr/bin/env python3
"""The exocyclic angle at an aziridine N (ring C-N-substituent) in MMFF94
minima: each molecule embedded with ETKDG (RDKit, five starts, seed 1),
relaxed with MMFF94, and the angles of the lowest minimum printed, one per
ring C. The molecules are those the aziridine rows of
scripts/reference/data/group-rules/angles.tsv cite (a second or two):

    .reference-env/bin/python scripts/measure/aziridine_exocyclic_minima.py [SMILES ...]
"""
import sys

from rdkit import Chem
from rdkit.Chem import AllChem
from rdkit.Chem import rdMolTransforms

MOLECULES = ["CN1CC1", "CCN1CC1", "CC(=O)N1CC1", "O=C(c1ccccc1)N1CC1", "c1ccccc1N1CC1", "CS(=O)(=O)N1CC1",
             "Cc1ccc(cc1)S(=O)(=O)N1CC1", "CP(=O)(C)N1CC1"]


def exocyclic_angles(smiles):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    starts = list(AllChem.EmbedMultipleConfs(mol, 5, randomSeed=1))
    energies = [e for _, e in AllChem.MMFFOptimizeMoleculeConfs(mol, maxIters=5000)]
    conformer = mol.GetConformer(starts[min(range(len(starts)), key=energies.__getitem__)])
    n = next(a for a in mol.GetAtoms() if a.GetAtomicNum() == 7 and a.IsInRingSize(3))
    ring = [x.GetIdx() for x in n.GetNeighbors() if x.IsInRingSize(3)]
    substituent = next(x.GetIdx() for x in n.GetNeighbors() if x.GetIdx() not in ring)
    return [rdMolTransforms.GetAngleDeg(conformer, r, n.GetIdx(), substituent) for r in ring]


for smiles in sys.argv[1:] or MOLECULES:
    print(f"{smiles:30s} " + " ".join(f"{a:.1f}" for a in exocyclic_angles(smiles)))
