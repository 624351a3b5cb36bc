#!/usr/bin/env python3
"""How stiff tessanor's UFF angle bends are next to RDKit's UFF (Rappé et
al., J. Am. Chem. Soc. 114, 10024 (1992)). Prints one line per molecule;
writes nothing. Needs tessanor and RDKit:

    PYTHONPATH=build/python .reference-env/bin/python scripts/measure/uff_bend_measure.py

Geometry: RDKit's UFF minimum (ETKDG seed 7, UFFOptimizeMolecule). One angle
per molecule, at its first atom with two neighbours, is opened and closed by
5 degrees (the first neighbour turned about the centre in the angle's
plane, bond length kept); printed is the mean energy rise of the two turns
from each program and their ratio. The mean of +5 and -5 degrees cancels the
slope where the two programs' ideal angles differ, so the ratio is that of
the bend's stiffness; where the turned atom also has torsion or non-bonded
partners (the heavier molecules) those terms of each program add to it.
"""
import numpy as np
from rdkit import Chem
from rdkit.Chem import AllChem

import tessanor

MOLECULES = ["O", "N", "C", "S", "P", "CCl", "CO", "CN", "CC", "C=C", "C#N", "c1ccccc1", "CC(C)=O"]


def turned(u, axis, angle):
    axis = axis / np.linalg.norm(axis)
    return u * np.cos(angle) + np.cross(axis, u) * np.sin(angle) + axis * np.dot(axis, u) * (1 - np.cos(angle))


def main():
    print(f"{'SMILES':10s} {'angle':7s} {'RDKit':>8s} {'ours':>8s} {'ratio':>6s}   kcal/mol, mean of +-5 degrees")
    for smiles in MOLECULES:
        mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
        assert AllChem.EmbedMolecule(mol, randomSeed=7) == 0
        AllChem.UFFOptimizeMolecule(mol, maxIters=5000)
        ff = AllChem.UFFGetMoleculeForceField(mol)
        x = np.array(ff.Positions()).reshape(-1, 3)
        centre = next(a for a in mol.GetAtoms() if a.GetDegree() >= 2)
        i, k = (n.GetIdx() for n in list(centre.GetNeighbors())[:2])
        c = centre.GetIdx()
        axis = np.cross(x[i] - x[c], x[k] - x[c])
        rises = []
        for energy in (lambda y: ff.CalcEnergy(list(y.ravel())), lambda y: tessanor.uff_energy(smiles, list(y.ravel()))):
            e0 = energy(x)
            total = 0.0
            for sign in (1, -1):
                y = x.copy()
                y[i] = x[c] + turned(x[i] - x[c], axis, sign * np.radians(5.0))
                total += energy(y) - e0
            rises.append(total / 2)
        name = "-".join(mol.GetAtomWithIdx(a).GetSymbol() for a in (i, c, k))
        print(f"{smiles:10s} {name:7s} {rises[0]:8.3f} {rises[1]:8.3f} {rises[1] / rises[0]:6.2f}")


if __name__ == "__main__":
    main()
