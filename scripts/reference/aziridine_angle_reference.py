#!/usr/bin/env python3
"""MMFF-relaxed exocyclic angles at the nitrogen of aziridines, from RDKit, for
tests/python/test_embed.py; written to tests/data/aziridine_angles_mmff.json.
With --measure it also embeds every molecule with tessanor and with RDKit's
ETKDG v3 on seeds 1 to 10 and prints, per molecule, the range of those angles
next to the MMFF values (needs PYTHONPATH=build/python).

An aziridine nitrogen is pyramidal whatever its substituent: the ring holds
its C-N-C angle near 60 degrees, and its lone pair does not conjugate with an
acyl, sulfonyl, phosphoryl or aryl group the way an amide's does. The set
covers N-sulfonyl, N-phosphoryl, N-thiophosphoryl, N-acyl, N-aryl, N-alkyl and
N-H aziridines, and aziridines fused to a second ring.

Per molecule: RDKit's ETKDG v3 conformer (Chem.AddHs keeps the written atoms
first and then each atom's hydrogens in turn, as tessanor numbers them;
randomSeed 1), relaxed with MMFF94 (MMFFOptimizeMolecule, maxIters 10000).
For every nitrogen with three neighbours two of which are bonded to each other
(a three-membered ring), every angle X-N-C between a neighbour X outside that
ring and a ring neighbour C, as [x, n, c, relaxed angle in degrees] (2
decimals); and the elements.

Run: PYTHONPATH=build/python .reference-env/bin/python scripts/reference/aziridine_angle_reference.py [--measure]
"""
import argparse
import json
import math
import pathlib

from rdkit import Chem, RDLogger, rdBase
from rdkit.Chem import AllChem, rdMolTransforms

RDLogger.DisableLog("rdApp.*")
OUT = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "aziridine_angles_mmff.json"
SEEDS = range(1, 11)

MOLECULES = [
    ("sulfonyl", "N-mesylaziridine", "CS(=O)(=O)N1CC1"),
    ("sulfonyl", "N-tosylaziridine", "Cc1ccc(S(=O)(=O)N2CC2)cc1"),
    ("phosphoryl", "TEPA", "O=P(N1CC1)(N1CC1)N1CC1"),
    ("phosphoryl", "diethyl aziridinylphosphonate", "CCOP(=O)(OCC)N1CC1"),
    ("thiophosphoryl", "thiotepa", "S=P(N1CC1)(N1CC1)N1CC1"),
    ("thiophosphoryl", "dimethyl aziridinylthiophosphonate", "COP(=S)(OC)N1CC1"),
    ("acyl", "N-acetylaziridine", "CC(=O)N1CC1"),
    ("acyl", "N-benzoylaziridine", "O=C(N1CC1)c1ccccc1"),
    ("acyl", "carbonyl bis-aziridine", "O=C(N1CC1)N1CC1"),
    ("acyl", "ethyl aziridine-1-carboxylate", "CCOC(=O)N1CC1"),
    ("aryl", "N-phenylaziridine", "c1ccc(N2CC2)cc1"),
    ("aryl", "N-(4-nitrophenyl)aziridine", "O=[N+]([O-])c1ccc(N2CC2)cc1"),
    ("aryl", "bis-aziridinyl benzoquinone", "O=C1C=C(N2CC2)C(=O)C=C1N1CC1"),
    ("alkyl", "N-methylaziridine", "CN1CC1"),
    ("alkyl", "N-benzylaziridine", "C(N1CC1)c1ccccc1"),
    ("alkyl", "aziridine-1-ethanol", "OCCN1CC1"),
    ("alkyl", "1,2-dimethylaziridine", "CC1CN1C"),
    ("alkyl", "aziridine", "C1CN1"),
    ("fused", "6-azabicyclo[3.1.0]hexane", "C1CC2NC2C1"),
    ("fused", "7-acetyl-7-azabicyclo[4.1.0]heptane", "CC(=O)N1C2CCCCC21"),
]


def ring_nitrogen_angles(mol):
    """[(x, n, c)] for every exocyclic neighbour x and ring neighbour c of a
    three-connected nitrogen in a three-membered ring."""
    triples = []
    for atom in mol.GetAtoms():
        if atom.GetAtomicNum() != 7 or atom.GetDegree() != 3:
            continue
        n = atom.GetIdx()
        nbrs = [a.GetIdx() for a in atom.GetNeighbors()]
        ring = [(p, q) for i, p in enumerate(nbrs) for q in nbrs[i + 1:] if mol.GetBondBetweenAtoms(p, q)]
        if len(ring) != 1:
            continue
        for x in nbrs:
            if x in ring[0]:
                continue
            for c in ring[0]:
                triples.append((x, n, c))
    return triples


def angle(pos, x, n, c):
    u = [pos[x][k] - pos[n][k] for k in range(3)]
    v = [pos[c][k] - pos[n][k] for k in range(3)]
    dot = sum(a * b for a, b in zip(u, v))
    return math.degrees(math.acos(max(-1.0, min(1.0, dot / math.hypot(*u) / math.hypot(*v)))))


def relaxed(smiles, triples=ring_nitrogen_angles):
    """The elements and [x, n, y, angle] for each triple `triples` gives, at
    the MMFF94 minimum reached from RDKit's ETKDG v3 conformer of seed 1."""
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    params = AllChem.ETKDGv3()
    params.randomSeed = 1
    if AllChem.EmbedMolecule(mol, params) != 0:
        raise RuntimeError(f"RDKit does not embed {smiles}")
    if AllChem.MMFFOptimizeMolecule(mol, maxIters=10000) != 0:
        raise RuntimeError(f"MMFF does not converge for {smiles}")
    conf = mol.GetConformer()
    angles = [[x, n, c, round(rdMolTransforms.GetAngleDeg(conf, x, n, c), 2)] for x, n, c in triples(mol)]
    return [a.GetAtomicNum() for a in mol.GetAtoms()], angles


def write_reference(molecules=MOLECULES, triples=ring_nitrogen_angles, out=OUT):
    records = []
    for group, name, smiles in molecules:
        elements, angles = relaxed(smiles, triples)
        if not angles:
            raise RuntimeError(f"no angle to measure in {smiles}")
        records.append({"group": group, "name": name, "smiles": smiles, "elements": elements, "angles": angles})
    out.write_text(json.dumps({"rdkit": rdBase.rdkitVersion, "molecules": records}, separators=(",", ":")) + "\n")
    print(f"{len(records)} molecules written to {out}")


def rdkit_positions(smiles, seed):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    params = AllChem.ETKDGv3()
    params.randomSeed = seed
    if AllChem.EmbedMolecule(mol, params) != 0:
        return None
    conf = mol.GetConformer()
    return [tuple(conf.GetAtomPosition(i)) for i in range(mol.GetNumAtoms())]


def measure():
    import tessanor

    records = json.loads(OUT.read_text())["molecules"]
    worst_overall = 0.0
    print(f"{'molecule':40s} {'MMFF':>13s} {'tessanor s1-10':>15s} {'worst off':>9s} {'RDKit ETKDGv3':>15s}")
    for rec in records:
        refs = [a[3] for a in rec["angles"]]
        ours, theirs, worst = [], [], 0.0
        for seed in SEEDS:
            r = tessanor.embed(rec["smiles"], seed)
            if not r.is_ok():
                raise RuntimeError(f"{rec['smiles']} seed {seed}: {r.error}")
            pos = r.get_positions()
            for x, n, c, ref in rec["angles"]:
                a = angle(pos, x, n, c)
                ours.append(a)
                worst = max(worst, abs(a - ref))
            rpos = rdkit_positions(rec["smiles"], seed)
            if rpos is not None:
                theirs.extend(angle(rpos, x, n, c) for x, n, c, _ in rec["angles"])
        worst_overall = max(worst_overall, worst)
        print(f"{rec['name']:40s} {min(refs):6.1f}-{max(refs):5.1f} {min(ours):7.1f}-{max(ours):6.1f}"
              f" {worst:9.1f} {min(theirs):7.1f}-{max(theirs):6.1f}")
    print(f"largest deviation from MMFF over all molecules and seeds: {worst_overall:.1f} degrees")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--measure", action="store_true", help="embed with tessanor and RDKit and print the angles")
    args = parser.parse_args()
    if args.measure:
        measure()
    else:
        write_reference()


if __name__ == "__main__":
    main()
