#!/usr/bin/env python3
"""UFF energy + gradient per evaluation for molecules of about 20, 50, 100 and
500 atoms, on a prebuilt force field (bench/forcefields/uff_bench.cpp). Where RDKit is
importable the geometries are RDKit-embedded and RDKit's own UFF
(CalcEnergy + CalcGrad on the same coordinates) is timed beside it."""
import math
import os
import pathlib
import subprocess
import sys
import tempfile
import time

import tessanor

# n-alkanes CnH2n+2: 20, 50, 101 and 500 atoms.
MOLECULES = ["C" * 6, "C" * 16, "C" * 33, "C" * 166]

build = pathlib.Path(os.environ.get("BUILD", "build")).resolve()
exe = build / "uff_bench"
if not exe.exists():
    print("uff_bench not built (make bench)")
    sys.exit(0)

try:
    from rdkit import Chem, RDLogger
    from rdkit.Chem import AllChem

    RDLogger.DisableLog("rdApp.*")
except ImportError:
    Chem = None


def zigzag(n):
    return [1.1 * math.sin(0.37 * (k + 1)) + 0.4 * (k // 3) for k in range(3 * n)]


def rdkit_case(smiles):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    params = AllChem.ETKDGv3()
    params.randomSeed = 7
    params.useRandomCoords = True  # the 500-atom chain fails from eigenvector starts
    if AllChem.EmbedMolecule(mol, params) != 0:
        return None
    ours = [a["element"] for a in tessanor.parse(smiles)["atoms"]]
    if ours != [a.GetAtomicNum() for a in mol.GetAtoms()]:
        return None
    coords = [float(v) for p in mol.GetConformer().GetPositions() for v in p]
    ff = AllChem.UFFGetMoleculeForceField(mol)
    ff.CalcEnergy(coords)
    reps, seconds = 1, 0.0
    while seconds < 0.3:
        reps *= 4
        start = time.perf_counter()
        for _ in range(reps):
            ff.CalcEnergy(coords)
            ff.CalcGrad(coords)
        seconds = time.perf_counter() - start
    return coords, 1e6 * seconds / reps


peer = {}
with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
    for smiles in MOLECULES:
        n = tessanor.parse(smiles)["num_atoms"]
        case = rdkit_case(smiles) if Chem is not None else None
        coords = case[0] if case else zigzag(n)
        if case:
            peer[n] = case[1]
        f.write(smiles + " " + " ".join(repr(v) for v in coords) + "\n")
    path = f.name
try:
    out = subprocess.run([str(exe), path], capture_output=True, text=True, check=True).stdout
finally:
    os.unlink(path)

if Chem is None:
    print("RDKit not importable: tessanor timings only (zig-zag geometries)")
for line in out.splitlines():
    n, terms, us = line.split()[:3]
    n, us = int(n), float(us)
    text = f"uff energy+gradient  atoms {n:4d}  terms {int(terms):6d}  tessanor {us:9.2f} us"
    if n in peer:
        text += f"  rdkit {peer[n]:9.2f} us  rdkit/tessanor {peer[n] / us:6.2f}"
    print(text)
