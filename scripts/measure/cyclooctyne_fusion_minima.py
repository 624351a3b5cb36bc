#!/usr/bin/env python3
"""The angles at the ring-fusion C of a dibenzocyclooctyne in GFN2-xTB
minima, the references of the dibenzocyclooctyne rows of
scripts/reference/data/group-rules/angles.tsv: per molecule, RDKit's ETKDG
conformer of seed 1 relaxed with MMFF94, then with GFN2-xTB (tblite through
ASE, BFGS to 0.01 eV/A); printed, every angle at each aromatic C on two
rings and the angle at each alkyne C (a minute):

    OMP_NUM_THREADS=1 .reference-env/bin/python scripts/measure/cyclooctyne_fusion_minima.py
"""
from ase import Atoms
from ase.optimize import BFGS
from rdkit import Chem
from rdkit.Chem import AllChem
from rdkit.Chem import rdMolTransforms as T
from tblite.ase import TBLite
for smi in ["OC1Cc2ccccc2C#Cc2ccccc21","C1Cc2ccccc2C#Cc2ccccc21"]:
    m=Chem.AddHs(Chem.MolFromSmiles(smi)); AllChem.EmbedMolecule(m,randomSeed=1); AllChem.MMFFOptimizeMolecule(m,maxIters=5000)
    a=Atoms([x.GetSymbol() for x in m.GetAtoms()],positions=m.GetConformer().GetPositions()); a.calc=TBLite(method="GFN2-xTB",verbosity=0)
    BFGS(a,logfile=None).run(fmax=0.01,steps=3000)
    c=m.GetConformer()
    for k,p in enumerate(a.get_positions()): c.SetAtomPosition(k,p.tolist())
    ri=m.GetRingInfo()
    for at in m.GetAtoms():
        if at.GetIsAromatic() and ri.NumAtomRings(at.GetIdx())==2:
            nb=[n.GetIdx() for n in at.GetNeighbors()]
            print(smi, at.GetIdx(), [(x,at.GetIdx(),y,round(T.GetAngleDeg(c,x,at.GetIdx(),y),1)) for i,x in enumerate(nb) for y in nb[i+1:]])
        if at.GetSymbol()=="C" and at.GetDegree()==2 and not at.GetIsAromatic():
            nb=[n.GetIdx() for n in at.GetNeighbors()]
            print(smi, "sp", at.GetIdx(), round(T.GetAngleDeg(c,nb[0],at.GetIdx(),nb[1]),1))
