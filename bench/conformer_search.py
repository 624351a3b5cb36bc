#!/usr/bin/env python3
"""search_conformers(optimize="mmff94") beside RDKit's ETKDG + MMFF94 workflow, one thread each.

On the 20 flexible molecules listed below (at least 7 rotatable bonds, RDKit's
count): the 10 of tests/data/druglike_200.smi, 5 of tests/data/drug_like_smiles.txt
and 5 of tests/data/embed_stereo_set.smi; 50 samples each. RDKit: EmbedMultipleConfs (ETKDGv3,
seed 1) and MMFFOptimizeMoleculeConfs (MMFF94, maxIters 2000). Printed per molecule:
both times and their ratio, the distinct minima each keeps (ours: `unique`; RDKit's
minima merged by the same rule, GetBestRMS on heavy atoms below 0.5 Å and energies
within 0.1 kcal/mol), and the lowest energy of each, both measured by RDKit's MMFF94
(ours at our best minimum as a single point; a negative difference: ours lower).
Last, how many of ours are at RDKit's lowest energy or below (within 1e-3 kcal/mol).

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


# At least 7 rotatable bonds each (RDKit's count).
FLEXIBLE = [
    # tests/data/druglike_200.smi
    "CCCCCCCCCCCCCCCc1cc(O)ccc1N",
    "c1ccc(-c2ccccc2OCCOc2ccccc2-c2ccccc2)cc1",
    "CCCCOC(OCCCC)c1ccccc1",
    "CCN(CC)CCCCCCNc1ccnc2cc(Cl)ccc12",
    "CCCCCCC(=Cc1ccc(O)cc1)C(=O)O",
    "O=C(O)Cc1ccc(SSc2ccc(CC(=O)O)cc2)cc1",
    "O=C(NCCCCCCNC(=O)c1ccccc1)c1ccccc1",
    "CCN(CC)CCCNc1c2ccc(Cl)cc2nc2ccc(OC)cc12",
    "CCN(CC)c1ccc(C=CC(=O)c2ccc(NC(C)=O)cc2)cc1",
    "CCCCN(CCCC)C(=N)c1c(C)cc(C)cc1C",
    # tests/data/drug_like_smiles.txt
    "Cc1ccc(NC(=O)c2ccc(CN3CCN(C)CC3)cc2)cc1Nc1nccc(n1)-c1cccnc1",
    "Clc1ccc(cc1)C(c1ccccc1)N1CCN(CC1)CCOCC(=O)O",
    "CCCc1nn(C)c2c1nc([nH]c2=O)-c1cc(ccc1OCC)S(=O)(=O)N1CCN(C)CC1",
    "OC(=O)CCCc1ccc(N(CCCl)CCCl)cc1",
    "CC(C)(C)c1ccc(cc1)C(O)CCCN1CCC(CC1)C(O)(c1ccccc1)c1ccccc1",
    # tests/data/embed_stereo_set.smi
    "CCC(CC)(CC)[C@H](OC(=O)c1ccccc1C(=O)O)c1ccccc1",
    "CCCC[C@@H](CC)CN(C[C@H](CC)CCCC)N=O",
    "CCCCOC(=O)/C=C/C(=O)OCCCC",
    "CCCCOC(=O)/C=C\\C(=O)OCCCC",
    "N[C@@H](CCCCCC[C@H](N)C(=O)O)C(=O)O",
]


def flexible(n):
    return FLEXIBLE[:n]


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
    at_or_below = 0
    for smiles in flexible(n):
        t0 = time.perf_counter()
        ours = tessanor.search_conformers(smiles, n_samples=SAMPLES, seed=1, rmsd_threshold=RMSD, optimize="mmff94")
        t_ours = time.perf_counter() - t0
        mol, ids, energies, t_rdkit = rdkit_search(smiles)
        best_rdkit = min(energies)
        best_ours = rdkit_energy_at(Chem.Mol(mol), ours.conformers[0].coords)
        ratios.append(t_ours / t_rdkit)
        at_or_below += best_ours - best_rdkit <= 1e-3
        print(f"{t_ours:8.2f} {t_rdkit:8.2f} {t_ours / t_rdkit:6.2f} {ours.unique:7d} {rdkit_minima(mol, ids, energies):6d} "
              f"{best_ours - best_rdkit:9.3f}  {smiles}")
    ratios.sort()
    print(f"lowest energy at RDKit's or below (within 1e-3 kcal/mol): {at_or_below} of {len(ratios)}")
    print(f"time ratio ours/RDKit: median {ratios[len(ratios) // 2]:.2f}, range {ratios[0]:.2f}-{ratios[-1]:.2f}; "
          f"load average {os.getloadavg()[0]:.2f}")


if __name__ == "__main__":
    main()
