"""Geometries of the HF-3c benchmark molecules (RDKit ETKDG + MMFF, fixed seed).

    .reference-env/bin/python scripts/reference/hf3c_bench_geometries.py > tests/data/hf3c_bench_geometries.json
"""
import json
import sys

from rdkit import Chem
from rdkit.Chem import AllChem

MOLECULES = {
    "water": "O",
    "benzene": "c1ccccc1",
    "paracetamol": "CC(=O)Nc1ccc(O)cc1",
    "caffeine": "Cn1cnc2c1c(=O)n(C)c(=O)n2C",
    "ibuprofen": "CC(C)Cc1ccc(cc1)C(C)C(=O)O",
    "sulfamethoxazole": "Cc1cc(NS(=O)(=O)c2ccc(N)cc2)no1",
}

out = {}
for name, smiles in MOLECULES.items():
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    params = AllChem.ETKDGv3()
    params.randomSeed = 11
    AllChem.EmbedMolecule(mol, params)
    AllChem.MMFFOptimizeMolecule(mol)
    pos = mol.GetConformer().GetPositions()
    out[name] = {"elements": [a.GetAtomicNum() for a in mol.GetAtoms()],
                 "coords": [round(float(v), 6) for v in pos.ravel()]}
json.dump(out, sys.stdout, indent=1)
sys.stdout.write("\n")
