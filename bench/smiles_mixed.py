#!/usr/bin/env python3
"""Reading benzenoid flakes (parallelograms of k x k hexagons, 2(k+1)^2 - 2
carbons) in three spellings: Kekulé, lowercase, and mixed (each ring in Kekulé
form with probability 1/2 and a part of one more ring, the rest lowercase,
seeded), with `parse` and RDKit's Chem.MolFromSmiles on the same text. A mixed
spelling makes the reader place the double bonds of its lowercase part itself,
so its time shows what that costs on a large fused system.

Loops take turns for several rounds; the best round counts, by the calling
thread's CPU time. Goals: Kekulé flakes of about 1000 atoms at least 30x
RDKit; mixed spellings grow with the flake no faster than the Kekulé ones.

Run: PYTHONPATH=build/python .reference-env/bin/python bench/smiles_mixed.py"""
import math
import random
import time

from rdkit import Chem, RDLogger

import tessanor

RDLogger.DisableLog("rdApp.*")
ROUNDS = 7
SIZES = (5, 10, 15, 21)


def flake(k):
    """Lowercase benzenoid parallelogram of k x k hexagons."""
    rw = Chem.RWMol()
    index = {}

    def vertex(x, y):
        key = (round(x, 3), round(y, 3))
        if key not in index:
            atom = Chem.Atom(6)
            atom.SetIsAromatic(True)
            index[key] = rw.AddAtom(atom)
        return index[key]

    for i in range(k):
        for j in range(k):
            cx, cy = 1.5 * i, math.sqrt(3) * (j + 0.5 * i)
            ring = [vertex(cx + math.cos(math.pi / 3 * t), cy + math.sin(math.pi / 3 * t)) for t in range(6)]
            for t in range(6):
                a, b = ring[t], ring[(t + 1) % 6]
                if rw.GetBondBetweenAtoms(a, b) is None:
                    rw.AddBond(a, b, Chem.BondType.AROMATIC)
    mol = rw.GetMol()
    Chem.SanitizeMol(mol)
    return mol


def mixed(mol, seed):
    rng = random.Random(seed)
    rings = list(mol.GetRingInfo().AtomRings())
    upper = set()
    for ring in rings:
        if rng.random() < 0.5:
            upper.update(ring)
    ring = rng.choice(rings)
    upper.update(rng.sample(list(ring), len(ring) // 2))
    kek = Chem.Mol(mol)
    Chem.Kekulize(kek, clearAromaticFlags=True)
    for atom in kek.GetAtoms():
        atom.SetIsAromatic(atom.GetIdx() not in upper)
    for bond in kek.GetBonds():
        if bond.GetBeginAtom().GetIsAromatic() and bond.GetEndAtom().GetIsAromatic():
            bond.SetBondType(Chem.BondType.AROMATIC)
            bond.SetIsAromatic(True)
    return Chem.MolToSmiles(kek, canonical=False)


def kekule(mol):
    kek = Chem.Mol(mol)
    Chem.Kekulize(kek, clearAromaticFlags=True)
    return Chem.MolToSmiles(kek, kekuleSmiles=True)


def best_cpu_us(loops):
    """Per call; a small flake is read repeatedly so each timing spans ~50 000 atoms."""
    best = {name: math.inf for name in loops}
    for _ in range(ROUNDS):
        for name, (fn, text) in loops.items():
            repeats = max(1, 50000 // atoms[name[0]])
            c = time.thread_time()
            for _ in range(repeats):
                fn(text)
            best[name] = min(best[name], (time.thread_time() - c) / repeats * 1e6)
    return best


loops = {}
atoms = {}
for k in SIZES:
    mol = flake(k)
    atoms[k] = mol.GetNumAtoms()
    texts = {"kekule": kekule(mol), "lowercase": Chem.MolToSmiles(mol), "mixed": mixed(mol, k)}
    for spelling, text in texts.items():
        tessanor.parse(text)  # every spelling must read
        loops[(k, spelling, "tessanor")] = (tessanor.parse, text)
        loops[(k, spelling, "RDKit")] = (Chem.MolFromSmiles, text)

times = best_cpu_us(loops)
print(f"thread CPU time, best of {ROUNDS} rounds, us per flake (RDKit / tessanor.parse = ratio)")
print(f"{'flake':>14s} {'kekule':>26s} {'lowercase':>26s} {'mixed':>26s}")
for k in SIZES:
    cells = []
    for spelling in ("kekule", "lowercase", "mixed"):
        rd, ts = times[(k, spelling, "RDKit")], times[(k, spelling, "tessanor")]
        cells.append(f"{rd:9.0f} / {ts:7.0f} = {rd / ts:4.1f}x")
    print(f"{k:2d}x{k:<2d} {atoms[k]:4d} C {cells[0]:>26s} {cells[1]:>26s} {cells[2]:>26s}")
base = SIZES[0]
for spelling in ("kekule", "mixed"):
    growth = ", ".join(f"{atoms[k] / atoms[base]:.1f}x atoms: {times[(k, spelling, 'tessanor')] / times[(base, spelling, 'tessanor')]:.1f}x"
                       for k in SIZES[1:])
    print(f"parse time growth ({spelling}) from {base}x{base}: {growth}")
