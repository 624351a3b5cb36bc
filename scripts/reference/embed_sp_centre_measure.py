#!/usr/bin/env python3
"""Angles at four-coordinate S and P centres with a double bond to N or C
(sulfoximines, sulfonimidamides, sulfondiimines, iminophosphoranes, a
phosphazene base, P and S ylides) and at bent S and Se with two double bonds
(SO2, SeO2, sulfinylamines, sulfur diimides, 2,1,3-benzothiadiazoles written
with N=S=N), from RDKit's MMFF94, for tests/cpp/geometry/conformer_test.cpp;
written to tests/data/sp_centre_angles_mmff.json. With --measure it also
embeds every molecule with tessanor (and RDKit's ETKDG v3) on seeds 1 to 10
and prints, per molecule, whether every seed embedded, the worst bond outside
RDKit's distance bounds and the worst angle at the centre against its MMFF
value (needs PYTHONPATH=build/python):

    PYTHONPATH=build/python .reference-env/bin/python scripts/reference/embed_sp_centre_measure.py [--measure [--committed]]
    (13.5 min without --measure, on an 8-core machine at load average 40-100, beside three other scripts)

Reference per molecule: RDKit's ETKDG v3 conformers of seeds 1 to 5
(Chem.AddHs keeps the written atoms first and then each atom's hydrogens in
turn, as tessanor numbers them), each relaxed with MMFF94
(MMFFOptimizeMolecule, maxIters 10000); of those minima the lowest in energy
gives every angle X-C-Y at each S, P or Se atom C, as [x, c, y, degrees] (2
decimals), in "angles"; "check": "mmff_angles" asks every angle within 10
degrees of it. Where RDKit cannot embed the molecule or MMFF94 has no
parameters for it (CN=S=O, CN=S=NC, SeO2), "check": "bent_range" asks the
angle at the bent centre to lie in "bent_range" instead (105-125 degrees).

Where MMFF94 types the double-bonded partner of the centre as something it is
not (an ylide or sulfoxonium CH2 as a carbonyl carbon, type 3; the N of a
sulfondiimine, an iminophosphorane, a phosphazene or a sulfur diimide as a
deprotonated amide N, type 62), its angles come from parameters of other
chemistry: C=P-C 102-106 and C-P-C 114-116 in the P ylides, the reverse of
Me3P=O, which MMFF94 types soundly (O=P-C 113, C-P-C 105.7); N=S=N 109 in the
sulfondiimines against O=S=N 124 in the sulfoximines. Those rows also carry
the MMFF94 minimum relaxed further with GFN2-xTB (tblite through ASE, BFGS
to 0.01 eV/A) as "gfn2_angles". One GFN2 minimum is not symmetric (the CH2
plane of an ylide opens one C=P-C angle to 128-131 and closes the other two
to 108-109), so those rows ("check": "gfn2_class_means") are compared by
class: the mean angle between two double bonds, between a double and a single
bond and between two single bonds, against the same means of the GFN2
minimum, within 10 degrees. A bent two-coordinate S that MMFF94 mistypes
outside a ring (N,N'-diphenylsulfur diimide: its N as type 62, its S as a
sulfide S) takes the bent range. So does an open-chain bent S that MMFF94
types as the S of a sulfine (type 74: N-sulfinylaniline), whose parameters
give every pair 113 degrees and S=O 1.658 A, where SO2 measures 119.3 degrees
and 1.431 A; SO2 itself (also type 74) takes 119 +- 5 degrees.

Bonds at a bent S (two neighbours, both double-bonded) are not compared with
RDKit's bounds, which give S=O 1.34-1.36 A and S=N 1.39-1.42 A, 0.08-0.20 A
shorter than experiment (SO2 S=O 1.431, HNSO S=O 1.451 and N=S 1.512, the ring
N=S=N of 2,1,3-benzothiadiazole 1.61-1.62 A), but with the same bond of a
GFN2-xTB minimum ("gfn2_bent_bonds", relaxed from the MMFF94 minimum, or where
there is none from plain distance geometry), within 0.1 A: column "bent S".

Where MMFF94 types every atom at the centre but has no angle parameters for
them, its angles come from its default rule. Methanesulfonimidamide types its
NH2 as an amine N (type 8) on a sulfonyl S (type 18): every angle at the S
with that N falls back to a reference angle of 104.6 degrees with an estimated
force constant, and the MMFF94 minimum has N=S-NH2 at 99.5 degrees, where
both GFN2-xTB minima have 110-111 and the lower B3LYP/def2-SVP minimum 112.7
(scripts/measure/sp_centre_b3lyp_check.py). That row ("check": "gfn2_angles")
compares each angle with the GFN2-xTB minimum relaxed from the MMFF94 one,
within 10 degrees. The sulfoxonium ylide keeps its class means: its GFN2-xTB
C-S-C of 97.8 degrees is near B3LYP/def2-SVP's 99.0 (same script), so that
reference is sound.

Left out on purpose: P-aryl iminophosphoranes (Ph3P=NH, Ph3P=NMe). MMFF94
has no C(aryl)-P-C(aryl) parameters with its P=N type and falls back to a
trigonal bipyramid (C-P-C 116-122 degrees, N=P-C 90-97 degrees), which is
not their geometry (crystal structures: C-P-C 105-108, N=P-C 110-117).
"""
import argparse
import json
import math
import pathlib
import statistics
import time

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem, rdDistGeom

RDLogger.DisableLog("rdApp.*")
OUT = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "sp_centre_angles_mmff.json"
REFERENCE_SEEDS = range(1, 6)
SEEDS = range(1, 11)
CENTRES = ("S", "P", "Se")
BENT_RANGE = [105.0, 125.0]
SO2_RANGE = [114.0, 124.0]  # 119 +- 5 degrees; experiment 119.3
SULFINE_S = 74  # MMFF94's S of a sulfine, C=S=O
ANGLE_TOLERANCE = 10.0  # degrees from the MMFF94 value
BOND_TOLERANCE = 0.1  # Å outside RDKit's bounds

MOLECULES = [
    ("sulfoximine N-H", "dimethyl sulfoximine", "CS(C)(=O)=N"),
    ("sulfoximine N-H", "S-methyl-S-phenyl sulfoximine", "CS(=N)(=O)c1ccccc1"),
    ("sulfoximine N-alkyl", "N-methyl dimethyl sulfoximine", "CS(C)(=O)=NC"),
    ("sulfoximine N-acyl", "N-acetyl dimethyl sulfoximine", "CC(=O)N=S(C)(C)=O"),
    ("sulfoximine N-acyl", "N-ethoxycarbonyl S-methyl-S-phenyl sulfoximine", "CCOC(=O)N=S(C)(=O)c1ccccc1"),
    ("sulfoximine N-aryl", "N-phenyl dimethyl sulfoximine", "CS(C)(=O)=Nc1ccccc1"),
    ("sulfonimidamide", "methanesulfonimidamide", "CS(=O)(=N)N"),
    ("sulfonimidamide", "N,N,N'-trimethylbenzenesulfonimidamide", "CN(C)S(=O)(=NC)c1ccccc1"),
    ("sulfondiimine", "dimethyl sulfondiimine", "CS(C)(=N)=N"),
    ("sulfondiimine", "N,N'-dimethyl S-methyl-S-phenyl sulfondiimine", "CN=S(=NC)(C)c1ccccc1"),
    ("iminophosphorane", "N-methyl trimethyliminophosphorane", "CN=P(C)(C)C"),
    ("iminophosphorane", "trimethyl N-methylphosphorimidate", "CN=P(OC)(OC)OC"),
    ("phosphazene base", "P1-tBu", "CC(C)(C)N=P(N(C)C)(N(C)C)N(C)C"),
    ("P ylide non-stabilised", "methylenetrimethylphosphorane", "C=P(C)(C)C"),
    ("P ylide non-stabilised", "methylenetriphenylphosphorane", "C=P(c1ccccc1)(c1ccccc1)c1ccccc1"),
    ("P ylide stabilised", "(carbethoxymethylene)triphenylphosphorane", "CCOC(=O)C=P(c1ccccc1)(c1ccccc1)c1ccccc1"),
    ("P ylide stabilised", "(acetylmethylene)triphenylphosphorane", "CC(=O)C=P(c1ccccc1)(c1ccccc1)c1ccccc1"),
    ("sulfoxonium ylide", "dimethylsulfoxonium methylide", "C=S(C)(C)=O"),
    ("sulfinylamine", "N-sulfinylaniline", "O=S=Nc1ccccc1"),
    ("sulfinylamine", "N-sulfinylmethylamine", "CN=S=O"),
    ("sulfur diimide", "N,N'-dimethylsulfur diimide", "CN=S=NC"),
    ("sulfur diimide", "N,N'-diphenylsulfur diimide", "c1ccc(cc1)N=S=Nc1ccccc1"),
    ("benzothiadiazole", "2,1,3-benzothiadiazole", "c1ccc2c(c1)N=S=N2"),
    ("benzothiadiazole", "5-chloro-2,1,3-benzothiadiazole", "Clc1ccc2c(c1)N=S=N2"),
    ("dioxide", "sulfur dioxide", "O=S=O"),
    ("dioxide", "selenium dioxide", "O=[Se]=O"),
]


def angle(pos, a, c, b):
    u = [pos[a][k] - pos[c][k] for k in range(3)]
    w = [pos[b][k] - pos[c][k] for k in range(3)]
    dot = sum(x * y for x, y in zip(u, w))
    nu = math.sqrt(sum(x * x for x in u))
    nw = math.sqrt(sum(x * x for x in w))
    return math.degrees(math.acos(max(-1.0, min(1.0, dot / (nu * nw)))))


def centre_triples(mol):
    """(x, c, y) for every pair of neighbours x < y of each S, P or Se atom c."""
    out = []
    for atom in mol.GetAtoms():
        if atom.GetSymbol() not in CENTRES:
            continue
        c = atom.GetIdx()
        nbrs = sorted(a.GetIdx() for a in atom.GetNeighbors())
        out += [(x, c, y) for i, x in enumerate(nbrs) for y in nbrs[i + 1:]]
    return out


def bent_sulfur_bonds(mol):
    """(s, x) for each bond of a two-coordinate S with two double bonds."""
    out = []
    for atom in mol.GetAtoms():
        bonds = atom.GetBonds()
        if atom.GetSymbol() == "S" and len(bonds) == 2 and all(b.GetBondType() == Chem.BondType.DOUBLE for b in bonds):
            out += [(atom.GetIdx(), b.GetOtherAtomIdx(atom.GetIdx())) for b in bonds]
    return out


def plain_distance_geometry(mol):
    """A start for GFN2-xTB where ETKDG v3 cannot embed (CN=S=O, CN=S=NC):
    distance geometry without torsion or ring knowledge, seed 1."""
    m = Chem.Mol(mol)
    params = AllChem.EmbedParameters()
    params.randomSeed = 1
    params.useExpTorsionAnglePrefs = False
    params.useBasicKnowledge = False
    params.ignoreSmoothingFailures = True
    assert AllChem.EmbedMolecule(m, params) == 0
    return [list(p) for p in m.GetConformer().GetPositions()]


def rdkit_embed(mol, seed):
    params = AllChem.ETKDGv3()
    params.randomSeed = seed
    params.numThreads = 1
    return AllChem.EmbedMolecule(mol, params) == 0


MISTYPED_PARTNERS = {3, 62}  # MMFF94 carbonyl C; deprotonated amide N
MMFF_DEFAULT_ANGLES = {"CS(=O)(=N)N"}  # see the module docstring


def mmff_mistypes_partner(mol, props):
    for bond in mol.GetBonds():
        if bond.GetBondType() != Chem.BondType.DOUBLE:
            continue
        for centre, partner in ((bond.GetBeginAtom(), bond.GetEndAtom()), (bond.GetEndAtom(), bond.GetBeginAtom())):
            if centre.GetSymbol() in CENTRES and props.GetMMFFAtomType(partner.GetIdx()) in MISTYPED_PARTNERS:
                return True
    return False


def gfn2_relaxed(mol, positions):
    from ase import Atoms
    from ase.optimize import BFGS
    from tblite.ase import TBLite

    atoms = Atoms([a.GetSymbol() for a in mol.GetAtoms()], positions=positions)
    atoms.calc = TBLite(method="GFN2-xTB", verbosity=0)
    BFGS(atoms, logfile=None).run(fmax=0.01, steps=2000)
    return [list(p) for p in atoms.get_positions()]


def reference(group, name, smiles):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    row = {"group": group, "name": name, "smiles": smiles}
    best = None
    if AllChem.MMFFHasAllMoleculeParams(mol):
        props = AllChem.MMFFGetMoleculeProperties(mol)
        for seed in REFERENCE_SEEDS:
            m = Chem.Mol(mol)
            if not rdkit_embed(m, seed):
                continue
            ff = AllChem.MMFFGetMoleculeForceField(m, AllChem.MMFFGetMoleculeProperties(m))
            ff.Minimize(maxIts=10000)
            e = ff.CalcEnergy()
            if best is None or e < best[0]:
                best = (e, [list(p) for p in m.GetConformer().GetPositions()])
    triples = centre_triples(mol)
    bent = bent_sulfur_bonds(mol)
    if bent:
        relaxed = gfn2_relaxed(mol, best[1] if best is not None else plain_distance_geometry(mol))
        row["gfn2_bent_bonds"] = [[c, x, round(math.dist(relaxed[c], relaxed[x]), 3)] for c, x in bent]
    if best is None:
        row.update(check="bent_range", bent_range=BENT_RANGE, centre_triples=[list(t) for t in triples])
        return row
    row["angles"] = [[x, c, y, round(angle(best[1], x, c, y), 2)] for x, c, y in triples]
    if smiles in MMFF_DEFAULT_ANGLES:
        relaxed = gfn2_relaxed(mol, best[1])
        row.update(check="gfn2_angles",
                   gfn2_angles=[[x, c, y, round(angle(relaxed, x, c, y), 2)] for x, c, y in triples])
    elif any(props.GetMMFFAtomType(c) == SULFINE_S and not mol.GetAtomWithIdx(c).IsInRing() for c, _ in bent):
        # a bent S typed as a sulfine's: 113 degrees for every pair
        row.update(check="bent_range", bent_range=SO2_RANGE if smiles == "O=S=O" else BENT_RANGE,
                   centre_triples=[list(t) for t in triples])
    elif not mmff_mistypes_partner(mol, props):
        row["check"] = "mmff_angles"
    elif all(mol.GetAtomWithIdx(c).GetDegree() == 2 and not mol.GetAtomWithIdx(c).IsInRing() for _, c, _ in triples):
        # a bent two-coordinate S: the range of the molecules MMFF94 cannot take
        row.update(check="bent_range", bent_range=BENT_RANGE, centre_triples=[list(t) for t in triples])
    else:
        relaxed = gfn2_relaxed(mol, best[1])
        row.update(check="gfn2_class_means",
                   gfn2_angles=[[x, c, y, round(angle(relaxed, x, c, y), 2)] for x, c, y in triples])
    return row


def class_means(mol, triples_with_angles):
    """Mean angle per pair class at the centre: 2, 1 or 0 of the pair double-bonded to it."""
    groups = {}
    for x, c, y, a in triples_with_angles:
        doubles = sum(mol.GetBondBetweenAtoms(c, z).GetBondType() == Chem.BondType.DOUBLE for z in (x, y))
        groups.setdefault(doubles, []).append(a)
    return {k: statistics.fmean(v) for k, v in groups.items()}


def write_reference():
    rows = [reference(g, n, s) for g, n, s in MOLECULES]
    with open(OUT, "w") as f:
        f.write("[\n")
        f.write(",\n".join("  " + json.dumps(r) for r in rows))
        f.write("\n]\n")
    return rows


def bond_excess(mol, pos, bounds, skip=()):
    worst = 0.0
    for b in mol.GetBonds():
        i, j = sorted((b.GetBeginAtomIdx(), b.GetEndAtomIdx()))
        if (i, j) in skip:
            continue
        d = math.dist(pos[i], pos[j])
        upper, lower = bounds[i][j], bounds[j][i]
        worst = max(worst, lower - d, d - upper)
    return worst


def angle_faults(row, pos):
    """Worst deviation from MMFF (degrees) and the angles outside the bent range."""
    worst, outside = 0.0, []
    for x, c, y, ref in row.get("angles", []):
        worst = max(worst, abs(angle(pos, x, c, y) - ref))
    for x, c, y in row.get("centre_triples", []):
        a = angle(pos, x, c, y)
        if not row["bent_range"][0] <= a <= row["bent_range"][1]:
            outside.append(round(a, 1))
    return worst, outside


def measure(rows):
    import tessanor

    failures_total = bond_total = angle_total = mmff_total = 0
    print(f"{'molecule':40s} {'GFN2 cls':8s} {'GFN2 ang':8s} {'embedded':>8s} {'bond out':>8s} {'bent S':>6s} {'angle off':>9s} {'ms/seed':>8s} "
          f"{'RDKit':>5s}  centre angles (min-max) vs reference")
    for row in rows:
        mol = Chem.AddHs(Chem.MolFromSmiles(row["smiles"]))
        bounds = rdDistGeom.GetMoleculeBoundsMatrix(mol)
        embedded, worst_bond, worst_angle, outside, times, seen = 0, 0.0, 0.0, [], [], {}
        worst_class = float("nan") if "gfn2_angles" not in row else 0.0
        worst_gfn2 = 0.0
        bent = {tuple(sorted(t[:2])): t[2] for t in row.get("gfn2_bent_bonds", [])}
        worst_bent = float("nan") if not bent else 0.0
        for seed in SEEDS:
            t0 = time.perf_counter()
            r = tessanor.embed(row["smiles"], seed)
            times.append((time.perf_counter() - t0) * 1e3)
            if r.error is not None:
                continue
            embedded += 1
            pos = [r.coords[3 * i:3 * i + 3] for i in range(len(r.coords) // 3)]
            assert len(pos) == mol.GetNumAtoms(), row["name"]
            worst_bond = max(worst_bond, bond_excess(mol, pos, bounds, skip=bent))
            for (i, j), ref in bent.items():
                worst_bent = max(worst_bent, abs(math.dist(pos[i], pos[j]) - ref))
            a, out = angle_faults(row, pos)
            worst_angle = max(worst_angle, a)
            outside += out
            if row["check"] == "gfn2_angles":
                worst_gfn2 = max(worst_gfn2, max(abs(angle(pos, x, c, y) - ref) for x, c, y, ref in row["gfn2_angles"]))
            if "gfn2_angles" in row:
                ours = class_means(mol, [[x, c, y, angle(pos, x, c, y)] for x, c, y, _ in row["gfn2_angles"]])
                ref = class_means(mol, row["gfn2_angles"])
                worst_class = max(worst_class, max(abs(ours[k] - ref[k]) for k in ref))
            for x, c, y, *_ in row.get("angles") or [t + [None] for t in row["centre_triples"]]:
                seen.setdefault((x, c, y), []).append(angle(pos, x, c, y))
        rd_ok = sum(rdkit_embed(Chem.Mol(mol), seed) for seed in SEEDS)
        held = {"mmff_angles": worst_angle <= ANGLE_TOLERANCE, "gfn2_class_means": worst_class <= ANGLE_TOLERANCE,
                "gfn2_angles": worst_gfn2 <= ANGLE_TOLERANCE, "bent_range": not outside}[row["check"]]
        bent_ok = not worst_bent > BOND_TOLERANCE
        ok = embedded == len(SEEDS) and worst_bond <= BOND_TOLERANCE and bent_ok and held
        failures_total += embedded != len(SEEDS)
        bond_total += worst_bond > BOND_TOLERANCE or not bent_ok
        angle_total += not held
        mmff_total += bool(row.get("angles")) and worst_angle > ANGLE_TOLERANCE
        refs = {tuple(t[:3]): t[3] for t in row.get("angles", [])}
        summary = ", ".join(
            f"{min(v):.0f}-{max(v):.0f}" + (f"/{refs[k]:.0f}" if k in refs else "") for k, v in seen.items())
        print(f"{row['name'][:40]:40s} {worst_class:8.1f} {worst_gfn2 if row['check'] == 'gfn2_angles' else float('nan'):8.1f} {embedded:5d}/{len(SEEDS):<2d} {worst_bond:8.3f} {worst_bent:6.3f} "
              f"{worst_angle if row.get('angles') else float('nan'):9.1f} {statistics.median(times):8.1f} "
              f"{rd_ok:2d}/{len(SEEDS):<2d} {'' if ok else 'FAIL '}{summary}"
              + (f" outside {row['bent_range']}: {outside}" if outside else ""))
    print(f"\n{len(rows)} molecules x seeds {SEEDS.start}-{SEEDS.stop - 1}: molecules with a failed seed "
          f"{failures_total}, with a bond > {BOND_TOLERANCE} A outside RDKit's bounds (at a bent S: off "
          f"the GFN2-xTB length) {bond_total}, "
          f"failing the angle check of their row {angle_total}; with an angle > {ANGLE_TOLERANCE} deg off "
          f"MMFF94 whatever the row's check {mmff_total}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--measure", action="store_true", help="embed with tessanor and compare")
    parser.add_argument("--committed", action="store_true",
                        help="with --measure: compare with the committed reference instead of regenerating it")
    args = parser.parse_args()
    rows = json.loads(OUT.read_text()) if args.committed and args.measure else write_reference()
    if args.measure:
        measure(rows)


if __name__ == "__main__":
    main()
