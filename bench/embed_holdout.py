#!/usr/bin/env python3
"""Refusals of `embed` on molecules the project never tuned on, beside RDKit's
ETKDG v3 on the same molecule and seed, one thread each, interleaved.

The hold-out sources are the molecule sets shipped with RDKit that no script
or test of the project reads (the NCI sample and the Contrib sets of the
Kekulé measure are in use): the PAINS test set (Data/Pains/test_data/
wehi_mols.csv), the example molecules of the NIBR substructure filters
(Contrib/NIBRSubstructureFilters, columns EX1-EX5), the EGFR ligands of
Contrib/PBF, the c-Met ligands of Contrib/FreeWilson and the ZINC sample of
Contrib/SA_Score. Each molecule is RDKit's canonical SMILES of its largest
fragment, first occurrence kept, 2 to 150 heavy atoms.

For every molecule, one seed: `tessanor.embed` and RDKit (Chem.AddHs,
ETKDGv3, randomSeed = seed, numThreads 1), each timed by wall clock. RDKit's
conformer counts as sound when every bond lies within 0.1 Å of RDKit's own
bounds (rdDistGeom.GetMoleculeBoundsMatrix). Printed: the molecules, the
refusals of each toolkit, every refusal of `embed` with its time, RDKit's time
and whether RDKit's conformer was sound, and the totals.
Goals: no refusal where RDKit's conformer is sound; every refusal within 5x
RDKit's time on the same molecule and seed.

Run: PYTHONPATH=build/python .reference-env/bin/python bench/embed_holdout.py [--seed 1] [--stride 1] [--offset 0]
    [--smiles FILE]
(--stride k --offset j measures every k-th molecule from the j-th, to split
the run over processes or to sample it; --smiles measures the SMILES of a
file instead, one a line with an optional source after it, lines starting
with # skipped, and prints every molecule, embedded or refused, with both
times and the ratio.)

Every refusal of the whole hold-out run, beside RDKit on the same seed:
    PYTHONPATH=build/python .reference-env/bin/python bench/embed_holdout.py --smiles bench/embed_holdout_refused.smi
"""
import argparse
import csv
import pathlib
import time

import numpy as np
from rdkit import Chem, RDConfig, RDLogger
from rdkit.Chem import AllChem, rdDistGeom

import tessanor

RDLogger.DisableLog("rdApp.*")
DATA = pathlib.Path(RDConfig.RDDataDir)
CONTRIB = pathlib.Path(RDConfig.RDContribDir)


def wehi():
    with open(DATA / "Pains" / "test_data" / "wehi_mols.csv") as f:
        for row in csv.reader(f):
            if row:
                yield row[0]


def nibr():
    path = CONTRIB / "NIBRSubstructureFilters" / "SubstructureFilter_HitTriaging_wPubChemExamples.csv"
    with open(path) as f:
        for row in csv.DictReader(f):
            for key in ("EX1", "EX2", "EX3", "EX4", "EX5"):
                if row.get(key):
                    yield row[key]


def sdf(path):
    for mol in Chem.SDMolSupplier(str(path)):
        if mol is not None:
            yield Chem.MolToSmiles(mol)


def zinc():
    lines = (CONTRIB / "SA_Score" / "data" / "zim.100.txt").read_text().splitlines()[1:]
    return (line.split("\t")[0] for line in lines if line.strip())


SOURCES = [
    ("PAINS test set", wehi),
    ("NIBR filter examples", nibr),
    ("PBF EGFR ligands", lambda: sdf(CONTRIB / "PBF" / "testData" / "egfr.sdf")),
    ("FreeWilson c-Met ligands", lambda: sdf(CONTRIB / "FreeWilson" / "data" / "cmet_ligands.sdf")),
    ("SA_Score ZINC sample", zinc),
]


def molecules():
    seen, out = set(), []
    for name, source in SOURCES:
        for text in source():
            mol = Chem.MolFromSmiles(text)
            if mol is None:
                continue
            mol = max(Chem.GetMolFrags(mol, asMols=True), key=lambda m: m.GetNumAtoms())
            if not 2 <= mol.GetNumHeavyAtoms() <= 150:
                continue
            smiles = Chem.MolToSmiles(mol)
            if smiles not in seen:
                seen.add(smiles)
                out.append((name, smiles))
    return out


def rdkit_embed(smiles, seed):
    """(seconds, worst bond excess over RDKit's own bounds in Å, or None on failure)."""
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    params = rdDistGeom.ETKDGv3()
    params.randomSeed = seed
    params.numThreads = 1
    t0 = time.perf_counter()
    ok = AllChem.EmbedMolecule(mol, params) == 0
    seconds = time.perf_counter() - t0
    if not ok:
        return seconds, None
    bounds = rdDistGeom.GetMoleculeBoundsMatrix(mol)
    x = mol.GetConformer().GetPositions()
    worst = 0.0
    for bond in mol.GetBonds():
        i, j = sorted((bond.GetBeginAtomIdx(), bond.GetEndAtomIdx()))
        d = float(np.linalg.norm(x[i] - x[j]))
        worst = max(worst, bounds[j][i] - d, d - bounds[i][j])
    return seconds, worst


def listed(line):
    """(source, SMILES) of a line of a --smiles file: the SMILES, then its source if given."""
    fields = line.split(maxsplit=1)
    return (fields[1].strip() if len(fields) > 1 else "file", fields[0])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--stride", type=int, default=1)
    parser.add_argument("--offset", type=int, default=0)
    parser.add_argument("--smiles", type=pathlib.Path)
    args = parser.parse_args()
    if args.smiles:
        every = [listed(line) for line in args.smiles.read_text().splitlines()
                 if line.strip() and not line.lstrip().startswith("#")]
    else:
        every = molecules()
    chosen = every[args.offset::args.stride]
    print(f"{len(every)} hold-out molecules, measuring {len(chosen)} (seed {args.seed})", flush=True)
    ours_total = rd_total = 0.0
    ours_refused, rd_refused, unsound_refusals, slow_refusals = [], 0, 0, 0
    for source, smiles in chosen:
        t0 = time.perf_counter()
        result = tessanor.embed(smiles, args.seed)
        ours = time.perf_counter() - t0
        rd_seconds, rd_worst = rdkit_embed(smiles, args.seed)
        ours_total += ours
        rd_total += rd_seconds
        rd_refused += rd_worst is None
        ratio = ours / rd_seconds if rd_seconds > 0 else float("inf")
        rd_text = "refused" if rd_worst is None else f"worst bond {rd_worst:.3f} A outside its bounds"
        if result.is_ok():
            if args.smiles:
                print(f"EMBEDDED {source}: {smiles}\n  tessanor {ours:.3f} s, RDKit {rd_seconds:.3f} s "
                      f"({ratio:.1f}x), RDKit {rd_text}", flush=True)
            continue
        sound = rd_worst is not None and rd_worst <= 0.1
        unsound_refusals += sound
        slow_refusals += ratio > 5.0
        ours_refused.append(smiles)
        print(f"REFUSED {source}: {smiles}\n  tessanor {ours:.3f} s, RDKit {rd_seconds:.3f} s ({ratio:.1f}x), "
              f"RDKit {rd_text}{' SOUND' if sound else ''}\n  {result.error}", flush=True)
    print(f"refused: tessanor {len(ours_refused)}, RDKit {rd_refused} of {len(chosen)}")
    print(f"refusals where RDKit's conformer is sound: {unsound_refusals} (goal 0)")
    print(f"refusals slower than 5x RDKit: {slow_refusals} (goal 0)")
    print(f"total time: tessanor {ours_total:.1f} s, RDKit {rd_total:.1f} s")


if __name__ == "__main__":
    main()
