#!/usr/bin/env python3
"""The bonds of four-coordinate B (dative N->B and O->B, B-C, B-F, B-O)
in tessanor's conformers of seeds 1 to 10 beside GFN2-xTB minima; MMFF94 has
no boron, so GFN2-xTB is the reference here, with B3LYP/def2-SVP minima of
the smallest molecules in tests/data/tetrahedral_boron_b3lyp.json
(scripts/measure/sp_centre_b3lyp_check.py). Needs RDKit, tblite, ASE and tessanor;
it runs outside the test suite:

    PYTHONPATH=build/python .reference-env/bin/python scripts/measure/boron_adduct_bond_measure.py
    (more than an hour: on an 8-core machine at load average 60-100, 3 of its 13
    molecules, the smallest, took 35 min)

Reference per molecule: RDKit's ETKDG v3 conformer of seed 1 relaxed with
GFN2-xTB (tblite through ASE, BFGS to 0.01 eV/A), as
scripts/reference/partner_bond_length_reference.py makes its rows. Printed per bond
between B and a heavy atom: its class, tessanor's range on seeds 1 to 10, the
GFN2-xTB length and the mean of (tessanor - GFN2-xTB).
"""
import math
import statistics

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem

RDLogger.DisableLog("rdApp.*")

MOLECULES = [
    "[NH3+][BH3-]", "C[N+](C)(C)[BH3-]", "C[N+](C)(C)[B-](F)(F)F", "C[N+]12CC(=O)O[B-]1(c1ccccc1)OC(=O)C2",
    "c1cc[n+](cc1)[BH3-]", "C1CC[O+](C1)[BH3-]", "CC[O+](CC)[B-](F)(F)F", "C[O+](C)[B-](F)(F)F",
    "CC1=C2O[B-](c3ccccc3)(c3ccccc3)[O+]=C2C=CO1", "C[B-](F)(F)F", "F[B-](F)(F)c1ccccc1", "C[B-](C)(C)C",
    "c1ccc(cc1)[B-](c1ccccc1)(c1ccccc1)c1ccccc1",
]


def gfn2_minimum(mol):
    from ase import Atoms
    from ase.optimize import BFGS
    from tblite.ase import TBLite

    params = AllChem.ETKDGv3()
    params.randomSeed = 1
    conf_mol = Chem.Mol(mol)
    assert AllChem.EmbedMolecule(conf_mol, params) == 0
    atoms = Atoms([a.GetSymbol() for a in mol.GetAtoms()], positions=conf_mol.GetConformer().GetPositions())
    atoms.calc = TBLite(method="GFN2-xTB", verbosity=0, charge=Chem.GetFormalCharge(mol))
    BFGS(atoms, logfile=None).run(fmax=0.01, steps=2000)
    return atoms.get_positions()


def label(atom):
    q = atom.GetFormalCharge()
    return f"{atom.GetSymbol()}{atom.GetDegree()}{'+' if q > 0 else '-' if q < 0 else ''}"


def main():
    import tessanor

    print(f"{'molecule':44s} {'bond':8s} {'class':10s} {'tessanor s1-10':>15s} {'GFN2':>6s} {'mean diff':>9s}")
    for smiles in MOLECULES:
        mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
        ref = gfn2_minimum(mol)
        bonds = [b for b in mol.GetBonds() if 5 in (b.GetBeginAtom().GetAtomicNum(), b.GetEndAtom().GetAtomicNum())
                 and 1 not in (b.GetBeginAtom().GetAtomicNum(), b.GetEndAtom().GetAtomicNum())]
        ours = {b.GetIdx(): [] for b in bonds}
        for seed in range(1, 11):
            r = tessanor.embed(smiles, seed)
            if r.error is not None:
                print(f"{smiles} seed {seed}: {r.error}")
                continue
            for b in bonds:
                i, j = b.GetBeginAtomIdx(), b.GetEndAtomIdx()
                ours[b.GetIdx()].append(math.dist(r.coords[3 * i:3 * i + 3], r.coords[3 * j:3 * j + 3]))
        for b in bonds:
            i, j = b.GetBeginAtomIdx(), b.GetEndAtomIdx()
            a, c = sorted((label(b.GetBeginAtom()), label(b.GetEndAtom())))
            g, v = math.dist(ref[i], ref[j]), ours[b.GetIdx()]
            print(f"{smiles:44s} {i:>3d}-{j:<4d} {a + '-' + c:10s} {min(v):7.3f}-{max(v):.3f} {g:6.3f} "
                  f"{statistics.mean(v) - g:+9.3f}", flush=True)


if __name__ == "__main__":
    main()
