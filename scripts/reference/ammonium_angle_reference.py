#!/usr/bin/env python3
"""MMFF-relaxed angles at four-coordinate ammonium nitrogens and at the
bridgehead nitrogens of small bicycles, from RDKit, for
tests/python/test_embed.py; written to tests/data/ammonium_angles_mmff.json.
With --measure it also embeds every molecule with tessanor and with RDKit's
ETKDG v3 on seeds 1 to 10 and prints, per molecule, the range of those angles
next to the MMFF values, and the largest bond-length and angle change when
MMFF94 relaxes tessanor's conformer (needs PYTHONPATH=build/python).

An N+ with four sigma bonds has no lone pair and cannot conjugate with an aryl,
vinyl or acyl neighbour: it is tetrahedral. The set covers anilinium ions
(primary, tertiary, quaternary, on benzene, pyridine and a fused ring), a vinyl
and an acyl ammonium, and a benzylammonium ion, whose N is not beside the
pi system, as a control. A bridgehead N of a small bicycle beside a double
bond cannot conjugate either: its three bonds point into the cage's rings,
which cannot close around a planar N (2-benzylidenequinuclidin-3-one, and
quinuclidine as the control).

Per molecule: RDKit's ETKDG v3 conformer (Chem.AddHs keeps the written atoms
first and then each atom's hydrogens in turn, as tessanor numbers them;
randomSeed 1), relaxed with MMFF94 (MMFFOptimizeMolecule, maxIters 10000).
For every nitrogen with charge +1 and four neighbours, every angle X-N-Y
between two of its neighbours, as [x, n, y, relaxed angle in degrees] (2
decimals); and the elements.

Run: PYTHONPATH=build/python .reference-env/bin/python scripts/reference/ammonium_angle_reference.py [--measure]
"""
import argparse
import json
import pathlib

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem, rdMolTransforms

from aziridine_angle_reference import SEEDS, angle, rdkit_positions, write_reference

RDLogger.DisableLog("rdApp.*")
OUT = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "ammonium_angles_mmff.json"

MOLECULES = [
    ("aryl", "anilinium", "[NH3+]c1ccccc1"),
    ("aryl", "N,N,N-trimethylanilinium", "C[N+](C)(C)c1ccccc1"),
    ("aryl", "N,N-dimethylanilinium", "C[NH+](C)c1ccccc1"),
    ("aryl", "4-nitroanilinium", "[NH3+]c1ccc(cc1)[N+](=O)[O-]"),
    ("aryl", "4-(trimethylammonio)pyridine", "C[N+](C)(C)c1ccncc1"),
    ("aryl", "1,1-dimethylindolinium", "C[N+]1(C)CCc2ccccc21"),
    ("vinyl", "neurine", "C=C[N+](C)(C)C"),
    ("acyl", "benzoyltrimethylammonium", "C[N+](C)(C)C(=O)c1ccccc1"),
    ("control", "benzylammonium", "[NH3+]Cc1ccccc1"),
    ("bridgehead", "2-(4-methylthiobenzylidene)quinuclidin-3-one", "CSc1ccc(C=C2C(=O)C3CCN2CC3)cc1"),
    ("control", "quinuclidine", "C1CN2CCC1CC2"),
]


def ammonium_angles(mol):
    """[(x, n, y)] for every pair of neighbours of a four-coordinate N+, or of
    a three-coordinate N each pair of whose neighbours shares a ring of at
    most eight atoms with it (a bridgehead; RDKit's symmetrised SSSR)."""
    rings = [set(r) for r in Chem.GetSymmSSSR(mol) if len(r) <= 8]
    triples = []
    for atom in mol.GetAtoms():
        nbrs = [a.GetIdx() for a in atom.GetNeighbors()]
        ammonium = atom.GetFormalCharge() == 1 and atom.GetDegree() == 4
        bridgehead = atom.GetDegree() == 3 and all(
            any({atom.GetIdx(), x, y} <= r for r in rings) for i, x in enumerate(nbrs) for y in nbrs[i + 1:])
        if atom.GetAtomicNum() != 7 or not (ammonium or bridgehead):
            continue
        n = atom.GetIdx()
        nbrs = [a.GetIdx() for a in atom.GetNeighbors()]
        triples.extend((x, n, y) for i, x in enumerate(nbrs) for y in nbrs[i + 1:])
    return triples


def mmff_change(smiles, pos):
    """Largest bond-length (A) and bond-angle (degrees) change when MMFF94
    relaxes the conformer `pos`."""
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    conf = Chem.Conformer(mol.GetNumAtoms())
    for i, p in enumerate(pos):
        conf.SetAtomPosition(i, p)
    mol.AddConformer(conf, assignId=True)
    before = Chem.Mol(mol)
    AllChem.MMFFOptimizeMolecule(mol, maxIters=10000)
    c0, c1 = before.GetConformer(), mol.GetConformer()
    bond = max(abs(rdMolTransforms.GetBondLength(c0, b.GetBeginAtomIdx(), b.GetEndAtomIdx())
                   - rdMolTransforms.GetBondLength(c1, b.GetBeginAtomIdx(), b.GetEndAtomIdx()))
               for b in mol.GetBonds())
    worst = 0.0
    for atom in mol.GetAtoms():
        nbrs = [a.GetIdx() for a in atom.GetNeighbors()]
        for i, x in enumerate(nbrs):
            for y in nbrs[i + 1:]:
                worst = max(worst, abs(rdMolTransforms.GetAngleDeg(c0, x, atom.GetIdx(), y)
                                       - rdMolTransforms.GetAngleDeg(c1, x, atom.GetIdx(), y)))
    return bond, worst


def measure():
    import tessanor

    records = json.loads(OUT.read_text())["molecules"]
    worst_overall, rdkit_overall = 0.0, 0.0
    print(f"{'molecule':32s} {'MMFF':>13s} {'tessanor s1-10':>15s} {'worst off':>9s} {'RDKit ETKDGv3':>15s}"
          f" {'worst off':>9s} {'MMFF moves bond/angle':>22s}")
    for rec in records:
        refs = [a[3] for a in rec["angles"]]
        ours, theirs, worst, rdkit_worst, moves = [], [], 0.0, 0.0, [0.0, 0.0]
        for seed in SEEDS:
            r = tessanor.embed(rec["smiles"], seed)
            if not r.is_ok():
                raise RuntimeError(f"{rec['smiles']} seed {seed}: {r.error}")
            pos = r.get_positions()
            for x, n, y, ref in rec["angles"]:
                a = angle(pos, x, n, y)
                ours.append(a)
                worst = max(worst, abs(a - ref))
            bond, ang = mmff_change(rec["smiles"], pos)
            moves = [max(moves[0], bond), max(moves[1], ang)]
            rpos = rdkit_positions(rec["smiles"], seed)
            if rpos is not None:
                for x, n, y, ref in rec["angles"]:
                    theirs.append(angle(rpos, x, n, y))
                    rdkit_worst = max(rdkit_worst, abs(theirs[-1] - ref))
        worst_overall, rdkit_overall = max(worst_overall, worst), max(rdkit_overall, rdkit_worst)
        print(f"{rec['name']:32s} {min(refs):6.1f}-{max(refs):5.1f} {min(ours):7.1f}-{max(ours):6.1f}"
              f" {worst:9.1f} {min(theirs):7.1f}-{max(theirs):6.1f} {rdkit_worst:9.1f}"
              f" {moves[0]:13.3f} A {moves[1]:5.1f} deg")
    print(f"largest deviation from MMFF over all molecules and seeds: tessanor {worst_overall:.1f},"
          f" RDKit {rdkit_overall:.1f} degrees")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--measure", action="store_true", help="embed with tessanor and RDKit and print the angles")
    args = parser.parse_args()
    if args.measure:
        measure()
    else:
        write_reference(MOLECULES, ammonium_angles, OUT)


if __name__ == "__main__":
    main()
