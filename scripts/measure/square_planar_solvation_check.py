#!/usr/bin/env python3
"""Bonds and angles at a square-planar d8 metal relaxed with GFN2-xTB in the gas
phase and in implicit water (tblite through ASE, BFGS to 0.01 eV/A, at most
2000 steps): whether a gas-phase tilt away from the square (carboplatin's NH3
leaning towards the carboxylate O cis to it, N-H...O) survives a solvent.
Each molecule is relaxed in the gas phase from the start
scripts/reference/centre_shape_table.py uses (ETKDG v3 on random coordinates, seed 1),
and each solvent model then relaxes that gas minimum and a square start
(ETKDG v3 with the metal's neighbours held on a square, the first two cis;
scripts/measure/sp_centre_b3lyp_check.py's square_planar_sites). A few minutes per
molecule:

    OMP_NUM_THREADS=2 .reference-env/bin/python scripts/measure/square_planar_solvation_check.py \\
        [--models gas alpb gbsa cpcm] [--measure] [SMILES ...]

alpb and gbsa are tblite's ALPB and GBSA models with their water parameters;
cpcm is tblite's ddX C-PCM with water's dielectric constant. Each line gives
the energy, how the relaxation stopped (at fmax or at the step cap), the
metal's bonds, its angles and the largest departure of a cis angle from 90
and of a trans angle from 180 degrees. With --measure (needs
PYTHONPATH=build/python) each minimum is also compared with tessanor's
embeddings of seeds 1 to 10 as the centre table compares a square-planar row:
the worst bond and angle at the metal off it, as sorted sets.
"""
import argparse
import math
import pathlib
import sys

from ase import Atoms
from ase.optimize import BFGS
from rdkit import Chem
from rdkit.Chem import AllChem

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "reference"))
from centre_shape_table import SEEDS, angle, centre_pairs, deviations, read, start_geometry  # noqa: E402
from sp_centre_b3lyp_check import SQUARE_PLANAR_METALS, square_planar_sites  # noqa: E402

MOLECULES = ["[NH3][Pt]1([NH3])OC(=O)C2(CCC2)C(=O)O1", "[NH3][Pt]([NH3])(Cl)Cl"]
SOLVATION = {"gas": None, "alpb": ("alpb", "water"), "gbsa": ("gbsa", "water"), "cpcm": ("ddX", "water", "cpcm")}
FMAX = 0.01  # eV/A
STEP_CAP = 2000


def relaxed(mol, positions, model):
    """(energy in eV, positions, how it stopped) of a GFN2-xTB relaxation in one solvent model."""
    from tblite.ase import TBLite

    atoms = Atoms([a.GetSymbol() for a in mol.GetAtoms()], positions=positions)
    solvation = {} if SOLVATION[model] is None else {"solvation": SOLVATION[model]}
    atoms.calc = TBLite(method="GFN2-xTB", charge=Chem.GetFormalCharge(mol), verbosity=0, **solvation)
    optimizer = BFGS(atoms, logfile=None)
    converged = optimizer.run(fmax=FMAX, steps=STEP_CAP)
    stopped = f"at fmax {FMAX} after {optimizer.nsteps} steps" if converged else f"at the step cap ({STEP_CAP})"
    return atoms.get_potential_energy(), atoms.get_positions().tolist(), stopped


def square_start(mol):
    m = Chem.Mol(mol)
    params = AllChem.ETKDGv3()
    params.randomSeed = 1
    params.useRandomCoords = True
    params.SetCoordMap(square_planar_sites(m))
    if AllChem.EmbedMolecule(m, params) != 0:
        raise RuntimeError(f"RDKit cannot embed {Chem.MolToSmiles(mol)} on a square")
    return m.GetConformer().GetPositions().tolist()


def embedded_off(smiles, mol, metal, pos):
    """Worst bond (A) and angle (degrees) at the metal of tessanor's embeddings off this minimum."""
    import tessanor

    nbrs, pairs = centre_pairs(mol, metal)
    row = {"centre": metal, "match": "set", "bonds": [[metal, x, math.dist(pos[metal], pos[x])] for x in nbrs],
           "angles": [[x, metal, y, angle(pos, x, metal, y)] for x, y in pairs]}
    bond = ang = 0.0
    for seed in SEEDS:
        r = tessanor.embed(smiles, seed)
        if r.error is not None:
            return math.inf, math.inf
        b, a = deviations(row, [r.coords[3 * i:3 * i + 3] for i in range(len(r.coords) // 3)])
        bond, ang = max(bond, b), max(ang, a)
    return bond, ang


def report(label, mol, metal, energy, pos, stopped, measure=None):
    nbrs, pairs = centre_pairs(mol, metal)
    angles = [(x, y, angle(pos, x, metal, y)) for x, y in pairs]
    cis = max(abs(a - 90.0) for *_, a in angles if a < 135.0)
    trans = max(abs(a - 180.0) for *_, a in angles if a >= 135.0)
    bonds = " ".join(f"{metal}-{x} {math.dist(pos[metal], pos[x]):.3f}" for x in nbrs)
    text = " ".join(f"{x}-{metal}-{y} {a:.1f}" for x, y, a in angles)
    print(f"{label}: {energy:.4f} eV, stopped {stopped}\n  bonds {bonds} A\n  angles {text} deg; "
          f"largest cis off 90 {cis:.1f}, trans off 180 {trans:.1f}", flush=True)
    if measure is not None:
        bond, ang = embedded_off(measure, mol, metal, pos)
        print(f"  tessanor seeds {SEEDS.start}-{SEEDS.stop - 1} off this minimum: worst bond {bond:.3f} A, "
              f"worst angle {ang:.1f} deg", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--models", nargs="+", default=list(SOLVATION), choices=list(SOLVATION))
    parser.add_argument("--measure", action="store_true", help="compare tessanor's embeddings with each minimum")
    parser.add_argument("smiles", nargs="*", default=MOLECULES)
    args = parser.parse_args()
    for smiles in args.smiles:
        mol = read(smiles)
        metal = next(a.GetIdx() for a in mol.GetAtoms() if a.GetSymbol() in SQUARE_PLANAR_METALS)
        energy, gas, stopped = relaxed(mol, start_geometry(mol, metal, smiles), "gas")
        measure = smiles if args.measure else None
        if "gas" in args.models:
            report(f"{smiles} GFN2-xTB gas phase", mol, metal, energy, gas, stopped, measure)
        square = square_start(mol)
        for model in (m for m in args.models if m != "gas"):
            for start_name, start in (("gas minimum", gas), ("square", square)):
                report(f"{smiles} GFN2-xTB {model} water from the {start_name}", mol, metal,
                       *relaxed(mol, start, model), measure)


if __name__ == "__main__":
    main()
