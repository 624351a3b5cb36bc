#!/usr/bin/env python3
"""Parse time of benzenoid (graphene) flakes written in Kekulé form, against
RDKit's Chem.MolFromSmiles of the same text, and how it grows with the ring
count: parallelogram flakes of 8x7, 8x14, 16x14 and 16x28 rings (56 to 448
rings, 128 to 984 carbons), so 1, 2, 4 and 8 times the rings.

The loops take turns for ROUNDS rounds and the best round counts, by the
calling thread's CPU time per call (a loaded machine disturbs it less than the wall
clock). Goals: the 984-carbon flake parses at least 30x faster than RDKit
reads it; parse time grows no faster with the ring count than 2.4x, 8.4x and
26.6x for 2, 4 and 8 times the rings.

Run: PYTHONPATH=build/python .reference-env/bin/python bench/kekule_flakes.py
"""
import math
import time

from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")
SHAPES = [(8, 7), (8, 14), (16, 14), (16, 28)]
ROUNDS = 9


def flake_graph(a, b):
    """Atoms (x, y) and bonds of a parallelogram of a x b fused hexagons."""
    index, bonds = {}, set()
    for i in range(a):
        for j in range(b):
            cx, cy = math.sqrt(3) * (i + 0.5 * j), 1.5 * j
            ring = []
            for k in range(6):
                ang = math.radians(30 + 60 * k)
                ring.append(index.setdefault((round(cx + math.cos(ang), 3), round(cy + math.sin(ang), 3)), len(index)))
            bonds.update(tuple(sorted(p)) for p in zip(ring, ring[1:] + ring[:1]))
    return sorted(index, key=index.get), sorted(bonds)


def write_smiles(atoms, bonds, symbol, bond_text):
    """A SMILES of a flake: a depth-first spanning tree that runs along each
    zigzag row before it steps to the next, so at most about one row's bonds
    to the next are open ring closures at a time (numbers below 100, reused)."""
    row = [round((y + 1) / 1.5) for _, y in atoms]
    neighbours = [[] for _ in atoms]
    for x, y in bonds:
        neighbours[x].append(y)
        neighbours[y].append(x)
    for i, ns in enumerate(neighbours):  # along the row first, then up
        ns.sort(key=lambda j: (row[j] != row[i], atoms[j][0]))
    root = min(range(len(atoms)), key=lambda i: (row[i], atoms[i][0]))
    parent, children = {root: None}, [[] for _ in atoms]
    stack = [root]
    while stack:
        x = stack.pop()
        for y in reversed(neighbours[x]):
            if y not in parent:
                parent[y] = x
                stack.append(y)
    seen, order, stack = set(), [], [root]
    while stack:  # the writing order: each atom's tree children, row first
        x = stack.pop()
        if x in seen:
            continue
        seen.add(x)
        order.append(x)
        children[x] = [y for y in neighbours[x] if parent.get(y) == x]
        stack.extend(reversed(children[x]))
    pos = {x: k for k, x in enumerate(order)}
    free, open_at = list(range(99, 0, -1)), {}

    def emit(x):
        text = symbol(x)
        for y in sorted(neighbours[x], key=pos.get):
            if y == parent[x] or parent.get(y) == x:
                continue
            key = (min(x, y), max(x, y))
            if key in open_at:
                digit = open_at.pop(key)
                free.append(digit)
                free.sort(reverse=True)
                text += bond_text(x, y) + (str(digit) if digit < 10 else f"%{digit}")
            else:
                digit = free.pop()
                open_at[key] = digit
                text += str(digit) if digit < 10 else f"%{digit}"
        return text

    def write(x):
        parts = [emit(x)]
        while children[x]:
            for y in children[x][:-1]:
                parts.append("(" + bond_text(x, y) + write(y) + ")")
            y = children[x][-1]
            parts.append(bond_text(x, y) + emit(y))
            x = y
        return "".join(parts)

    return write(root)


def flake(a, b, carbanion=False):
    """A parallelogram of a x b fused hexagons in Kekulé form (a perfect
    matching of its carbons as double bonds), or with every carbon a
    carbanion ([C-], [CH-]) and single bonds only."""
    atoms, bonds = flake_graph(a, b)
    degree = [0] * len(atoms)
    for x, y in bonds:
        degree[x] += 1
        degree[y] += 1
    if carbanion:
        return write_smiles(atoms, bonds, lambda i: "[C-]" if degree[i] == 3 else "[CH-]", lambda x, y: "")
    mol = Chem.RWMol()
    for _ in atoms:
        atom = Chem.Atom(6)
        atom.SetIsAromatic(True)
        mol.AddAtom(atom)
    for x, y in bonds:
        mol.AddBond(x, y, Chem.BondType.AROMATIC)
    Chem.SanitizeMol(mol)
    Chem.Kekulize(mol, clearAromaticFlags=True)
    double = {tuple(sorted((bd.GetBeginAtomIdx(), bd.GetEndAtomIdx()))) for bd in mol.GetBonds()
              if bd.GetBondType() == Chem.BondType.DOUBLE}
    return write_smiles(atoms, bonds, lambda i: "C", lambda x, y: "=" if tuple(sorted((x, y))) in double else "")


def best_cpu_s(loops):
    """Best per-call thread CPU time of each loop; a sample repeats the call
    for about 20 ms, above the clock's granularity."""
    reps = {}
    for name, fn in loops.items():
        c = time.thread_time()
        fn()
        reps[name] = max(1, int(0.02 / max(time.thread_time() - c, 1e-6)))
    best = {name: math.inf for name in loops}
    for _ in range(ROUNDS):
        for name, fn in loops.items():
            c = time.thread_time()
            for _ in range(reps[name]):
                fn()
            best[name] = min(best[name], (time.thread_time() - c) / reps[name])
    return best


def main():
    import tessanor

    texts = {shape: flake(*shape) for shape in SHAPES}
    loops = {}
    for shape, s in texts.items():
        loops[("tessanor.parse", shape)] = lambda s=s: tessanor.parse(s)
        loops[("RDKit MolFromSmiles", shape)] = lambda s=s: Chem.MolFromSmiles(s)
    best = best_cpu_s(loops)
    base = best[("tessanor.parse", SHAPES[0])]
    print(f"best of {ROUNDS} rounds, thread CPU time")
    print(f"{'rings':>6s} {'carbons':>8s} {'parse ms':>9s} {'growth':>7s} {'RDKit ms':>9s} {'RDKit/parse':>11s}")
    for shape in SHAPES:
        p, r = best[("tessanor.parse", shape)], best[("RDKit MolFromSmiles", shape)]
        carbons = Chem.MolFromSmiles(texts[shape]).GetNumAtoms()
        print(f"{shape[0] * shape[1]:6d} {carbons:8d} {p * 1e3:9.3f} {p / base:6.1f}x {r * 1e3:9.3f} {r / p:10.1f}x")


if __name__ == "__main__":
    main()
