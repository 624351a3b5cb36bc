#!/usr/bin/env python3
"""Bonds and angles at chosen centres relaxed with DFT (B3LYP/def2-SVP by default;
PySCF gradients, ASE BFGS to 0.02 eV/A), from the MMFF94 minimum (UFF where MMFF94
has no parameters) of RDKit's ETKDG v3 conformer of each given seed. It checks
GFN2-xTB references where MMFF94 types a centre unsoundly or has only default
parameters (methanesulfonimidamide, the sulfoxonium ylide, P ylides, ring N+)
and at metals MMFF94 does not type (PBE0 with the def2 ECP for the Pt(II) and
Pd(II) rows of scripts/reference/centre_shape_table.py); with --json it writes the bonds
and angles at each centre in the form of the rows of
tests/data/centre_shape_table.json. Takes 10-30 minutes per molecule and start:

    OMP_NUM_THREADS=2 .reference-env/bin/python scripts/measure/sp_centre_b3lyp_check.py \
        [--seeds 1 2] [--centres S P] [--xc b3lyp] [--basis def2-svp] [--charge 0] \
        [--ecp def2-svp] [--density-fit] [--fmax 0.02] [--square-planar] [--gfn2-start] \
        [--pyramid ATOM [DEGREES ...]] [--solvent water] [--max-minutes M] [--json OUT [--append]] [SMILES ...]

--gfn2-start relaxes the force-field start with GFN2-xTB, which keeps a
shallow pyramid (a P ylide's C) that a flat start would hold flat by
symmetry. --pyramid reports the angle sum at one three-coordinate atom and,
given degrees, runs one relaxation per value with the atom's improper
dihedral held there: a relaxed scan of its pyramidalisation (the P ylide
commands are in scripts/reference/centre_shape_table.py).

The rows of tests/data/square_planar_pbe0.json (about 20 minutes each): the
cis ammines of Pt(II) and Pd(II),

    OMP_NUM_THREADS=2 .reference-env/bin/python scripts/measure/sp_centre_b3lyp_check.py --centres Pt Pd --xc pbe0 \
        --ecp def2-svp --square-planar --json ammines.json '[NH3][Pt](Cl)(Cl)[NH3]' '[NH3][Pd](Cl)(Cl)[NH3]'

and Pt(NH2)2Cl2, the molecule N[Pt](N)(Cl)Cl spells (RDKit and tessanor
give each N two H), whose row is the trans form that a GFN2-xTB-relaxed
start on random coordinates reached (without --square-planar).

The row of tests/data/tetrahedral_boron_b3lyp.json (BF4-, a few minutes),

    OMP_NUM_THREADS=2 .reference-env/bin/python scripts/measure/sp_centre_b3lyp_check.py --centres B --density-fit \
        --json tests/data/tetrahedral_boron_b3lyp.json 'F[B-](F)(F)F'

and its rows of the dative N->B of ammonia borane and Me3N-BH3, the B-C of
MeBF3- and BMe4- and the dative O->B of Me2O-BF3 (minutes each at low load,
Me2O-BF3 about an hour on a loaded machine), from the GFN2-xTB minimum,

    OMP_NUM_THREADS=2 .reference-env/bin/python scripts/measure/sp_centre_b3lyp_check.py --centres B --density-fit \
        --gfn2-start --json tests/data/tetrahedral_boron_b3lyp.json --append '[NH3+][BH3-]' 'C[B-](F)(F)F' \
        'C[O+](C)[B-](F)(F)F' 'C[N+](C)(C)[BH3-]' 'C[B-](C)(C)C'

--solvent puts the molecule in a polarisable continuum (PySCF's C-PCM with the
solvent's dielectric constant) and relaxes a --gfn2-start in GFN2-xTB's ALPB
model of the same solvent. Each relaxation reports how it stopped: at --fmax,
at the 200-step cap or at --max-minutes; with --max-minutes it prints the
bonds and angles at the centres every step, so a run stopped from outside still leaves
its last reading. Carboplatin in water, the row of tests/data/square_planar_pbe0.json with
"solvent" (about 2 minutes per step on 5 threads; the row holds the bonds and angles the
run printed at the step its "stopped" names, and docs/accuracy.md says how they moved
over the steps before):

    OMP_NUM_THREADS=5 .reference-env/bin/python scripts/measure/sp_centre_b3lyp_check.py --centres Pt --xc pbe0 \
        --ecp def2-svp --density-fit --gfn2-start --square-planar --solvent water --fmax 0.03 \
        --max-minutes 110 --json carboplatin_water.json '[NH3][Pt]1([NH3])OC(=O)C2(CCC2)C(=O)O1'

The charge defaults to the formal charge of the SMILES. --ecp names the effective
core potential for heavy elements (def2 basis sets carry one from Rb on, e.g. Pt).
"""
import argparse
import json
import math
import pathlib
import time

from ase import Atoms
from ase.calculators.calculator import Calculator, all_changes
from ase.constraints import FixInternals
from ase.optimize import BFGS
from ase.units import Bohr, Hartree
from pyscf import dft, gto
from rdkit import Chem
from rdkit.Chem import AllChem

MOLECULES = ["CS(=O)(=N)N", "C=S(C)(C)=O"]


class Dft(Calculator):
    """Restricted Kohn-Sham energy and forces; each SCF starts from the last density, which roughly halves
    the cycles of a relaxation."""

    implemented_properties = ["energy", "forces"]

    def __init__(self, xc, basis, charge, ecp, density_fit, solvent=None):
        super().__init__()
        self.xc, self.basis, self.charge, self.ecp, self.density_fit = xc, basis, charge, ecp, density_fit
        self.solvent = solvent
        self.dm = None

    def calculate(self, atoms=None, properties=("energy",), system_changes=all_changes):
        super().calculate(atoms, properties, system_changes)
        extra = {"ecp": self.ecp} if self.ecp else {}
        mol = gto.M(atom=list(zip(atoms.get_chemical_symbols(), atoms.get_positions())), basis=self.basis,
                    charge=self.charge, verbose=0, **extra)
        mf = dft.RKS(mol)
        if self.density_fit:
            mf = mf.density_fit()
        mf.xc = self.xc
        if self.solvent:
            mf = mf.PCM()
            mf.with_solvent.method = "C-PCM"
            mf.with_solvent.solvent = self.solvent
        mf.conv_tol = 1e-9
        energy = mf.kernel(dm0=self.dm)
        if not mf.converged:
            raise RuntimeError("SCF did not converge")
        self.dm = mf.make_rdm1()
        gradient = mf.nuc_grad_method().kernel()
        self.results = {"energy": energy * Hartree, "forces": -gradient * Hartree / Bohr}


def angle(pos, a, c, b):
    u = [pos[a][k] - pos[c][k] for k in range(3)]
    w = [pos[b][k] - pos[c][k] for k in range(3)]
    cos = sum(x * y for x, y in zip(u, w)) / (math.hypot(*u) * math.hypot(*w))
    return math.degrees(math.acos(max(-1.0, min(1.0, cos))))


# Square-planar sites in the metal's neighbour order: the first two neighbours cis, so that
# [NH3][Pt](Cl)(Cl)[NH3] starts as cisplatin, not as its trans isomer.
SQUARE_SITES = [(1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (-1.0, 0.0, 0.0), (0.0, -1.0, 0.0)]
SQUARE_PLANAR_METALS = {"Ni", "Pd", "Pt", "Au"}


def square_planar_sites(mol):
    """RDKit coordinate map putting the first four-coordinate d8 metal at the origin and its neighbours on
    the sites of a square, 2.1 A out."""
    from rdkit.Geometry import Point3D

    metal = next(a for a in mol.GetAtoms() if a.GetSymbol() in SQUARE_PLANAR_METALS and a.GetDegree() == 4)
    sites = {metal.GetIdx(): Point3D(0.0, 0.0, 0.0)}
    for n, site in zip(sorted(x.GetIdx() for x in metal.GetNeighbors()), SQUARE_SITES):
        sites[n] = Point3D(*(2.1 * v for v in site))
    return sites


def start_geometry(smiles, seed, square_planar=False, gfn2=False, solvent=None):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    params = AllChem.ETKDGv3()
    params.randomSeed = seed
    if square_planar:
        params.SetCoordMap(square_planar_sites(mol))
        params.useRandomCoords = True
    if AllChem.EmbedMolecule(mol, params) != 0:
        raise RuntimeError(f"RDKit cannot embed {smiles} with seed {seed}")
    force_field = AllChem.MMFFHasAllMoleculeParams(mol) or AllChem.UFFHasAllMoleculeParams(mol)
    if AllChem.MMFFHasAllMoleculeParams(mol):
        AllChem.MMFFOptimizeMolecule(mol, maxIters=10000)
    elif AllChem.UFFHasAllMoleculeParams(mol):
        AllChem.UFFOptimizeMolecule(mol, maxIters=10000)
    # A metal neither force field types: GFN2-xTB saves most of the DFT steps.
    if gfn2 or not force_field:
        relax_with_gfn2(mol, solvent)
    return mol


def relax_with_gfn2(mol, solvent=None):
    from tblite.ase import TBLite

    atoms = Atoms([a.GetSymbol() for a in mol.GetAtoms()], positions=mol.GetConformer().GetPositions())
    solvation = {"solvation": ("alpb", solvent)} if solvent else {}
    atoms.calc = TBLite(method="GFN2-xTB", charge=Chem.GetFormalCharge(mol), verbosity=0, **solvation)
    BFGS(atoms, logfile=None).run(fmax=0.01, steps=2000)
    conformer = mol.GetConformer()
    for i, p in enumerate(atoms.get_positions()):
        conformer.SetAtomPosition(i, p.tolist())


def pyramid_dihedral(mol, centre):
    """The improper dihedral n0-n1-n2-centre over a three-coordinate centre's neighbours: 0 when the centre
    lies in their plane, growing as it rises out of it."""
    neighbours = sorted(n.GetIdx() for n in mol.GetAtomWithIdx(centre).GetNeighbors())
    if len(neighbours) != 3:
        raise RuntimeError(f"atom {centre} has {len(neighbours)} neighbours, not three")
    return [*neighbours, centre]


def angle_sum(pos, mol, centre):
    n = sorted(x.GetIdx() for x in mol.GetAtomWithIdx(centre).GetNeighbors())
    return sum(angle(pos, x, centre, y) for i, x in enumerate(n) for y in n[i + 1:])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seeds", type=int, nargs="+", default=[1])
    parser.add_argument("--centres", nargs="+", default=["S"], help="element symbols whose bonds and angles print")
    parser.add_argument("--xc", default="b3lyp")
    parser.add_argument("--basis", default="def2-svp")
    parser.add_argument("--charge", type=int, default=None)
    parser.add_argument("--ecp", default=None)
    parser.add_argument("--density-fit", action="store_true", help="density fitting (faster, ~1e-4 A change)")
    parser.add_argument("--fmax", type=float, default=0.02, help="force threshold of the relaxation (eV/A)")
    parser.add_argument("--xyz", action="store_true", help="print the relaxed coordinates too")
    parser.add_argument("--square-planar", action="store_true",
                        help="start a four-coordinate d8 metal's neighbours on a square, the first two cis")
    parser.add_argument("--json", help="write the bonds and angles at each centre to this file")
    parser.add_argument("--append", action="store_true", help="keep the rows already in the --json file, if there is one")
    parser.add_argument("--gfn2-start", action="store_true",
                        help="relax the force-field start with GFN2-xTB first (a pyramidal ylide C stays so)")
    parser.add_argument("--pyramid", type=float, nargs="+", metavar=("ATOM", "DEGREES"),
                        help="report the angle sum at this three-coordinate atom; with DEGREES, one relaxation "
                             "per value with its improper dihedral (0 = flat) held there")
    parser.add_argument("--solvent", help="a PySCF solvent name (C-PCM; ALPB for the GFN2-xTB start)")
    parser.add_argument("--max-minutes", type=float, default=None,
                        help="stop a relaxation after this long and print the angles every step")
    parser.add_argument("smiles", nargs="*", default=MOLECULES)
    args = parser.parse_args()
    pyramid = int(args.pyramid[0]) if args.pyramid else None
    holds = args.pyramid[1:] if args.pyramid and len(args.pyramid) > 1 else [None]
    kept = pathlib.Path(args.json) if args.append and args.json else None
    rows = json.loads(kept.read_text()) if kept and kept.exists() else []
    for smiles in args.smiles:
        for seed in args.seeds:
            for hold in holds:
                rows += relax(args, smiles, seed, pyramid, hold)
                if args.json:
                    with open(args.json, "w") as f:
                        f.write("[\n" + ",\n".join("  " + json.dumps(r) for r in rows) + "\n]\n")


STEP_CAP = 200


def bfgs_until(atoms, mol, args):
    """BFGS to args.fmax within STEP_CAP steps and args.max_minutes; how it stopped, as the report says it.
    With a time cap each step prints the largest force and the bonds and angles at the centres."""
    started = time.monotonic()
    optimizer = BFGS(atoms, logfile=None)
    for converged in optimizer.irun(fmax=args.fmax, steps=STEP_CAP):
        fmax = math.sqrt((atoms.get_forces() ** 2).sum(axis=1).max())
        minutes = (time.monotonic() - started) / 60.0
        if args.max_minutes is not None:
            print(f"  step {optimizer.nsteps} fmax {fmax:.3f} eV/A {minutes:.1f} min {centre_shape(atoms, mol, args)}",
                  flush=True)
        if converged:
            return f"at fmax {fmax:.3f} <= {args.fmax} eV/A after {optimizer.nsteps} steps"
        if args.max_minutes is not None and minutes >= args.max_minutes:
            return f"at the time cap ({args.max_minutes:g} min) after {optimizer.nsteps} steps, fmax {fmax:.3f} eV/A"
    return f"at the step cap ({STEP_CAP} steps), fmax {fmax:.3f} eV/A"


def centre_shape(atoms, mol, args):
    """The bonds (A) and angles (degrees) at the centres, as one line."""
    pos = atoms.get_positions()
    text = []
    for centre in (a for a in mol.GetAtoms() if a.GetSymbol() in args.centres):
        c = centre.GetIdx()
        nbrs = sorted(n.GetIdx() for n in centre.GetNeighbors())
        text += [f"{c}-{x} {math.dist(pos[c], pos[x]):.3f}" for x in nbrs]
        text += [f"{x}-{c}-{y} {angle(pos, x, c, y):.1f}" for i, x in enumerate(nbrs) for y in nbrs[i + 1:]]
    return ", ".join(text)


def relax(args, smiles, seed, pyramid, hold):
    """One relaxation; its rows, one per centre."""
    mol = start_geometry(smiles, seed, args.square_planar, args.gfn2_start, args.solvent)
    charge = Chem.GetFormalCharge(mol) if args.charge is None else args.charge
    atoms = Atoms([a.GetSymbol() for a in mol.GetAtoms()], positions=mol.GetConformer().GetPositions())
    if hold is not None:
        dihedral = pyramid_dihedral(mol, pyramid)
        # Only the centre moves to the held value; the relaxation then carries its substituents along.
        atoms.set_dihedral(*dihedral, hold, indices=[pyramid])
        atoms.set_constraint(FixInternals(dihedrals_deg=[[None, dihedral]]))
    atoms.calc = Dft(args.xc, args.basis, charge, args.ecp, args.density_fit, args.solvent)
    stopped = bfgs_until(atoms, mol, args)
    pos = atoms.get_positions()
    energy = atoms.get_potential_energy() / Hartree
    held = "" if hold is None else f" improper dihedral held at {hold:g}"
    medium = f" in {args.solvent} (C-PCM)" if args.solvent else ""
    print(f"{smiles} seed {seed} {args.xc}/{args.basis}{medium} charge {charge}{held} energy {energy:.6f} Eh, "
          f"stopped {stopped}", flush=True)
    shape = {}
    if pyramid is not None:
        shape = {"pyramid_atom": pyramid, "angle_sum": round(angle_sum(pos, mol, pyramid), 2)}
        if hold is not None:
            shape["improper_dihedral_held"] = hold
        print(f"  angle sum at {pyramid} {shape['angle_sum']:.1f}")
    rows = []
    for centre in (a for a in mol.GetAtoms() if a.GetSymbol() in args.centres):
        c = centre.GetIdx()
        nbrs = sorted(n.GetIdx() for n in centre.GetNeighbors())
        for i, x in enumerate(nbrs):
            for y in nbrs[i + 1:]:
                print(f"  {x}-{c}-{y} {angle(pos, x, c, y):.1f}")
        for n in nbrs:
            print(f"  {c}-{n} {math.dist(pos[c], pos[n]):.3f} A")
        pairs = [(x, y) for i, x in enumerate(nbrs) for y in nbrs[i + 1:]]
        rows.append({"smiles": smiles, "seed": seed, "centre": c, "method": f"{args.xc}/{args.basis}",
                     **({"solvent": f"{args.solvent} (C-PCM)"} if args.solvent else {}),
                     "energy_hartree": round(energy, 6), "stopped": stopped,
                     "bonds": [[c, x, round(math.dist(pos[c], pos[x]), 3)] for x in nbrs],
                     "angles": [[x, c, y, round(angle(pos, x, c, y), 2)] for x, y in pairs], **shape})
    if args.xyz:
        for symbol, p in zip(atoms.get_chemical_symbols(), pos):
            print(f"  {symbol} {p[0]:.5f} {p[1]:.5f} {p[2]:.5f}")
    return rows

if __name__ == "__main__":
    main()
