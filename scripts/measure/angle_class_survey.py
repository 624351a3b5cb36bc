#!/usr/bin/env python3
"""Angle classes whose angle in tessanor's conformers lies more than 4 degrees
from MMFF94's, by median, on the molecules of the bond-length survey, with
GFN2-xTB beside them to tell where the two references agree. Needs RDKit,
tblite, ASE and tessanor; it runs outside the test suite (17 minutes of wall
time with 5 processes on a shared 8-core machine, most of it MMFF94 and the
GFN2-xTB minima of the flagged classes):

    PYTHONPATH=build/python .reference-env/bin/python scripts/measure/angle_class_survey.py [--processes 3] \
        [--all] [--classes REGEX] [--sample N]

--classes measures only the molecules with an angle whose class the regular
expression finds (re.search; the classes come from the graph alone) and
prints only those classes; --sample measures N molecules of the set drawn at
random (fixed seed). Both are for trying a change on the classes it touches;
the figures of docs/accuracy.md are of the whole set.

Set: the bond-length survey's (scripts/measure/bond_length_survey.py: the SMILES of
tests/data and RDKit's NCI sample, first occurrence of each canonical SMILES,
MMFF94 parameters required).

Per molecule: tessanor's conformer of seed 1 and the MMFF94 minimum relaxed
from it (RDKit MMFFOptimizeMolecule, maxIters 10000), as in the bond-length
survey. Every angle x-c-y falls in a class: the centre as element, neighbour
count, RDKit hybridization and charge sign (C4sp3, N3sp2+), its neighbours'
elements and charge signs in order, each with its bond to the centre as
written (- = # :), and the smallest ring holding both bonds (r3 ... r8;
nothing when no ring of at most eight atoms does): C-C3sp2-O is an ester's
or acid's C-C-O, C-C3sp2=O its C-C=O. Printed: every class of at
least 10 angles whose median of (tessanor - MMFF94) lies beyond 4 degrees
(with --all, every class of at least 10 angles), with its count, molecules,
that median and an example; for each flagged class the GFN2-xTB minimum
(tblite through ASE, BFGS to 0.02 eV/A, from the MMFF94 minimum) of its two
smallest molecules, the median of (GFN2-xTB - MMFF94) and of (tessanor -
GFN2-xTB) over the class's angles in them. A class where (GFN2-xTB -
MMFF94) lies beyond 4 degrees is one where the two references disagree.
"""
import argparse
import math
import random
import re
import statistics
import sys
import time

from rdkit import Chem, RDLogger

from bond_length_survey import embedded_and_relaxed, survey

RDLogger.DisableLog("rdApp.*")
THRESHOLD = 4.0  # degrees
MIN_ANGLES = 10


def angle(p, a, c, b):
    u = [p[a][k] - p[c][k] for k in range(3)]
    v = [p[b][k] - p[c][k] for k in range(3)]
    dot = sum(x * y for x, y in zip(u, v))
    norm = math.sqrt(sum(x * x for x in u) * sum(x * x for x in v))
    return math.degrees(math.acos(max(-1.0, min(1.0, dot / norm))))


def centre_label(atom):
    q = atom.GetFormalCharge()
    hyb = str(atom.GetHybridization()).lower()
    return f"{atom.GetSymbol()}{atom.GetDegree()}{hyb}{'+' if q > 0 else '-' if q < 0 else ''}"


def shared_ring(ring_info, mol, c, x, y):
    bx = mol.GetBondBetweenAtoms(c, x).GetIdx()
    by = mol.GetBondBetweenAtoms(c, y).GetIdx()
    sizes = [len(r) for r in ring_info.BondRings() if bx in r and by in r and len(r) <= 8]
    return f" r{min(sizes)}" if sizes else ""


BOND_SYMBOLS = {Chem.BondType.SINGLE: "-", Chem.BondType.DOUBLE: "=", Chem.BondType.TRIPLE: "#",
                Chem.BondType.AROMATIC: ":"}


def neighbour_label(mol, c, x):
    """The neighbour's element and charge sign, with the bond to the centre as written (C-, O=, N+:)."""
    atom = mol.GetAtomWithIdx(x)
    q = atom.GetFormalCharge()
    bond = BOND_SYMBOLS.get(mol.GetBondBetweenAtoms(c, x).GetBondType(), "~")
    return f"{atom.GetSymbol()}{'+' if q > 0 else '-' if q < 0 else ''}", bond


def angle_class(mol, ring_info, c, x, y):
    # The bonds at the centre split a class: C-C(=O)-O and C-C=O are two
    # classes, as an ester's C-C-O and C-C=O lie 14 degrees apart.
    (sx, bx), (sy, by) = sorted((neighbour_label(mol, c, x), neighbour_label(mol, c, y)))
    return f"{sx}{bx}{centre_label(mol.GetAtomWithIdx(c))}{by}{sy}" \
        f"{shared_ring(ring_info, mol, c, x, y)}"


def graph_classes(smiles):
    """The classes of every angle of the molecule, from its graph alone."""
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    ring_info = mol.GetRingInfo()
    out = set()
    for atom in mol.GetAtoms():
        nbrs = sorted(n.GetIdx() for n in atom.GetNeighbors())
        for i, x in enumerate(nbrs):
            for y in nbrs[i + 1:]:
                out.add(angle_class(mol, ring_info, atom.GetIdx(), x, y))
    return out


def picker(pattern, sample):
    """The `keep` of bond_length_survey.survey for --classes and --sample, or None for the whole set."""
    if pattern is None and not sample:
        return None

    def keep(molecules):
        if sample:
            molecules = random.Random(7).sample(molecules, min(sample, len(molecules)))
        if pattern is not None:
            molecules = [s for s in molecules if any(pattern.search(c) for c in graph_classes(s))]
        return molecules
    return keep


def measure(smiles):
    relaxed = embedded_and_relaxed(smiles)
    if relaxed is None:
        return smiles, None
    mol, ours, mmff = relaxed
    ring_info = mol.GetRingInfo()
    rows = []
    for atom in mol.GetAtoms():
        c = atom.GetIdx()
        nbrs = sorted(n.GetIdx() for n in atom.GetNeighbors())
        for i, x in enumerate(nbrs):
            for y in nbrs[i + 1:]:
                rows.append((angle_class(mol, ring_info, c, x, y), x, c, y, angle(ours, x, c, y),
                             angle(mmff, x, c, y)))
    return smiles, (rows, [list(p) for p in mmff], mol.GetNumAtoms())


def gfn2_positions(smiles, mmff_positions):
    from ase import Atoms
    from ase.optimize import BFGS
    from tblite.ase import TBLite

    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    atoms = Atoms([a.GetSymbol() for a in mol.GetAtoms()], positions=mmff_positions)
    atoms.calc = TBLite(method="GFN2-xTB", verbosity=0, charge=Chem.GetFormalCharge(mol))
    BFGS(atoms, logfile=None).run(fmax=0.02, steps=1500)
    return atoms.get_positions()


def gfn2_compare(cls_angles, kept):
    """Medians of (GFN2-xTB - MMFF94) and (tessanor - GFN2-xTB) over the class's angles in its two smallest
    molecules."""
    mols = sorted({a[0] for a in cls_angles}, key=lambda s: (kept[s][1], s))
    to_mmff, to_ours = [], []
    for smiles in mols[:2]:
        try:
            p = gfn2_positions(smiles, kept[smiles][0])
        except Exception as e:  # noqa: BLE001 - one molecule whose SCF fails leaves the other
            print(f"  GFN2-xTB failed on {smiles}: {e}", file=sys.stderr)
            continue
        for s, x, c, y, ours, ref in cls_angles:
            if s == smiles:
                g = angle(p, x, c, y)
                to_mmff.append(g - ref)
                to_ours.append(ours - g)
    if not to_mmff:
        return float("nan"), float("nan")
    return statistics.median(to_mmff), statistics.median(to_ours)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--processes", type=int, default=3)
    parser.add_argument("--all", action="store_true", help="print every class of at least 10 angles")
    parser.add_argument("--no-gfn2", action="store_true", help="leave out the GFN2-xTB comparison")
    parser.add_argument("--classes", type=re.compile, help="only molecules and classes this expression finds")
    parser.add_argument("--sample", type=int, default=0, help="only this many molecules, drawn at random")
    args = parser.parse_args()
    start = time.time()
    # class -> [(smiles, x, c, y, ours, mmff)]
    molecules, by_class, kept = survey(measure, args.processes, picker(args.classes, args.sample))
    if args.classes is not None:
        by_class = {cls: v for cls, v in by_class.items() if args.classes.search(cls)}
    counted = {cls: v for cls, v in by_class.items() if len(v) >= MIN_ANGLES}
    print(f"{len(molecules)} molecules read, {len(kept)} with MMFF94 parameters embedded; "
          f"{sum(len(v) for v in by_class.values())} angles in {len(by_class)} classes, {len(counted)} classes "
          f"of at least {MIN_ANGLES} angles ({sum(len(v) for v in counted.values())} angles)")
    medians = {cls: statistics.median(o - m for *_, o, m in v) for cls, v in counted.items()}
    flagged = [cls for cls in counted if abs(medians[cls]) > THRESHOLD]
    shown = sorted(counted if args.all else flagged, key=lambda c: -abs(medians[c]))
    print(f"\nclasses of >= {MIN_ANGLES} angles with median |tessanor - MMFF94| > {THRESHOLD} deg: {len(flagged)} "
          f"({sum(len(counted[c]) for c in flagged)} angles)")
    print(f"{'class':28s} {'angles':>6s} {'mols':>5s} {'ours':>6s} {'MMFF94':>6s} {'ours-MMFF':>9s} "
          f"{'GFN2-MMFF':>9s} {'ours-GFN2':>9s} {'agree':>5s}  example")
    for cls in shown:
        v = counted[cls]
        mols = sorted({a[0] for a in v}, key=lambda s: (kept[s][1], s))
        if cls in flagged and not args.no_gfn2:
            gm, go = gfn2_compare(v, kept)
            gfn2 = f"{gm:+9.1f} {go:+9.1f} {'yes' if abs(gm) <= THRESHOLD else 'no':>5s}"
        else:
            gfn2 = f"{'':>9s} {'':>9s} {'':>5s}"
        print(f"{cls:28s} {len(v):6d} {len(mols):5d} {statistics.median(a[4] for a in v):6.1f} "
              f"{statistics.median(a[5] for a in v):6.1f} {medians[cls]:+9.1f} {gfn2}  {mols[0]}", flush=True)
    print(f"\nwall time {time.time() - start:.0f} s")


if __name__ == "__main__":
    main()
