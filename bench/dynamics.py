#!/usr/bin/env python3
"""Molecular dynamics steps per second on hexadecane (50 atoms, embedded
geometry from tests/data) and, once the conformer search is available, its
time for a drug-like molecule with five rotatable bonds. RDKit has no MD; where
it is importable, the time of its UFF energy+gradient on the same geometry is
printed as the floor that one MD step (one such evaluation) cannot beat by
much."""
import json
import pathlib

import tessanor
from _timing import best_of

DATA = pathlib.Path(__file__).resolve().parent.parent / "tests" / "data" / "md_geometries.json"
geometry = json.loads(DATA.read_text())["molecules"]["CCCCCCCCCCCCCCCC"]["a"]["coords"]
SMILES = "CCCCCCCCCCCCCCCC"


steps = 2000
nve = best_of(lambda: tessanor.md_trajectory(SMILES, geometry, n_steps=steps, dt_fs=0.5))
nvt = best_of(lambda: tessanor.md_trajectory_nvt(SMILES, geometry, n_steps=steps, dt_fs=0.5))
print(f"md_trajectory      50 atoms  {steps / nve:9.0f} steps/s")
print(f"md_trajectory_nvt  50 atoms  {steps / nvt:9.0f} steps/s")

try:
    from rdkit import Chem
    from rdkit.Chem import AllChem
    from rdkit.Geometry import Point3D

    mol = Chem.AddHs(Chem.MolFromSmiles(SMILES))
    conf = Chem.Conformer(mol.GetNumAtoms())
    for i in range(mol.GetNumAtoms()):
        conf.SetAtomPosition(i, Point3D(*geometry[3 * i:3 * i + 3]))
    mol.AddConformer(conf, assignId=True)
    ff = AllChem.UFFGetMoleculeForceField(mol)
    pos = list(geometry)
    n = 2000
    t = best_of(lambda: [(ff.CalcEnergy(pos), ff.CalcGrad(pos)) for _ in range(n)])
    print(f"RDKit UFF energy+gradient    {n / t:9.0f} evaluations/s   ratio (our steps / their evaluations) "
          f"{(steps / nve) / (n / t):.2f}")
except ImportError:
    print("RDKit not importable: no peer timing")

if hasattr(tessanor, "search_conformers"):
    drug = "CCCCOc1ccc(C(N)=O)cc1"  # 4-butoxybenzamide: five rotatable bonds by the usual count
    t = best_of(lambda: tessanor.search_conformers(drug, n_samples=10, seed=42), repeat=2)
    print(f"search_conformers  10 samples  {t * 1e3:9.1f} ms")
    try:
        from rdkit import Chem
        from rdkit.Chem import AllChem

        def rdkit_search():
            m = Chem.AddHs(Chem.MolFromSmiles(drug))
            ids = AllChem.EmbedMultipleConfs(m, numConfs=10, randomSeed=42)
            AllChem.UFFOptimizeMoleculeConfs(m, maxIters=0)
            return ids

        r = best_of(rdkit_search, repeat=2)
        print(f"RDKit ETKDG x10 + UFF energies  {r * 1e3:9.1f} ms   ratio {t / r:.2f}x")
    except ImportError:
        pass
