#!/usr/bin/env python3
"""The angles of a bicyclo[1.1.1]pentane cage in MMFF94 and GFN2-xTB minima,
the references of the bicyclopentane rows of
scripts/reference/data/group-rules/angles.tsv: per molecule, RDKit's ETKDG
conformer of seed 1 relaxed with MMFF94, then with GFN2-xTB (tblite through
ASE, BFGS to 0.01 eV/A), and printed for each: the bridge C's angle B-M-B,
the bridgehead's M-B-M and X-B-M (X its substituent), the bridgeheads'
distance and a cage bond (a few seconds):

    OMP_NUM_THREADS=1 .reference-env/bin/python scripts/measure/bicyclopentane_minima.py
"""
import numpy as np
from ase import Atoms
from ase.optimize import BFGS
from rdkit import Chem
from rdkit.Chem import AllChem
from rdkit.Chem import rdMolTransforms as T
from tblite.ase import TBLite
for smi in ["C1C2CC1C2","OC(=O)C12CC(C1)C2","NC12CC(C1)C2"]:
    m=Chem.AddHs(Chem.MolFromSmiles(smi)); AllChem.EmbedMolecule(m,randomSeed=1); AllChem.MMFFOptimizeMolecule(m,maxIters=5000)
    mm=Chem.Mol(m)
    a=Atoms([x.GetSymbol() for x in m.GetAtoms()],positions=m.GetConformer().GetPositions()); a.calc=TBLite(method="GFN2-xTB",verbosity=0)
    BFGS(a,logfile=None).run(fmax=0.01,steps=2000)
    c=m.GetConformer()
    for k,p in enumerate(a.get_positions()): c.SetAtomPosition(k,p.tolist())
    q=Chem.MolFromSmarts("[#6X4]12[#6X4][#6X4]([#6X4]1)[#6X4]2")
    B1,M,B2,M2,M3=m.GetSubstructMatch(q)
    ex=[n.GetIdx() for n in m.GetAtomWithIdx(B1).GetNeighbors() if n.GetIdx() not in (M,M2,M3)][0]
    for name,mol in (("mmff",mm),("gfn2",m)):
        cc=mol.GetConformer()
        print(smi,name,"B-M-B %.1f"%T.GetAngleDeg(cc,B1,M,B2),"M-B-M %.1f"%T.GetAngleDeg(cc,M,B1,M2),"X-B-M %.1f"%T.GetAngleDeg(cc,ex,B1,M),"B..B %.3f"%T.GetBondLength(cc,B1,B2),"B-M %.3f"%T.GetBondLength(cc,B1,M))
