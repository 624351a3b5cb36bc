#!/usr/bin/env python3
"""Writes tests/data/giao_reference.json: PySCF RHF total energies and basis
sizes for small molecules in the library's STO-3G table (given to PySCF as a
custom basis by scripts/reference/rhf_reference.py; its hydrogen 2nd exponent differs
from PySCF's built-in "sto-3g" in the fourth digit), and the library's
empirical shielding model evaluated in NumPy on PySCF's converged orbitals:

  sigma(t) = sigma_dia(Z_t) - sum_j 0.1 Z_j / r_tj^2 (bohr)
             + 100 * P,   P = -sum_{o occ, v virt} M_ov^2 / (e_v - e_o),
  M_ov = sum_{mu on t} C[mu, o] (S C)[mu, v],   delta = sigma_ref - sigma.

Geometries are the library's own embedded conformers (tessanor.embed), so
the tests can feed the same coordinates back.

Run: PYTHONPATH=build/python .reference-env/bin/python scripts/reference/giao_reference.py
"""
import json
import pathlib
import sys

import numpy as np
import tessanor

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import rhf_reference  # noqa: E402  (the library's basis table for PySCF)

ROOT = pathlib.Path(__file__).resolve().parents[2]
OUT = ROOT / "tests" / "data" / "giao_reference.json"

SIGMA_DIA = {1: 17.75, 2: 59.93, 3: 97.0, 4: 140.0, 5: 185.0, 6: 260.7, 7: 325.5, 8: 398.0, 9: 479.0, 11: 610.0,
             12: 690.0, 13: 780.0, 14: 872.0, 15: 993.0, 16: 1118.0, 17: 1253.0}
SIGMA_REF = {"1H": 31.7, "13C": 188.0, "15N": 244.0, "17O": 324.0, "19F": 328.0}
Z_OF = {"1H": 1, "13C": 6, "15N": 7, "17O": 8, "19F": 9}
MOLECULES = [("water", "O", ["1H", "17O"]), ("methane", "C", ["1H", "13C"]), ("methanol", "CO", ["1H", "13C", "17O"]),
             ("formamide", "NC=O", ["1H", "13C", "15N"]), ("fluoromethane", "CF", ["1H", "13C", "19F"])]


def model(mol, mf, target_z, sigma_ref):
    coords = mol.atom_coords(unit="Bohr")
    z = mol.atom_charges()
    c = mf.mo_coeff
    e = mf.mo_energy
    s = mf.get_ovlp()
    sc = s @ c
    n_occ = mol.nelectron // 2
    owner = np.zeros(mol.nao, dtype=int)
    for atom, (_, _, p0, p1) in enumerate(mol.aoslice_by_atom()):
        owner[p0:p1] = atom
    out = []
    for t in range(mol.natm):
        if z[t] != target_z:
            continue
        neighbour = 0.0
        for j in range(mol.natm):
            r = np.linalg.norm(coords[t] - coords[j])
            if j != t and r > 1e-10:
                neighbour += 0.1 * z[j] / r ** 2
        rows = owner == t
        m = c[rows, :n_occ].T @ sc[rows, n_occ:]  # occ x virt
        gap = e[None, n_occ:] - e[:n_occ, None]
        p = -np.sum(np.where(np.abs(gap) >= 1e-10, m ** 2 / np.where(gap == 0, 1, gap), 0.0))
        sigma = SIGMA_DIA[int(z[t])] - neighbour + 100.0 * p
        out.append({"atom": t, "isotropic": sigma, "shift": sigma_ref - sigma})
    return out


def main():
    rows = []
    for name, smiles, nuclei in MOLECULES:
        conf = tessanor.embed(smiles)
        elements, xyz = list(conf.elements), list(conf.coords)
        # Positions go to bohr with the library's own factor inside make_mol.
        symbols = [rhf_reference.SYMBOL[z] for z in elements]
        mol = rhf_reference.make_mol(symbols, [xyz[3 * i:3 * i + 3] for i in range(len(elements))])
        mf = rhf_reference.ground_state_rhf(mol)
        rows.append({"name": name, "elements": elements, "coords": xyz, "energy": mf.e_tot, "n_basis": mol.nao,
                     "shieldings": {nuc: model(mol, mf, Z_OF[nuc], SIGMA_REF[nuc]) for nuc in nuclei}})
    OUT.write_text(json.dumps({"molecules": rows}, indent=1) + "\n")
    print(f"{len(rows)} molecules -> {OUT}")


if __name__ == "__main__":
    main()
