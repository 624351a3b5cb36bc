#!/usr/bin/env python3
"""How far tessanor's Kohn-Sham energies on its fixed grid sit from a
converged grid, and how far a rotation moves them. Prints the figures the
README quotes; writes nothing. Needs tessanor and PySCF:

    PYTHONPATH=build/python .reference-env/bin/python scripts/measure/dft_grid_error_measure.py \
        [--rotations 300] [--molecules benzene paracetamol]
    (hours with the defaults: on an 8-core machine at load average 40-100, N2,
    CO2, water, HCN and benzene took 22 min, and paracetamol had not reached 50
    of its 300 rotations 45 min later)

Geometries: RDKit ETKDG (seed 7) relaxed with MMFF94, except CO2, built
linear with C=O 1.16 A (MMFF stretches its bonds to 1.40 A).

Converged-grid reference: PySCF RKS with the same functional ("pbe,pbe"),
the same basis (STO-3G, Cartesian, which is the library's table) and the
same geometry, on PySCF's grid level 9 (Treutler-Ahlrichs radial grids with
Becke partitioning, up to 200 radial shells x 1202 Lebedev points per atom),
converged to 1e-10 Eh; level 9 and level 7 agree within 1e-5 Eh on every
molecule here, so it stands for the complete grid. Also printed, for PySCF
on a grid of the library's size (75 radial shells x 26 Lebedev points per
atom, PySCF's default radial scheme and partition): its own error against
level 9 ("P75-L9"), and its distance to the library's energy ("ours-P75"),
which is not an error of either.

Rotation: the same molecule turned by --rotations fixed random rotations
(numpy seed 11, default 300; the first 24 are those of earlier runs of this
script) about its centroid. Printed: the error against the converged grid in
the built orientation and the largest one over all orientations, and the
spread (largest minus smallest energy) over the orientations, the built one
included. A spread is the range of one sample, not a bound: more rotations
can only widen it. The spread after every 50 rotations is printed as the
run goes, so a run stopped early still says what it saw and over how many.
"""
import argparse

import numpy as np
from pyscf import dft, gto
from rdkit import Chem
from rdkit.Chem import AllChem

import tessanor
from tessanor import alpha

HARTREE_EV = 27.211386245988
SYMBOL = {1: "H", 6: "C", 7: "N", 8: "O", 9: "F", 15: "P", 16: "S", 17: "Cl"}

MOLECULES = [
    ("N2", "N#N"),
    ("CO2", None),
    ("water", "O"),
    ("HCN", "C#N"),
    ("benzene", "c1ccccc1"),
    ("paracetamol", "CC(=O)Nc1ccc(O)cc1"),
]


def geometry(smiles):
    if smiles is None:
        return [8, 6, 8], np.array([[-1.16, 0.0, 0.0], [0.0, 0.0, 0.0], [1.16, 0.0, 0.0]])
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    params = AllChem.ETKDGv3()
    params.randomSeed = 7
    assert AllChem.EmbedMolecule(mol, params) == 0
    AllChem.MMFFOptimizeMolecule(mol, maxIters=5000)
    return [a.GetAtomicNum() for a in mol.GetAtoms()], mol.GetConformer().GetPositions()


def ours(elements, xyz):
    r = alpha.dft_calculate(elements, [float(v) for v in xyz.ravel()], "pbe")
    assert r.converged
    return r.energy / HARTREE_EV


def pyscf_energy(elements, xyz, level=None, atom_grid=None):
    mol = gto.M(atom=[(SYMBOL[z], tuple(p)) for z, p in zip(elements, xyz)], basis="sto-3g", cart=True,
                unit="Angstrom", verbose=0)
    mf = dft.RKS(mol)
    mf.xc = "pbe,pbe"
    if atom_grid is not None:
        mf.grids.atom_grid = atom_grid
    else:
        mf.grids.level = level
    mf.conv_tol = 1e-10
    mf.max_cycle = 200
    e = mf.kernel()
    assert mf.converged
    return e


def rotations(n, seed=11):
    rng = np.random.default_rng(seed)
    out = []
    for _ in range(n):
        q, r = np.linalg.qr(rng.normal(size=(3, 3)))
        q = q @ np.diag(np.sign(np.diag(r)))
        if np.linalg.det(q) < 0:
            q[:, 0] = -q[:, 0]
        out.append(q)
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rotations", type=int, default=300)
    parser.add_argument("--molecules", nargs="*", default=[name for name, _ in MOLECULES])
    args = parser.parse_args()
    turns = rotations(args.rotations)
    header = (f"{'molecule':12s} {'ours-conv':>10s} {'worst':>9s} {'L9-L7':>9s} {'spread':>9s} {'turns':>5s} "
              f"{'P75-L9':>9s} {'ours-P75':>9s}   (Eh)")
    print(header)
    for name, smiles in MOLECULES:
        if name not in args.molecules:
            continue
        elements, xyz = geometry(smiles)
        e0 = ours(elements, xyz)
        ref9 = pyscf_energy(elements, xyz, level=9)
        ref7 = pyscf_energy(elements, xyz, level=7)
        same_size = pyscf_energy(elements, xyz, atom_grid=(75, 26))
        centre = xyz.mean(axis=0)
        energies = [e0]
        for k, q in enumerate(turns, start=1):
            energies.append(ours(elements, (xyz - centre) @ q.T + centre))
            if k % 50 == 0 and k < len(turns):
                print(f"  {name}: spread {max(energies) - min(energies):.2e} Eh after {k} rotations", flush=True)
        worst = max(energies, key=lambda e: abs(e - ref9)) - ref9
        print(f"{name:12s} {e0 - ref9:10.2e} {worst:9.2e} {ref9 - ref7:9.1e} {max(energies) - min(energies):9.2e} "
              f"{len(turns):5d} {same_size - ref9:9.2e} {e0 - same_size:9.2e}",
              flush=True)


if __name__ == "__main__":
    main()
