"""Tight-binding minima of `optimize` against geomeTRIC driving tblite's same method.

From the same starts, `tessanor.optimize(elements, coords, method)` and
geomeTRIC 1.1.1 (TRIC) on tblite 0.8's published method ("gfn2" is tblite's
"GFN2-xTB", "gfn1" its "GFN1-xTB"), both at the `--convergence` set (the
default set of `optimize` is geomeTRIC's GAU set; "tight" is GAU_TIGHT on
both). Prints per molecule the heavy-atom and all-atom RMSD of the two end
points after Kabsch alignment, our energy at geomeTRIC's end point less ours
at our end point (positive: ours is lower) and tblite's for the same pair,
the largest component of our gradient at geomeTRIC's end point, and the
gradient evaluations of both. Where the two end points lie more than 0.01 Å
apart, a drug-like molecule's are compared again by RDKit's GetBestRMS, which
maps symmetric atoms onto each other, against geomeTRIC's end point and its
mirror image: a conformer may have a mirror image that is no other molecule.
Then a summary line: how many end within 0.01 Å (all atoms), how many more at
a mirror image or a symmetric copy of geomeTRIC's end point, and of the
others how many end lower in energy than geomeTRIC's end point by more than
its 1e-6 Eh energy criterion (a different minimum) and how many do not.
`--check-minimum` runs ours with check_minimum=True.

Starts: Baker's 30 test geometries (J. Baker, J. Comput. Chem. 14, 1085,
1993), read from `--baker DIR` as 01.xyz ... 30.xyz (not in the repository;
a public copy is the folder baker_optimization_set of the GitHub repository
hauser-group/datasets), and `embed(smiles, seed=7)` starts, as
bench/optimize.py takes them, of the 20 drug-like molecules with S, Br or I
below, from tests/data/druglike_200.smi and tests/data/smarts_bench_molecules.smi.

    PYTHONPATH=build/python OMP_NUM_THREADS=1 TESSANOR_NUM_THREADS=1 .reference-env/bin/python scripts/measure/xtb_minima_geometric_measure.py --baker DIR [--method gfn2] [--convergence default] [--check-minimum]
"""
import argparse
import os
import pathlib
import sys

import numpy as np

import tessanor

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "bench"))
from _geometric_tblite import BOHR, TBLITE_METHODS, geometric_minimum, tblite_energy  # noqa: E402

HARTREE_PER = {"hartree": 1.0, "eV": 1 / 27.21138505, "kcal/mol": 1 / 627.509474}
# Energy criterion of both criteria sets: a smaller difference is the same point.
SAME_ENERGY = 1e-6
WITHIN = 0.01

# Drug-like molecules with S, Br or I: 14 of 12 to 30 atoms from
# druglike_200.smi (an N-bromide and aryl bromides, a thiol, sulfonic acids, a
# thioamide and a thiosemicarbazone, thioethers, a disulfide, a sulfoxide, a
# sulfonamide) and six iodides (aryl and alkyl) from smarts_bench_molecules.smi.
DRUGLIKE = [
    "O=C1CCC(=O)N1Br",
    "Nc1c(Br)cccc1Br",
    "Cc1ccc(S)cc1",
    "O=S(=O)(O)c1ccccc1",
    "Nc1c(Cl)cc(S(=O)(=O)O)cc1Br",
    "O=C1CSc2ccccc2N1",
    "NC(=S)NN=Cc1ccccc1",
    "CC(=O)Nc1cc(C)cc(Br)c1",
    "CC(=S)N1CCCCC1",
    "O=C(O)CSc1ccccc1C(=O)O",
    "CC(=O)Nc1ccc(S(N)(=O)=O)cc1",
    "CN1c2ccccc2Sc2ccccc21",
    "O=C(SSC(=O)c1ccccc1)c1ccccc1",
    "O=S(Cc1ccccc1)Cc1ccccc1",
    "NNc1ccc(I)cc1C(=O)O",
    "Cc1ccc(I)c([N+](=O)[O-])c1",
    "CC(=O)Nc1ccc(I)cc1C(=O)O",
    "Nc1ccc(I)cc1C(=O)O",
    "CC(C)CCNC(=O)CI",
    "CCCCCCCNC(=O)CI",
]

SYMBOLS = {"H": 1, "C": 6, "N": 7, "O": 8, "F": 9, "Si": 14, "P": 15, "S": 16, "Cl": 17, "Br": 35, "I": 53}


def read_xyz(path):
    lines = path.read_text().splitlines()
    n = int(lines[0])
    name = lines[1].split()[0] if lines[1].split() else path.stem
    elements, coords = [], []
    for line in lines[2:2 + n]:
        symbol, *xyz = line.split()
        elements.append(SYMBOLS[symbol.capitalize()])
        coords += [float(v) for v in xyz[:3]]
    return name, elements, coords


def starts(baker):
    if baker:
        for i in range(1, 31):
            name, elements, coords = read_xyz(pathlib.Path(baker) / f"{i:02d}.xyz")
            yield f"baker {i:02d} {name}"[:28], None, elements, coords
    for smiles in DRUGLIKE:
        conf = tessanor.embed(smiles, seed=7)
        if not conf.is_ok():
            print(f"{smiles}: embed failed")
            continue
        yield smiles[:28], smiles, list(conf.elements), list(conf.coords)


def kabsch_rmsd(a, b):
    """RMSD of (n, 3) `a` on `b` after centring and the best proper rotation."""
    a = a - a.mean(axis=0)
    b = b - b.mean(axis=0)
    u, _, vt = np.linalg.svd(a.T @ b)
    d = np.sign(np.linalg.det(u @ vt))
    r = u @ np.diag([1.0, 1.0, d]) @ vt
    return float(np.sqrt(((a @ r - b) ** 2).sum() / len(a)))


def symmetric_rmsd(smiles, a, b):
    """The smaller RDKit GetBestRMS of (n, 3) `a` on `b` and on b's mirror image,
    symmetric atoms mapped onto each other; the embedding keeps RDKit's atom
    order of the SMILES with hydrogens added."""
    from rdkit import Chem
    from rdkit.Chem import rdMolAlign
    from rdkit.Geometry import Point3D

    def molecule(x):
        mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
        conf = Chem.Conformer(mol.GetNumAtoms())
        for i, p in enumerate(x):
            conf.SetAtomPosition(i, Point3D(*p))
        mol.AddConformer(conf, assignId=True)
        return mol

    mirror = b * np.array([1.0, 1.0, -1.0])
    return min(rdMolAlign.GetBestRMS(molecule(a), molecule(c)) for c in (b, mirror))


def ours_energy(elements, coords, method):
    """Our energy (Eh) and largest gradient component (Eh/bohr) at flat `coords` in Å."""
    r = tessanor.energy_and_gradient(elements, list(np.ravel(coords)), method)
    scale = HARTREE_PER[r.energy_unit]
    return r.energy * scale, float(np.abs(r.gradient).max()) * scale / BOHR


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--baker", help="folder of Baker's 01.xyz ... 30.xyz (Å)")
    ap.add_argument("--method", default="gfn2", choices=sorted(TBLITE_METHODS))
    ap.add_argument("--convergence", default="default", choices=["default", "tight"])
    ap.add_argument("--check-minimum", action="store_true", help="ours with check_minimum=True")
    args = ap.parse_args()
    print(f"{args.method}: optimize vs geomeTRIC (TRIC) + tblite {TBLITE_METHODS[args.method]}, "
          f"convergence {args.convergence}"
          f"{', ours with check_minimum' if args.check_minimum else ''}")
    print(f"{'molecule':28s} {'atoms':>5s} {'heavy A':>8s} {'all A':>8s} {'dE ours Eh':>11s} {'dE tblite':>11s} "
          f"{'|g| at geo':>10s} {'ours':>5s} {'geo':>5s}")
    within = copies = lower = other = failed = 0
    ours_calls = geo_calls = 0
    for name, smiles, elements, coords in starts(args.baker):
        ours = tessanor.optimize(elements, coords, args.method, convergence=args.convergence,
                                 check_minimum=args.check_minimum)
        ref_xyz, _, calls, ref_ok = geometric_minimum(elements, coords, args.method, args.convergence)
        if not ref_ok or not ours.converged:
            failed += 1
            print(f"{name:28s} {len(elements):5d} not converged: ours {ours.converged}, geomeTRIC {ref_ok}")
            continue
        x_ours = np.array(ours.coords).reshape(-1, 3)
        heavy = np.array(elements) > 1
        rmsd_heavy = kabsch_rmsd(x_ours[heavy], ref_xyz[heavy]) if heavy.sum() > 1 else 0.0
        rmsd_all = kabsch_rmsd(x_ours, ref_xyz)
        e_ours, _ = ours_energy(elements, x_ours, args.method)
        e_geo, g_geo = ours_energy(elements, ref_xyz, args.method)
        de_tb = tblite_energy(elements, ref_xyz, args.method) - tblite_energy(elements, x_ours, args.method)
        ours_calls += ours.gradient_evaluations
        geo_calls += calls
        if rmsd_all <= WITHIN:
            within += 1
            mark = ""
        elif smiles and (sym := symmetric_rmsd(smiles, x_ours, ref_xyz)) <= WITHIN:
            copies += 1
            mark = f"  mirror image or symmetric copy ({sym:.4f} A)"
        elif e_geo - e_ours > SAME_ENERGY:
            lower += 1
            mark = "  ours lower"
        else:
            other += 1
            mark = "  apart, not lower"
        print(f"{name:28s} {len(elements):5d} {rmsd_heavy:8.4f} {rmsd_all:8.4f} {e_geo - e_ours:11.2e} {de_tb:11.2e} "
              f"{g_geo:10.2e} {ours.gradient_evaluations:5d} {calls:5d}{mark}", flush=True)
    total = within + copies + lower + other
    print(f"{args.method} {args.convergence}: {within} of {total} within {WITHIN} A (all atoms) of geomeTRIC's minimum, "
          f"{copies} more at its mirror image or a symmetric copy; of the other {lower + other}: {lower} lower in energy (a different minimum), {other} not lower; "
          f"{failed} not converged; gradient evaluations {ours_calls} vs geomeTRIC {geo_calls} "
          f"(load average {os.getloadavg()[0]:.1f})")


if __name__ == "__main__":
    main()
