#!/usr/bin/env python3
"""The angles at the trigonal C of an ester, an acid, an amide (formates and
formamides among them), a urea, a carbamate, their thio and imino kin and a
guanidine in MMFF94 and GFN2-xTB minima, the
references of the carbonyl-centre rows of
scripts/reference/data/group-rules/angles.tsv. Per molecule: RDKit's ETKDG v3
conformers of seed 7 (ten), each relaxed with MMFF94 (maxIters 10000), the
lowest relaxed with GFN2-xTB (tblite through ASE, BFGS to 0.01 eV/A); printed
per molecule, the angles X-C-Y, X-C=Z and Y-C=Z at the first atom the
molecule's SMARTS matches (X its first neighbour in the SMARTS, Y the
second, Z the doubly bonded one), MMFF94 then GFN2-xTB (a minute or two):

    OMP_NUM_THREADS=1 .reference-env/bin/python scripts/measure/carbonyl_centre_minima.py [--json out.json]
"""
import argparse
import json

import numpy as np
from ase import Atoms
from ase.optimize import BFGS
from rdkit import Chem
from rdkit.Chem import AllChem
from rdkit.Chem import rdMolTransforms
from tblite.ase import TBLite

# name, SMILES, SMARTS: centre, X, Y, Z
MOLECULES = [
    ("methyl acetate", "CC(=O)OC", "[CX3](-[#6])(-[OX2])=O"),
    ("ethyl propanoate", "CCC(=O)OCC", "[CX3](-[#6])(-[OX2])=O"),
    ("methyl benzoate", "COC(=O)c1ccccc1", "[CX3](-[#6])(-[OX2])=O"),
    ("phenyl acetate", "CC(=O)Oc1ccccc1", "[CX3](-[#6])(-[OX2])=O"),
    ("acetic acid", "CC(=O)O", "[CX3](-[#6])(-[OX2])=O"),
    ("benzoic acid", "OC(=O)c1ccccc1", "[CX3](-[#6])(-[OX2])=O"),
    ("N-methylacetamide", "CC(=O)NC", "[CX3](-[#6])(-[NX3])=O"),
    ("acetamide", "CC(N)=O", "[CX3](-[#6])(-[NX3])=O"),
    ("N,N-dimethylacetamide", "CC(=O)N(C)C", "[CX3](-[#6])(-[NX3])=O"),
    ("acetanilide", "CC(=O)Nc1ccccc1", "[CX3](-[#6])(-[NX3])=O"),
    ("N-methylbenzamide", "CNC(=O)c1ccccc1", "[CX3](-[#6])(-[NX3])=O"),
    ("1,3-dimethylurea", "CNC(=O)NC", "[CX3](-[NX3])(-[NX3])=O"),
    ("tetramethylurea", "CN(C)C(=O)N(C)C", "[CX3](-[NX3])(-[NX3])=O"),
    ("methyl N-methylcarbamate", "CNC(=O)OC", "[CX3](-[NX3])(-[OX2])=O"),
    ("dimethyl carbonate", "COC(=O)OC", "[CX3](-[OX2])(-[OX2])=O"),
    ("S-methyl thioacetate", "CC(=O)SC", "[CX3](-[#6])(-[SX2])=O"),
    ("O-methyl thioacetate", "CC(=S)OC", "[CX3](-[#6])(-[OX2])=S"),
    ("thioacetamide", "CC(N)=S", "[CX3](-[#6])(-[NX3])=S"),
    ("N-methylthioacetamide", "CC(=S)NC", "[CX3](-[#6])(-[NX3])=S"),
    ("1,3-dimethylthiourea", "CNC(=S)NC", "[CX3](-[NX3])(-[NX3])=S"),
    ("methyl acetimidate", "CC(=N)OC", "[CX3](-[#6])(-[OX2])=[NX2]"),
    ("N,N'-dimethylacetamidine", "CC(=NC)NC", "[CX3](-[#6])(-[NX3])=[NX2]"),
    ("methyl formate", "COC=O", "[CX3](-[#1])(-[OX2])=O"),
    ("formic acid", "OC=O", "[CX3](-[#1])(-[OX2])=O"),
    ("ethyl formate", "CCOC=O", "[CX3](-[#1])(-[OX2])=O"),
    ("N-methylformamide", "CNC=O", "[CX3](-[#1])(-[NX3])=O"),
    ("formamide", "NC=O", "[CX3](-[#1])(-[NX3])=O"),
    ("N,N-dimethylformamide", "CN(C)C=O", "[CX3](-[#1])(-[NX3])=O"),
    ("guanidine", "NC(N)=N", "[CX3](-[NX3])(-[NX3])=[NX2]"),
    ("N,N',N''-trimethylguanidine", "CNC(NC)=NC", "[CX3](-[NX3])(-[NX3])=[NX2]"),
    ("cyanoguanidine", "NC(N)=NC#N", "[CX3](-[NX3])(-[NX3])=[NX2]"),
    ("1,1-dimethylguanidine", "CN(C)C(N)=N", "[CX3](-[NX3])(-[NX3])=[NX2]"),
    ("1-phenylguanidine", "NC(=N)Nc1ccccc1", "[CX3](-[NX3])(-[NX3])=[NX2]"),
]


def gfn2_minimum(mol, conf_id):
    positions = mol.GetConformer(conf_id).GetPositions()
    atoms = Atoms([a.GetSymbol() for a in mol.GetAtoms()], positions=positions)
    atoms.calc = TBLite(method="GFN2-xTB", verbosity=0)
    BFGS(atoms, logfile=None).run(fmax=0.01, steps=2000)
    out = Chem.Mol(mol)
    conformer = out.GetConformer(conf_id)
    for k, p in enumerate(atoms.get_positions()):
        conformer.SetAtomPosition(k, p.tolist())
    return out


def angles(mol, conf_id, match):
    c, x, y, z = match
    conformer = mol.GetConformer(conf_id)
    return [rdMolTransforms.GetAngleDeg(conformer, a, c, b) for a, b in ((x, y), (x, z), (y, z))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--json")
    args = parser.parse_args()
    rows = []
    print(f"{'molecule':28s} {'MMFF94 X-C-Y X-C=Z Y-C=Z':>28s} {'GFN2-xTB X-C-Y X-C=Z Y-C=Z':>30s}")
    for name, smiles, smarts in MOLECULES:
        mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
        params = AllChem.ETKDGv3()
        params.randomSeed = 7
        ids = list(AllChem.EmbedMultipleConfs(mol, 10, params))
        energies = [e for _, e in AllChem.MMFFOptimizeMoleculeConfs(mol, maxIters=10000)]
        best = ids[int(np.argmin(energies))]
        match = mol.GetSubstructMatch(Chem.MolFromSmarts(smarts))
        mmff = angles(mol, best, match)
        gfn2 = angles(gfn2_minimum(mol, best), best, match)
        rows.append({"name": name, "smiles": smiles, "mmff94": mmff, "gfn2": gfn2})
        print(f"{name:28s} " + " ".join(f"{v:8.1f}" for v in mmff) + "  " + " ".join(f"{v:9.1f}" for v in gfn2))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(rows, f, indent=1)


main()
