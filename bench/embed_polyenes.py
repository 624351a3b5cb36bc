#!/usr/bin/env python3
"""Polyenes with many marked double bonds beside RDKit ETKDGv3: chains of 10
to 50 marks, all-E, all-Z and alternating, and carotenoid- and
polyene-macrolide-like molecules, on seeds 1 to 5, one thread each, the two
toolkits taking turns on every seed.

Per molecule and seed: tessanor's time and whether it embedded; whether every
marked double bond (and centre) of its conformer reads back, by RDKit's
AssignStereochemistryFrom3D, as RDKit reads the SMILES; RDKit's time and
whether it embedded. Goals: every seed embeds (a conformer keeping every mark
exists for each of these), every mark reads back, the time is at most 3x
RDKit's where RDKit embeds, and where RDKit fails it grows no faster than the
atom count squared (the last column: time / atoms^2 in microseconds, which
should not climb along a series). At the end, per chain series, the median
time per seed at each length where RDKit failed every seed, and the slope of
log(median) against log(atoms): between adjacent lengths and fitted over all
of them (at most 2 is the goal).

    PYTHONPATH=build/python .reference-env/bin/python bench/embed_polyenes.py [--seeds 5] [--only E] [--marks 10 20]
"""
import argparse
import math
import statistics
import time

import tessanor
from rdkit import Chem
from rdkit.Chem import AllChem


def chain(marks, kind):
    """Me-(CH=CH)n-Me with a mark on every single bond between double bonds:
    kind E (all trans), Z (all cis) or A (trans, cis, trans ...)."""
    signs = ["/"]
    for k in range(marks):
        same = kind == "E" or (kind == "A" and k % 2 == 0)
        signs.append(signs[-1] if same else ("\\" if signs[-1] == "/" else "/"))
    return "C" + "".join(signs[k] + "C=C" for k in range(marks)) + signs[marks] + "C"


NAMED = [
    ("beta-carotene",
     "CC1=C(C(C)(C)CCC1)/C=C/C(C)=C/C=C/C(C)=C/C=C/C=C(C)/C=C/C=C(C)/C=C/C2=C(C)CCCC2(C)C"),
    ("retinol", "CC1=C(C(C)(C)CCC1)/C=C/C(C)=C/C=C/C(C)=C/CO"),
    ("retinoic acid 13-cis", "CC1=C(C(C)(C)CCC1)/C=C/C(C)=C/C=C/C(C)=C\\C(=O)O"),
    # The heptaene of amphotericin B between its two ring carbons, as the
    # open chain with their hydroxyl and methyl ends.
    ("amphotericin B heptaene", "C[C@H](O)/C=C/C=C/C=C/C=C/C=C/C=C/C=C/[C@@H](C)O"),
]


def molecules(only, sizes):
    out = []
    for kind in "EZA":
        for marks in sizes:
            out.append((f"{kind}{marks}", chain(marks, kind)))
    out += NAMED
    return [m for m in out if not only or m[0].startswith(only)]


def expected_labels(smiles):
    mol = Chem.MolFromSmiles(smiles)
    Chem.AssignStereochemistry(mol, cleanIt=True, force=True)
    bonds = {(b.GetBeginAtomIdx(), b.GetEndAtomIdx()): str(b.GetStereo())
             for b in mol.GetBonds() if b.GetStereo() != Chem.BondStereo.STEREONONE}
    centres = {a.GetIdx(): a.GetProp("_CIPCode") for a in mol.GetAtoms() if a.HasProp("_CIPCode")}
    return bonds, centres


def marks_read_back(smiles, result, bonds, centres):
    m3 = Chem.AddHs(Chem.MolFromSmiles(smiles))
    if [a.GetAtomicNum() for a in m3.GetAtoms()] != list(result.elements):
        return False
    conf = Chem.Conformer(m3.GetNumAtoms())
    for i, (x, y, z) in enumerate(result.get_positions()):
        conf.SetAtomPosition(i, (x, y, z))
    m3.AddConformer(conf)
    Chem.AssignStereochemistryFrom3D(m3)
    for (a, b), label in bonds.items():
        if str(m3.GetBondBetweenAtoms(a, b).GetStereo())[-1] != label[-1]:
            return False
    return all(m3.GetAtomWithIdx(c).GetPropsAsDict().get("_CIPCode") == cip for c, cip in centres.items())


def rdkit_embed(smiles, seed):
    m = Chem.AddHs(Chem.MolFromSmiles(smiles))
    p = AllChem.ETKDGv3()
    p.randomSeed = seed
    p.numThreads = 1
    t0 = time.perf_counter()
    ok = AllChem.EmbedMolecule(m, p) == 0
    return time.perf_counter() - t0, ok


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seeds", type=int, default=5)
    parser.add_argument("--only", default="", help="names starting with this text")
    parser.add_argument("--marks", type=int, nargs="+", default=[10, 15, 20, 25, 30, 35, 40, 50],
                        help="chain lengths, in marked double bonds")
    args = parser.parse_args()
    print(f"{'molecule':26s} {'atoms':>5s} {'seed':>4s} {'tessanor s':>10s} {'ok':>3s} {'marks':>5s} "
          f"{'RDKit s':>8s} {'ok':>3s} {'ratio':>6s} {'us/atom^2':>9s}")
    worst_ratio, failures, lost = [], 0, 0
    runs = {}  # chain name -> (atoms, [our seconds], [RDKit embedded])
    for name, smiles in molecules(args.only, args.marks):
        bonds, centres = expected_labels(smiles)
        for seed in range(1, args.seeds + 1):
            t0 = time.perf_counter()
            r = tessanor.embed(smiles, seed)
            ours = time.perf_counter() - t0
            theirs, rd_ok = rdkit_embed(smiles, seed)
            ok = r.is_ok()
            kept = ok and marks_read_back(smiles, r, bonds, centres)
            failures += not ok
            lost += ok and not kept
            n = len(r.elements)
            ratio = ours / theirs if rd_ok else float("nan")
            if rd_ok:
                worst_ratio.append(ratio)
            entry = runs.setdefault(name, (n, [], []))
            entry[1].append(ours)
            entry[2].append(rd_ok)
            print(f"{name:26s} {n:5d} {seed:4d} {ours:10.3f} {'yes' if ok else 'NO':>3s} "
                  f"{'kept' if kept else '-':>5s} {theirs:8.3f} {'yes' if rd_ok else 'no':>3s} "
                  f"{ratio:6.2f} {ours / n**2 * 1e6:9.1f}", flush=True)
    print(f"tessanor failures: {failures}; conformers with a mark read back otherwise: {lost}")
    if worst_ratio:
        print(f"time ratio to RDKit where RDKit embeds: median {statistics.median(worst_ratio):.2f}, "
              f"max {max(worst_ratio):.2f} (goal <= 3)")
    growth_where_rdkit_fails(runs)


def slope(points):
    """Least-squares slope of log(time) on log(atoms)."""
    xs = [math.log(a) for a, _ in points]
    ys = [math.log(t) for _, t in points]
    mx, my = statistics.fmean(xs), statistics.fmean(ys)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)


def growth_where_rdkit_fails(runs):
    for kind in "EZA":
        points = sorted((atoms, statistics.median(times)) for name, (atoms, times, rd_ok) in runs.items()
                        if name[0] == kind and name[1:].isdigit() and not any(rd_ok))
        if not points:
            continue
        text = " ".join(f"{a}:{t:.3f}" for a, t in points)
        if len(points) > 1:
            adjacent = " ".join(f"{slope(points[k:k + 2]):.2f}" for k in range(len(points) - 1))
            text += f"; adjacent slopes {adjacent}; fit {slope(points):.2f} (goal <= 2)"
        print(f"{kind} chains where RDKit fails every seed (atoms:median s) {text}")


if __name__ == "__main__":
    main()
