#!/usr/bin/env python3
"""The GFN2-xTB minima of a sulfonium ylide from several starts: each start
(the start scripts/reference/centre_shape_table.py uses, then ETKDG v3 seeds 1 to 5 with
and without random coordinates) relaxed with GFN2-xTB (tblite through ASE,
BFGS to 0.01 eV/A), and per minimum its energy, the C-S-C angles and S-C
lengths at the S, the angle sum at the ylide C and where the C's lone pair
points (its dihedral about the S-C bond to each other S-C: about 180 anti,
about 50 gauche), and the C's other bonds and its angles. Dimethylsulfonium
methylide by default (a minute or two):

    OMP_NUM_THREADS=1 .reference-env/bin/python scripts/measure/sulfonium_ylide_minima.py ['C[S+](C)[CH2-]' S CH2] \
        [--measure 'C=S(C)C' ...]

The ylide is given as SMILES with the index of its S and of its ylide C.
With --measure (needs PYTHONPATH=build/python) each given spelling of the
same molecule is embedded with tessanor on seeds 1 to 10 and compared with
every distinct minimum: the sorted C-S-C angles and the sorted S-C lengths at
its S (the only three-coordinate S), and the sorted bond lengths and angles at
its ylide C, against the minimum's, the worst over the seeds; then per seed
the dihedrals R-S-C-X about the S-C bond, one per other S neighbour R (X the
ylide C's heavy neighbour besides the S), beside the minima's. With --b3lyp each distinct minimum is relaxed again with
B3LYP/def2-SVP (density fitting, BFGS to 0.01 eV/A; scripts/measure/sp_centre_b3lyp_check.py's
calculator), 10-20 minutes each on 2 threads.
"""
import argparse
import math
import pathlib
import sys

import numpy as np
from rdkit import Chem
from rdkit.Chem import AllChem

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "reference"))
from centre_shape_table import (REFERENCE_SEEDS, angle, centre_pairs, gfn2_energy_relaxed,  # noqa: E402
                                read, start_geometry)


def starts(mol, s, smiles):
    yield "table start", start_geometry(mol, s, smiles)
    for seed in REFERENCE_SEEDS:
        for random_coords in (False, True):
            m = Chem.Mol(mol)
            params = AllChem.ETKDGv3()
            params.randomSeed = seed
            params.useRandomCoords = random_coords
            if AllChem.EmbedMolecule(m, params) == 0:
                yield f"seed {seed}{' random' if random_coords else ''}", m.GetConformer().GetPositions().tolist()


def dihedral(p, a, b, c, d):
    b0, b1, b2 = p[a] - p[b], p[c] - p[b], p[d] - p[c]
    b1 = b1 / np.linalg.norm(b1)
    v, w = b0 - b0.dot(b1) * b1, b2 - b2.dot(b1) * b1
    return math.degrees(math.atan2(np.cross(b1, v).dot(w), v.dot(w)))


def describe(mol, s, c, pos):
    nbrs, pairs = centre_pairs(mol, s)
    at_c = sorted(a.GetIdx() for a in mol.GetAtomWithIdx(c).GetNeighbors())
    angle_sum = sum(angle(pos, x, c, y) for i, x in enumerate(at_c) for y in at_c[i + 1:])
    p = np.array(pos)
    # The lone pair points opposite the sum of the unit bond vectors at the C.
    pull = sum((p[x] - p[c]) / np.linalg.norm(p[x] - p[c]) for x in at_c)
    p = np.vstack([p, p[c] - pull / np.linalg.norm(pull)])
    lone_pair = len(p) - 1
    lengths = " ".join(f"S-{x} {math.dist(pos[s], pos[x]):.3f}" for x in nbrs)
    angles = " ".join(f"{x}-S-{y} {angle(pos, x, s, y):.1f}" for x, y in pairs)
    pair = " ".join(f"to S-{x} {dihedral(p, lone_pair, c, s, x):.0f}" for x in nbrs if x != c)
    at_c_lengths = " ".join(f"C-{x} {math.dist(pos[c], pos[x]):.3f}" for x in at_c if x != s)
    at_c_angles = " ".join(f"{x}-C-{y} {angle(pos, x, c, y):.1f}" for i, x in enumerate(at_c) for y in at_c[i + 1:])
    return (f"{lengths} A; {angles} deg; at C {at_c_lengths} A, {at_c_angles} deg, sum {angle_sum:.1f}; "
            f"lone pair {pair}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("ylide", nargs="*", default=["C[S+](C)[CH2-]", "1", "3"], help="SMILES, S index, C index")
    parser.add_argument("--measure", nargs="+", default=[], metavar="SMILES",
                        help="spellings of the same molecule to embed with tessanor and compare")
    parser.add_argument("--b3lyp", action="store_true", help="relax each distinct minimum with B3LYP/def2-SVP")
    args = parser.parse_args()
    smiles, s, c = args.ylide[0], int(args.ylide[1]), int(args.ylide[2])
    mol = read(smiles)
    minima = []
    for name, start in starts(mol, s, smiles):
        result = gfn2_energy_relaxed(mol, start)
        if result is None:
            print(f"{name}: the SCF failed", flush=True)
            continue
        energy, pos = result
        print(f"{name}: {energy:.4f} eV; {describe(mol, s, c, pos)}", flush=True)
        if all(abs(energy - e) > 0.01 for e, *_ in minima):
            minima.append((energy, shape_at_sulfur(mol, pos), pos))
            print(f"  R-S-C-X {format_dihedrals(ylide_dihedrals(mol, pos))}", flush=True)
    lowest = min(e for e, *_ in minima)
    print(f"lowest {lowest:.4f} eV")
    if args.b3lyp:
        for energy, _, pos in sorted(minima, key=lambda m: m[0]):
            print(f"B3LYP/def2-SVP from the GFN2-xTB minimum {energy - lowest:.3f} eV above the lowest: "
                  f"{b3lyp_relaxed(mol, s, c, pos)}", flush=True)
    for spelling in args.measure:
        for energy, reference, _ in sorted(minima, key=lambda m: m[0]):
            bond, ang, c_bond, c_ang = embedded_off(spelling, reference)
            print(f"{spelling} against the minimum {energy - lowest:.3f} eV above the lowest: worst S-C "
                  f"{bond:.3f} A, worst C-S-C {ang:.1f} deg; at the ylide C {c_bond:.3f} A, {c_ang:.1f} deg "
                  f"on seeds 1-10", flush=True)
        print_dihedrals(spelling)


def b3lyp_relaxed(mol, s, c, pos):
    from ase import Atoms
    from ase.optimize import BFGS
    from ase.units import Hartree
    from sp_centre_b3lyp_check import Dft

    atoms = Atoms([a.GetSymbol() for a in mol.GetAtoms()], positions=pos)
    atoms.calc = Dft("b3lyp", "def2-svp", Chem.GetFormalCharge(mol), None, True)
    optimizer = BFGS(atoms, logfile=None)
    converged = optimizer.run(fmax=0.01, steps=300)
    stopped = f"at fmax 0.01 after {optimizer.nsteps} steps" if converged else "at the 300-step cap"
    energy = atoms.get_potential_energy() / Hartree
    return f"{energy:.6f} Eh, stopped {stopped}; {describe(mol, s, c, atoms.get_positions().tolist())}"


def ylide_atoms(mol):
    """The three-coordinate S and its ylide C (written [C-] or double-bonded to the S)."""
    s = next(a.GetIdx() for a in mol.GetAtoms() if a.GetSymbol() == "S" and a.GetDegree() == 3)
    sulfur = mol.GetAtomWithIdx(s)
    c = next(b.GetOtherAtomIdx(s) for b in sulfur.GetBonds()
             if b.GetBondType() == Chem.BondType.DOUBLE or b.GetOtherAtom(sulfur).GetFormalCharge() == -1)
    return s, c


def shape_at_sulfur(mol, pos):
    """Sorted bond lengths and sorted angles at the molecule's three-coordinate S, then the same at its
    ylide C (the S's neighbour written [C-] or double-bonded to it)."""
    s, c = ylide_atoms(mol)
    shape = []
    for centre in (s, c):
        nbrs, pairs = centre_pairs(mol, centre)
        shape += [sorted(math.dist(pos[centre], pos[x]) for x in nbrs),
                  sorted(angle(pos, x, centre, y) for x, y in pairs)]
    return shape


def ylide_dihedrals(mol, pos):
    """The dihedrals R-S-C-X about the ylide's S-C bond, one per other neighbour R of the S (in atom order),
    X the ylide C's first heavy neighbour besides the S; empty when the C has none."""
    s, c = ylide_atoms(mol)
    xs = [a.GetIdx() for a in mol.GetAtomWithIdx(c).GetNeighbors() if a.GetIdx() != s and a.GetAtomicNum() > 1]
    if not xs:
        return []
    p = np.array(pos)
    return [dihedral(p, a.GetIdx(), s, c, xs[0]) for a in mol.GetAtomWithIdx(s).GetNeighbors() if a.GetIdx() != c]


def print_dihedrals(spelling):
    """R-S-C-X of the spelling's conformers on seeds 1 to 10, one line per seed."""
    import tessanor

    mol = read(spelling)
    for seed in range(1, 11):
        r = tessanor.embed(spelling, seed)
        if r.error is not None:
            print(f"{spelling} seed {seed}: {r.error}")
            continue
        values = ylide_dihedrals(mol, [r.coords[3 * i:3 * i + 3] for i in range(len(r.coords) // 3)])
        if not values:
            print(f"{spelling}: no heavy atom on the ylide C, so no R-S-C-X")
            return
        print(f"{spelling} seed {seed}: R-S-C-X {format_dihedrals(values)}", flush=True)


def format_dihedrals(values):
    return " ".join(f"{v:+.0f}" for v in values) + " deg" if values else "none (no heavy atom on the C)"


def embedded_off(spelling, reference):
    """The worst bond and angle at the S and at the ylide C over seeds 1 to 10, each against the sorted
    values of the reference."""
    import tessanor

    mol = read(spelling)
    worst = [0.0] * 4
    for seed in range(1, 11):
        r = tessanor.embed(spelling, seed)
        if r.error is not None:
            return [math.inf] * 4
        pos = [r.coords[3 * i:3 * i + 3] for i in range(len(r.coords) // 3)]
        for k, (ours, theirs) in enumerate(zip(shape_at_sulfur(mol, pos), reference)):
            worst[k] = max([worst[k]] + [abs(a - b) for a, b in zip(ours, theirs)])
    return worst


if __name__ == "__main__":
    main()
