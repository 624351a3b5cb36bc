#!/usr/bin/env python3
"""search_conformers(optimize="mmff94") beside RDKit's ETKDG + MMFF94 workflow, one thread each.

On the first N flexible molecules (at least 7 rotatable bonds, RDKit's count) of
tests/data/druglike_200.smi: 50 samples each. RDKit: EmbedMultipleConfs (ETKDGv3,
seed 1) and MMFFOptimizeMoleculeConfs (MMFF94, maxIters 2000). Printed per molecule:
both times and their ratio, the distinct minima each keeps (ours: `unique`; RDKit's
minima merged by the same rule, GetBestRMS on heavy atoms below 0.5 Å and energies
within 0.1 kcal/mol), and the lowest energy of each, both measured by RDKit's MMFF94
(ours at our best minimum as a single point; a negative difference: ours lower).

Usage: PYTHONPATH=build/python .reference-env/bin/python bench/conformer_search.py [N]
"""
import os
import pathlib
import sys
import time

# One worker thread, as RDKit's single-threaded calls below (read when the pool starts).
os.environ.setdefault("TESSANOR_NUM_THREADS", "1")
import tessanor  # noqa: E402

try:
    from rdkit import Chem, RDLogger
    from rdkit.Chem import AllChem, Descriptors, rdMolAlign
    from rdkit.Geometry import Point3D

    RDLogger.DisableLog("rdApp.*")
except ImportError:
    print("RDKit is not importable: nothing to compare with")
    sys.exit(0)

SAMPLES = 50
RMSD = 0.5
WINDOW = 0.1
ROOT = pathlib.Path(__file__).resolve().parent.parent


def flexible(n):
    out = []
    for line in open(ROOT / "tests" / "data" / "druglike_200.smi"):
        smiles = line.split()[0] if line.strip() else ""
        mol = Chem.MolFromSmiles(smiles) if smiles else None
        if mol is not None and len(Chem.GetMolFrags(mol)) == 1 and Descriptors.NumRotatableBonds(mol) >= 7:
            out.append(smiles)
        if len(out) == n:
            break
    return out


def rdkit_search(smiles):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    params = AllChem.ETKDGv3()
    params.randomSeed = 1
    params.numThreads = 1
    t0 = time.perf_counter()
    ids = list(AllChem.EmbedMultipleConfs(mol, SAMPLES, params))
    results = AllChem.MMFFOptimizeMoleculeConfs(mol, numThreads=1, maxIters=2000)
    elapsed = time.perf_counter() - t0
    energies = [e for _, e in results]
    return mol, ids, energies, elapsed


def rdkit_minima(mol, ids, energies):
    heavy = Chem.RemoveHs(mol)
    kept = []
    for cid in sorted(ids, key=lambda c: energies[c]):
        same = any(abs(energies[cid] - energies[k]) < WINDOW and
                   rdMolAlign.GetBestRMS(heavy, heavy, prbId=cid, refId=k) < RMSD for k in kept)
        if not same:
            kept.append(cid)
    return len(kept)


def rdkit_energy_at(mol, coords):
    conf = mol.GetConformer(0)
    for a in range(mol.GetNumAtoms()):
        conf.SetAtomPosition(a, Point3D(*coords[3 * a:3 * a + 3]))
    props = AllChem.MMFFGetMoleculeProperties(mol)
    return AllChem.MMFFGetMoleculeForceField(mol, props, confId=0).CalcEnergy()


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    print(f"load average {os.getloadavg()[0]:.2f}; {SAMPLES} samples per molecule, one thread each")
    print(f"{'ours s':>8} {'RDKit s':>8} {'ratio':>6} {'minima':>7} {'RDKit':>6} {'dE best':>9}  smiles")
    ratios = []
    for smiles in flexible(n):
        t0 = time.perf_counter()
        ours = tessanor.search_conformers(smiles, n_samples=SAMPLES, seed=1, rmsd_threshold=RMSD, optimize="mmff94")
        t_ours = time.perf_counter() - t0
        mol, ids, energies, t_rdkit = rdkit_search(smiles)
        best_rdkit = min(energies)
        best_ours = rdkit_energy_at(Chem.Mol(mol), ours.conformers[0].coords)
        ratios.append(t_ours / t_rdkit)
        print(f"{t_ours:8.2f} {t_rdkit:8.2f} {t_ours / t_rdkit:6.2f} {ours.unique:7d} {rdkit_minima(mol, ids, energies):6d} "
              f"{best_ours - best_rdkit:9.3f}  {smiles}")
    ratios.sort()
    print(f"time ratio ours/RDKit: median {ratios[len(ratios) // 2]:.2f}, range {ratios[0]:.2f}-{ratios[-1]:.2f}; "
          f"load average {os.getloadavg()[0]:.2f}")


if __name__ == "__main__":
    main()
