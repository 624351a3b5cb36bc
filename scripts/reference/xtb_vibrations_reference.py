#!/usr/bin/env python3
"""GFN2-xTB reference data for vibrational_analysis / ir_spectrum with "xtb".

1. Water: geometry minimised on tblite's GFN2-xTB (scipy BFGS on tblite's
   analytic gradient), then the harmonic frequencies of a central-difference
   Hessian of tblite's gradients (step 0.005 Å), mass-weighted with the
   standard atomic weights the library uses, rigid-body motions projected out.
2. Acetophenone: geometry minimised the same way (starting from RDKit ETKDG,
   seed 7, + MMFF), for the IR band check.

Writes tests/data/xtb_vibrations_reference.json.
Run: .reference-env/bin/python scripts/reference/xtb_vibrations_reference.py
"""
import json
import pathlib

import numpy as np
import scipy.optimize
from rdkit import Chem
from rdkit.Chem import AllChem
from tblite.interface import Calculator

AA2BOHR = 1.8897259886
MASSES = {1: 1.00794, 6: 12.0107, 7: 14.0067, 8: 15.9994}
# Hartree/bohr² → eV/Å², then the library's eV·Å⁻²·amu⁻¹ → s⁻² and rad/s → cm⁻¹.
EV_PER_HARTREE = 27.21138505
EV_SCALE = 9.6485e27
TO_CM1 = 5.308837458876145e-12


def energy_gradient(z, x_angstrom):
    calc = Calculator("GFN2-xTB", np.array(z), np.asarray(x_angstrom).reshape(-1, 3) * AA2BOHR)
    calc.set("verbosity", 0)
    res = calc.singlepoint()
    return res.get("energy"), res.get("gradient").reshape(-1) * AA2BOHR  # Eh, Eh/Å


def minimise(z, x0):
    fun = lambda x: energy_gradient(z, x)
    opt = scipy.optimize.minimize(fun, np.asarray(x0, float), jac=True, method="BFGS",
                                  options={"gtol": 1e-7, "maxiter": 500})
    return opt.x


def frequencies(z, x, h=0.005):
    n = len(x)
    hess = np.zeros((n, n))
    for k in range(n):
        xp, xm = x.copy(), x.copy()
        xp[k] += h
        xm[k] -= h
        hess[k] = (energy_gradient(z, xp)[1] - energy_gradient(z, xm)[1]) / (2 * h)
    hess = 0.5 * (hess + hess.T) * EV_PER_HARTREE  # eV/Å²
    m = np.repeat([MASSES[a] for a in z], 3)
    w = hess / np.sqrt(np.outer(m, m))
    pos = x.reshape(-1, 3)
    masses = np.array([MASSES[a] for a in z])
    centre = (masses[:, None] * pos).sum(0) / masses.sum()
    basis = []
    for axis in range(3):
        v = np.zeros(n)
        v[axis::3] = np.sqrt(masses)
        basis.append(v)
    for axis in range(3):
        r = pos - centre
        rot = np.zeros_like(r)
        if axis == 0:
            rot[:, 1], rot[:, 2] = -r[:, 2], r[:, 1]
        elif axis == 1:
            rot[:, 0], rot[:, 2] = r[:, 2], -r[:, 0]
        else:
            rot[:, 0], rot[:, 1] = -r[:, 1], r[:, 0]
        basis.append((rot * np.sqrt(masses)[:, None]).reshape(-1))
    q, _ = np.linalg.qr(np.array(basis).T)
    p = np.eye(n) - q @ q.T
    vals = np.linalg.eigvalsh(p @ w @ p)
    freqs = np.sign(vals) * np.sqrt(np.abs(vals) * EV_SCALE) * TO_CM1
    return sorted(f for f in freqs if abs(f) > 100.0)


def rdkit_geometry(smiles):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    AllChem.EmbedMolecule(mol, randomSeed=7)
    AllChem.MMFFOptimizeMolecule(mol)
    return [a.GetAtomicNum() for a in mol.GetAtoms()], mol.GetConformer().GetPositions().reshape(-1)


def main():
    water_z = [8, 1, 1]
    water = minimise(water_z, [0.0, 0.0, 0.1173, 0.0, 0.7572, -0.4692, 0.0, -0.7572, -0.4692])
    aceto_z, aceto0 = rdkit_geometry("CC(=O)c1ccccc1")
    aceto = minimise(aceto_z, aceto0)
    out = {
        "source": "tblite GFN2-xTB, central-difference Hessian of analytic gradients, h = 0.005 Å",
        "water": {"elements": water_z, "coords": [round(v, 10) for v in water],
                  "frequencies_cm1": frequencies(water_z, water)},
        "acetophenone": {"elements": aceto_z, "coords": [round(v, 10) for v in aceto]},
    }
    path = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "xtb_vibrations_reference.json"
    path.write_text(json.dumps(out, indent=1) + "\n")
    print(out["water"]["frequencies_cm1"])


if __name__ == "__main__":
    main()
