"""MMFF94 harmonic frequencies from RDKit's MMFF94 (tests/data/mmff94_vibrations_rdkit.json).

For a few small molecules: RDKit's MMFF94 minimum (MMFFOptimizeMolecule from
ETKDGv3 seed 42, maxIters 10000, then polished with a 1e-8 gradient
tolerance), the Hessian as central second differences (0.002 Å) of RDKit's
MMFF94 energy (CalcGrad at given positions scales its gradient, as RDKit's
minimiser wants), mass-weighted with RDKit's atomic weights, translations and
rotations projected out, and the frequencies in cm⁻¹ (NumPy's eigh). Written
with the minimum's coordinates, so the library's analysis starts there.

Run from the repository root:
    .reference-env/bin/python scripts/reference/mmff94_vibrations_reference.py > tests/data/mmff94_vibrations_rdkit.json
"""
import json
import sys

import numpy as np
from rdkit import Chem, rdBase
from rdkit.Chem import AllChem
from rdkit.Chem import rdForceFieldHelpers as ffh

MOLECULES = [("water", "O"), ("formaldehyde", "C=O"), ("acetonitrile", "CC#N"), ("methanol", "CO"),
             ("ammonia", "N")]
# kcal/mol/Å²/amu to s⁻², then to cm⁻¹: 4184 J/kcal / N_A / (1e-20 m² · 1.66053906660e-27 kg).
KCAL = 4184.0 / 6.02214076e23
TO_S2 = KCAL / (1e-20 * 1.66053906660e-27)
C_CM = 2.99792458e10


def frequencies(mol, ff, x):
    n = len(x) // 3
    h = 2e-3

    def e(dk, dl, k, l):
        p = x.copy()
        p[k] += dk
        p[l] += dl
        return ff.CalcEnergy(p.tolist())

    hess = np.zeros((3 * n, 3 * n))
    for k in range(3 * n):
        for l in range(k, 3 * n):
            v = (e(h, h, k, l) - e(h, -h, k, l) - e(-h, h, k, l) + e(-h, -h, k, l)) / (4 * h * h)
            hess[k, l] = hess[l, k] = v
    masses = np.repeat([a.GetMass() for a in mol.GetAtoms()], 3)
    mw = hess / np.sqrt(np.outer(masses, masses))
    pos = x.reshape(-1, 3)
    com = (pos * masses[::3, None]).sum(0) / masses[::3].sum()
    r = pos - com
    basis = []
    for axis in range(3):
        t = np.zeros((n, 3))
        t[:, axis] = 1.0
        basis.append((t * np.sqrt(masses[::3])[:, None]).ravel())
        e = np.zeros(3)
        e[axis] = 1.0
        basis.append((np.cross(e, r) * np.sqrt(masses[::3])[:, None]).ravel())
    s = np.linalg.svd(np.array(basis).T, full_matrices=False)
    u = s[0][:, s[1] > 1e-6 * s[1].max()]
    proj = np.eye(3 * n) - u @ u.T
    values = np.linalg.eigvalsh(proj @ mw @ proj)
    values = values[np.argsort(np.abs(values))][u.shape[1]:]
    return sorted(float(np.sign(v) * np.sqrt(abs(v) * TO_S2) / (2 * np.pi * C_CM)) for v in values)


def main():
    rows = []
    for name, smiles in MOLECULES:
        mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
        params = AllChem.ETKDGv3()
        params.randomSeed = 42
        AllChem.EmbedMolecule(mol, params)
        props = ffh.MMFFGetMoleculeProperties(mol)
        ff = ffh.MMFFGetMoleculeForceField(mol, props)
        ff.Minimize(maxIts=10000, forceTol=1e-8, energyTol=1e-14)
        x = np.array(ff.Positions())
        rows.append({"name": name, "smiles": smiles, "elements": [a.GetAtomicNum() for a in mol.GetAtoms()],
                     "coords": [round(v, 8) for v in x], "frequencies_cm1": [round(f, 3) for f in frequencies(mol, ff, x)]})
    head = json.dumps(f"RDKit {rdBase.rdkitVersion} MMFF94: central differences of its gradient at its minimum")
    body = ",\n  ".join(json.dumps(r) for r in rows)
    sys.stdout.write(f'{{"source": {head},\n "molecules": [\n  {body}\n ]}}\n')


if __name__ == "__main__":
    main()
