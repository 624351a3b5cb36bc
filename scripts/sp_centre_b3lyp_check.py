#!/usr/bin/env python3
"""Angles at the S of methanesulfonimidamide and dimethylsulfoxonium methylide
relaxed with B3LYP/def2-SVP (PySCF gradients, ASE BFGS to 0.02 eV/A), from the
MMFF94 minimum of RDKit's ETKDG v3 conformer of the given seed. It checks the
GFN2-xTB references of those two rows of scripts/embed_sp_centre_measure.py,
where MMFF94 uses default angle parameters or types the CH2 and O of the ylide
as a carbonyl; it writes nothing. Takes 10-30 minutes per molecule:

    .reference-env/bin/python scripts/sp_centre_b3lyp_check.py [--seed 1] [SMILES ...]
"""
import argparse
import math

from ase import Atoms
from ase.calculators.calculator import Calculator, all_changes
from ase.optimize import BFGS
from ase.units import Bohr, Hartree
from pyscf import dft, gto
from rdkit import Chem
from rdkit.Chem import AllChem

MOLECULES = ["CS(=O)(=N)N", "C=S(C)(C)=O"]


class B3lyp(Calculator):
    implemented_properties = ["energy", "forces"]

    def calculate(self, atoms=None, properties=("energy",), system_changes=all_changes):
        super().calculate(atoms, properties, system_changes)
        mol = gto.M(atom=list(zip(atoms.get_chemical_symbols(), atoms.get_positions())), basis="def2-svp", verbose=0)
        mf = dft.RKS(mol)
        mf.xc = "b3lyp"
        mf.conv_tol = 1e-9
        energy = mf.kernel()
        gradient = mf.nuc_grad_method().kernel()
        self.results = {"energy": energy * Hartree, "forces": -gradient * Hartree / Bohr}


def angle(pos, a, c, b):
    u = [pos[a][k] - pos[c][k] for k in range(3)]
    w = [pos[b][k] - pos[c][k] for k in range(3)]
    cos = sum(x * y for x, y in zip(u, w)) / (math.hypot(*u) * math.hypot(*w))
    return math.degrees(math.acos(max(-1.0, min(1.0, cos))))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("smiles", nargs="*", default=MOLECULES)
    args = parser.parse_args()
    for smiles in args.smiles:
        mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
        params = AllChem.ETKDGv3()
        params.randomSeed = args.seed
        AllChem.EmbedMolecule(mol, params)
        AllChem.MMFFOptimizeMolecule(mol, maxIters=10000)
        atoms = Atoms([a.GetSymbol() for a in mol.GetAtoms()], positions=mol.GetConformer().GetPositions())
        atoms.calc = B3lyp()
        BFGS(atoms, logfile=None).run(fmax=0.02, steps=200)
        pos = atoms.get_positions()
        print(smiles)
        for centre in (a for a in mol.GetAtoms() if a.GetSymbol() == "S"):
            c = centre.GetIdx()
            nbrs = sorted(n.GetIdx() for n in centre.GetNeighbors())
            for i, x in enumerate(nbrs):
                for y in nbrs[i + 1:]:
                    print(f"  {x}-{c}-{y} {angle(pos, x, c, y):.1f}")
            for n in nbrs:
                print(f"  {c}-{n} {math.dist(pos[c], pos[n]):.3f} A")


if __name__ == "__main__":
    main()
