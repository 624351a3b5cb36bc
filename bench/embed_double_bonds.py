#!/usr/bin/env python3
"""Double bonds the embedding holds by construction, beside RDKit ETKDGv3:
polyenes written without marks (chains of 10 to 30 C=C, lycopene,
beta-carotene, retinoids) and chains of marked C=N and N-N=C bonds (10 to 40
marks, all-E, all-Z and alternating), seeds 1 to 5, one thread each, the two
toolkits taking turns on every seed, times in thread CPU seconds.

Per molecule and seed: tessanor's time and whether it embedded; the largest
deviation of a substituent dihedral across a double bond from 0 or 180 deg
(beside RDKit's) and the largest substituent angle at a double bond (in line
is 180); whether every marked double bond reads back, by RDKit's
AssignStereochemistryFrom3D, as RDKit reads the SMILES; RDKit's time and
whether it embedded. Goals: every seed embeds, every double bond planar with
no substituent in line, every mark kept, at most 3x RDKit's time where RDKit
embeds, and at most 1 s a seed at 40 marks where it fails.

    PYTHONPATH=build/python .reference-env/bin/python bench/embed_double_bonds.py [--seeds 5] [--only imine]
"""
import argparse
import math
import statistics
import time

import numpy as np
import tessanor
from rdkit import Chem
from rdkit.Chem import AllChem


# A substituent dihedral across a double bond within kTwist deg of 0 or 180
# counts as planar (RDKit's conformers of these chains reach 40-70), and a
# substituent angle above kAngle deg as in line.
kTwist, kAngle = 45.0, 170.0


def unmarked_chain(double_bonds):
    return "C" + "C=C" * double_bonds + "C"


def marked_chain(units, kind):
    """Double bonds `units` (e.g. ["C=N"] * 30), each joined to the next by a
    marked single bond: kind E (all trans), Z (all cis) or A (alternating)."""
    signs = ["/"]
    for k in range(len(units)):
        same = kind == "E" or (kind == "A" and k % 2 == 0)
        signs.append(signs[-1] if same else ("\\" if signs[-1] == "/" else "/"))
    return "C" + "".join(signs[k] + units[k] for k in range(len(units))) + signs[len(units)] + "C"


UNMARKED_NAMED = [
    ("lycopene", "CC(C)=CCCC(C)=CC=CC(C)=CC=CC(C)=CC=CC=C(C)C=CC=C(C)C=CC=C(C)CCC=C(C)C"),
    ("beta-carotene", "CC1=C(C(C)(C)CCC1)C=CC(C)=CC=CC(C)=CC=CC=C(C)C=CC=C(C)C=CC2=C(C)CCCC2(C)C"),
    ("retinol", "CC1=C(C(C)(C)CCC1)C=CC(C)=CC=CC(C)=CCO"),
    ("retinoic acid", "CC1=C(C(C)(C)CCC1)C=CC(C)=CC=CC(C)=CC(=O)O"),
    ("retinal", "CC1=C(C(C)(C)CCC1)C=CC(C)=CC=CC(C)=CC=O"),
]


def molecules(only, unmarked_sizes, marked_sizes):
    out = [(f"C=C x{k} unmarked", unmarked_chain(k)) for k in unmarked_sizes]
    out += UNMARKED_NAMED
    for family, unit in (("imine", ["C=N"]), ("azine", ["C=N", "N=C"])):
        for kind in "EZA":
            for marks in marked_sizes:
                out.append((f"{family} {kind}{marks}", marked_chain((unit * marks)[:marks], kind)))
    return [m for m in out if not only or m[0].startswith(only)]


def expected_labels(smiles):
    mol = Chem.MolFromSmiles(smiles)
    Chem.AssignStereochemistry(mol, cleanIt=True, force=True)
    return {(b.GetBeginAtomIdx(), b.GetEndAtomIdx()): str(b.GetStereo())
            for b in mol.GetBonds() if b.GetStereo() != Chem.BondStereo.STEREONONE}


def with_conformer(smiles, result):
    m3 = Chem.AddHs(Chem.MolFromSmiles(smiles))
    if [a.GetAtomicNum() for a in m3.GetAtoms()] != list(result.elements):
        return None
    conf = Chem.Conformer(m3.GetNumAtoms())
    for i, (x, y, z) in enumerate(result.get_positions()):
        conf.SetAtomPosition(i, (x, y, z))
    m3.AddConformer(conf)
    return m3


def marks_kept(m3, bonds):
    Chem.AssignStereochemistryFrom3D(m3)
    return all(str(m3.GetBondBetweenAtoms(a, b).GetStereo())[-1] == label[-1] for (a, b), label in bonds.items())


def double_bond_shape(m3):
    """Largest deviation (deg) of a substituent dihedral across an acyclic
    double bond from 0 or 180, and the largest angle substituent-end-partner."""
    p = m3.GetConformer().GetPositions()
    twist, angle = 0.0, 0.0
    for b in m3.GetBonds():
        if b.GetBondType() != Chem.BondType.DOUBLE:
            continue
        u, v = b.GetBeginAtomIdx(), b.GetEndAtomIdx()
        us = [a.GetIdx() for a in m3.GetAtomWithIdx(u).GetNeighbors() if a.GetIdx() != v]
        vs = [a.GetIdx() for a in m3.GetAtomWithIdx(v).GetNeighbors() if a.GetIdx() != u]
        for x, c, o in [(x, u, v) for x in us] + [(y, v, u) for y in vs]:
            e1, e2 = p[x] - p[c], p[o] - p[c]
            cos = np.dot(e1, e2) / np.linalg.norm(e1) / np.linalg.norm(e2)
            angle = max(angle, math.degrees(math.acos(max(-1.0, min(1.0, cos)))))
        if b.IsInRing():
            continue
        for x in us:
            for y in vs:
                d = abs(dihedral(p[x], p[u], p[v], p[y]))
                twist = max(twist, min(d, 180.0 - d))
    return twist, angle


def dihedral(a, b, c, d):
    b0, b1, b2 = a - b, c - b, d - c
    n1, n2 = np.cross(b0, b1), np.cross(b1, b2)
    m = np.cross(n1, b1 / np.linalg.norm(b1))
    return math.degrees(math.atan2(np.dot(m, n2), np.dot(n1, n2)))


def rdkit_embed(smiles, seed):
    """RDKit's thread time, whether it embedded, and its conformer's largest twist."""
    m = Chem.AddHs(Chem.MolFromSmiles(smiles))
    p = AllChem.ETKDGv3()
    p.randomSeed = seed
    p.numThreads = 1
    t0 = time.thread_time()
    ok = AllChem.EmbedMolecule(m, p) == 0
    seconds = time.thread_time() - t0
    return seconds, ok, double_bond_shape(m)[0] if ok else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seeds", type=int, default=5)
    parser.add_argument("--only", default="", help="names starting with this text")
    parser.add_argument("--unmarked", type=int, nargs="*", default=[10, 15, 20, 22, 23, 25, 30],
                        help="unmarked chain lengths, in C=C")
    parser.add_argument("--marks", type=int, nargs="*", default=[10, 20, 30, 40],
                        help="marked C=N and azine chain lengths, in marks")
    args = parser.parse_args()
    print(f"{'molecule':22s} {'atoms':>5s} {'seed':>4s} {'tessanor s':>10s} {'ok':>3s} {'twist':>6s} "
          f"{'angle':>6s} {'marks':>5s} {'RDKit s':>8s} {'ok':>3s} {'twist':>6s} {'ratio':>6s}")
    ratios, failures, bent, lost = [], 0, 0, 0
    where_rdkit_fails = {}
    for name, smiles in molecules(args.only, args.unmarked, args.marks):
        bonds = expected_labels(smiles)
        for seed in range(1, args.seeds + 1):
            t0 = time.thread_time()
            r = tessanor.embed(smiles, seed)
            ours = time.thread_time() - t0
            theirs, rd_ok, rd_twist = rdkit_embed(smiles, seed)
            ok = r.is_ok()
            twist, angle, kept = float("nan"), float("nan"), False
            if ok and (m3 := with_conformer(smiles, r)) is not None:
                twist, angle = double_bond_shape(m3)
                kept = marks_kept(m3, bonds)
            failures += not ok
            bent += ok and not (twist <= kTwist and angle <= kAngle)
            lost += ok and not kept
            ratio = ours / theirs if rd_ok else float("nan")
            if rd_ok:
                ratios.append(ratio)
            else:
                where_rdkit_fails.setdefault(name, []).append(ours)
            print(f"{name:22s} {len(r.elements):5d} {seed:4d} {ours:10.3f} {'yes' if ok else 'NO':>3s} "
                  f"{twist:6.1f} {angle:6.1f} {'kept' if kept else '-':>5s} {theirs:8.3f} "
                  f"{'yes' if rd_ok else 'no':>3s} {rd_twist:6.1f} {ratio:6.2f}", flush=True)
    print(f"tessanor failures: {failures}; double bond twisted > {kTwist} deg or substituent angle > {kAngle} deg: "
          f"{bent}; "
          f"marks read back otherwise: {lost}")
    if ratios:
        print(f"time ratio to RDKit where RDKit embeds: median {statistics.median(ratios):.2f}, "
              f"max {max(ratios):.2f} (goal <= 3)")
    for name, times in where_rdkit_fails.items():
        print(f"{name}: RDKit fails {len(times)} seeds; tessanor max {max(times):.3f} s on those")


if __name__ == "__main__":
    main()
