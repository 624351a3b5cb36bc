#!/usr/bin/env python3
"""Reference lengths of the bonds whose distance-bounds length is set by
partner instead of the radius formula (trigonal B-O and B-N, cumulated C=O,
C=N, C=S and terminal N=N, S=O of an S with three double bonds, C-N+ of an
ammonium N, P=N-P phosphazenes and their P-Cl, P and S ylides in both
spellings, S=O and P=O at a four-coordinate S or P, nitro N-O and
carboxylate C-O), for tests/cpp/geometry/conformer_test.cpp; written to
tests/data/partner_bond_lengths.json:

    .reference-env/bin/python scripts/partner_bond_length_reference.py

Per molecule: RDKit's ETKDG v3 conformer of seed 1 (Chem.AddHs keeps the
written atoms first and then each atom's hydrogens in turn, as tessanor numbers
them), relaxed with MMFF94 (maxIters 10000) where RDKit has MMFF94 parameters
for it, then relaxed with GFN2-xTB (tblite through ASE, BFGS to 0.01 eV/A).
Each listed bond [a, b] gets its GFN2-xTB length ("gfn2") and, where MMFF94
types the molecule, its MMFF94 length ("mmff"; null otherwise). MMFF94 has no
boron; it types CO2, CS2 and SO3 with parameters of other groups (C=O 1.405,
C=S 1.798, S=O 1.658 A, against the measured 1.160, 1.553 and 1.420 A), so
the tests compare with the GFN2-xTB length.
"""
import json
import math
import pathlib

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem

RDLogger.DisableLog("rdApp.*")
OUT = pathlib.Path(__file__).resolve().parent.parent / "tests" / "data" / "partner_bond_lengths.json"

# (class, smiles, bonds as pairs of written atom indices)
ROWS = [
    ("trigonal B-O", "OB(O)c1ccccc1", [[1, 0], [1, 2]]),
    ("trigonal B-O", "CB1OCCO1", [[1, 2], [1, 5]]),
    ("trigonal B-O", "CB1OB(C)OB(C)O1", [[1, 2], [1, 8]]),
    ("trigonal B-O", "COB(OC)OC", [[2, 1], [2, 3], [2, 5]]),
    ("trigonal B-N", "CN(C)B(C)C", [[3, 1]]),
    ("trigonal B-N", "NB(C)C", [[1, 0]]),
    ("cumulated C=O", "O=C=O", [[1, 0], [1, 2]]),
    ("cumulated C=O", "C=C=O", [[1, 2]]),
    ("cumulated C=N", "CN=C=O", [[2, 1], [2, 3]]),
    ("cumulated C=N", "CN=C=NC", [[2, 1], [2, 3]]),
    ("cumulated C=S", "CN=C=S", [[2, 1], [2, 3]]),
    ("cumulated C=S", "S=C=S", [[1, 0], [1, 2]]),
    ("terminal N=N", "[N-]=[N+]=NC", [[1, 0]]),
    ("terminal N=N", "[N-]=[N+]=CC(=O)OC", [[1, 0]]),
    ("S with three double bonds", "O=S(=O)=O", [[1, 0], [1, 2], [1, 3]]),
    ("S with three double bonds", "C=S(=O)=O", [[1, 2], [1, 3]]),
    ("ammonium C-N+", "C[N+](C)(C)C", [[1, 0], [1, 4]]),
    ("ammonium C-N+", "C[N+](C)(C)c1ccccc1", [[1, 0], [1, 4]]),
    ("ammonium C-N+", "CC(=O)[N+](C)(C)C", [[3, 1], [3, 4]]),
    ("phosphazene", "ClP1(Cl)=NP(Cl)(Cl)=NP(Cl)(Cl)=N1", [[1, 3], [1, 11], [1, 0], [1, 2]]),
    ("phosphazene", "FP1(F)=NP(F)(F)=NP(F)(F)=N1", [[1, 3], [1, 11]]),
    ("P-Cl at a four-coordinate P", "O=P(Cl)(Cl)Cl", [[1, 2], [1, 3]]),
    ("S=O at a four-coordinate S", "CS(C)(=O)=O", [[1, 3], [1, 4]]),
    ("S=O at a four-coordinate S", "CS(=O)(=O)[O-]", [[1, 2], [1, 4]]),
    ("P=O at a four-coordinate P", "COP(=O)(OC)OC", [[2, 3]]),
    ("P=O at a four-coordinate P", "CP(=O)([O-])[O-]", [[1, 2], [1, 3]]),
    ("nitro N-O", "C[N+](=O)[O-]", [[1, 2], [1, 3]]),
    ("carboxylate C-O", "CC(=O)[O-]", [[1, 2], [1, 3]]),
    ("P ylide", "C=P(C)(C)C", [[1, 0]]),
    ("P ylide", "C[P+](C)(C)[CH2-]", [[1, 4]]),
    ("S ylide", "C=S(C)(C)=O", [[1, 0]]),
    ("S ylide", "C[S+](C)(=O)[CH2-]", [[1, 4]]),
]


def relaxed_gfn2(mol, positions):
    from ase import Atoms
    from ase.optimize import BFGS
    from tblite.ase import TBLite

    atoms = Atoms([a.GetSymbol() for a in mol.GetAtoms()], positions=positions)
    atoms.calc = TBLite(method="GFN2-xTB", verbosity=0, charge=Chem.GetFormalCharge(mol))
    BFGS(atoms, logfile=None).run(fmax=0.01, steps=2000)
    return atoms.get_positions()


def reference(cls, smiles, bonds):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    params = AllChem.ETKDGv3()
    params.randomSeed = 1
    assert AllChem.EmbedMolecule(mol, params) == 0, smiles
    mmff = None
    if AllChem.MMFFHasAllMoleculeParams(mol):
        AllChem.MMFFOptimizeMolecule(mol, maxIters=10000)
        mmff = mol.GetConformer().GetPositions()
    gfn2 = relaxed_gfn2(mol, mol.GetConformer().GetPositions())
    return {"class": cls, "smiles": smiles,
            "bonds": [{"atoms": [a, b], "gfn2": round(math.dist(gfn2[a], gfn2[b]), 3),
                       "mmff": None if mmff is None else round(math.dist(mmff[a], mmff[b]), 3)}
                      for a, b in bonds]}


def main():
    rows = []
    for cls, smiles, bonds in ROWS:
        rows.append(reference(cls, smiles, bonds))
        print(json.dumps(rows[-1]), flush=True)
    OUT.write_text(json.dumps(rows, indent=1) + "\n")


if __name__ == "__main__":
    main()
