#!/usr/bin/env python3
"""Frontier-orbital references for EHT from RDKit's extended-Hückel code.

RDKit's rdEHTTools.RunMol (YAeHMOP: exact Slater-orbital overlaps, Hoffmann's
parameters, K = 1.75) at RDKit ETKDG (seed 42) + MMFF geometries. For each
molecule the elements, the coordinates (ångström) and two pairs of HOMO and
LUMO energies (eV) are written, so the tests run our EHT at the very same
geometry:
  homo_ev, lumo_ev: RunMol's own orbital energies. YAeHMOP forms the
    off-diagonal Hamiltonian with the weighted Wolfsberg-Helmholz constant
    K' = K + d^2 + d^4 (1 - K), d = (H_ii - H_jj) / (H_ii + H_jj);
  plain_homo_ev, plain_lumo_ev: RunMol's overlap matrix (exact Slater
    overlaps) with the plain constant, H_ij = K S_ij (H_ii + H_jj) / 2 on
    RunMol's diagonal, solved with scipy.linalg.eigh(H, S).
Closed-shell molecules only.

The "main" set holds H, C, N, O, S and Cl; the "sigma_star" set holds
molecules whose lowest empty orbital is a C-X sigma* level between orbitals of
very different H_ii (C-F, C-Cl in CH3Cl, CH2Cl2 and CHCl3, C-Br), where the weighted
constant raises the LUMO by 0.3-1.5 eV over the plain one.
Writes tests/data/eht_rdkit_reference.json.

usage: .reference-env/bin/python scripts/reference/eht_rdkit_reference.py   (needs rdkit)
"""
import json
import pathlib

import numpy as np
import scipy.linalg
from rdkit import Chem, rdBase
from rdkit.Chem import AllChem, rdEHTTools

MAIN = [
    ("ethylene", "C=C"), ("butadiene", "C=CC=C"), ("benzene", "c1ccccc1"), ("pyridine", "c1ccncc1"),
    ("water", "O"), ("thiophene", "c1ccsc1"), ("methane", "C"), ("ammonia", "N"),
    ("formaldehyde", "C=O"), ("methanol", "CO"), ("acetone", "CC(C)=O"), ("acetic_acid", "CC(=O)O"),
    ("acetonitrile", "CC#N"), ("pyrrole", "c1cc[nH]c1"), ("furan", "c1ccoc1"), ("imidazole", "c1cnc[nH]1"),
    ("phenol", "Oc1ccccc1"), ("aniline", "Nc1ccccc1"), ("naphthalene", "c1ccc2ccccc2c1"),
    ("chlorobenzene", "Clc1ccccc1"), ("dimethyl_sulfide", "CSC"), ("methanethiol", "CS"),
    ("hydrogen_sulfide", "S"), ("ethanol", "CCO"), ("dimethylamine", "CNC"),
    ("paracetamol", "CC(=O)Nc1ccc(O)cc1"), ("aspirin", "CC(=O)Oc1ccccc1C(=O)O"),
    ("caffeine", "Cn1cnc2c1c(=O)n(C)c(=O)n2C"), ("ibuprofen", "CC(C)Cc1ccc(cc1)C(C)C(=O)O"),
    ("nicotine", "CN1CCCC1c1cccnc1"), ("sulfamethoxazole", "Cc1cc(NS(=O)(=O)c2ccc(N)cc2)no1"),
    ("chlorpromazine", "CN(C)CCCN1c2ccccc2Sc2ccc(Cl)cc21"), ("diclofenac", "OC(=O)Cc1ccccc1Nc1c(Cl)cccc1Cl"),
]
SIGMA_STAR = [
    ("chloromethane", "CCl"), ("dichloromethane", "ClCCl"), ("chloroform", "ClC(Cl)Cl"), ("fluoromethane", "CF"),
    ("fluorobenzene", "Fc1ccccc1"), ("trifluoroethanol", "OCC(F)(F)F"),
    ("bromomethane", "CBr"), ("bromobenzene", "Brc1ccccc1"),
]


def symmetric(matrix):
    """RunMol's matrices fill one triangle; mirror it."""
    m = np.asarray(matrix, dtype=float)
    if m.ndim == 1:
        n = int(round(np.sqrt(m.size)))
        m = m.reshape(n, n)
    upper = np.triu(m, 1)
    if not upper.any():
        upper = np.tril(m, -1).T
    return upper + upper.T + np.diag(np.diag(m))


def plain_constant_energies(res, k=1.75):
    s = symmetric(res.GetOverlapMatrix())
    hd = np.diag(symmetric(res.GetHamiltonian()))
    h = 0.5 * k * s * (hd[:, None] + hd[None, :])
    np.fill_diagonal(h, hd)
    np.fill_diagonal(s, 1.0)
    return scipy.linalg.eigh(h, s, eigvals_only=True)


def reference(name, smiles):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    params = AllChem.ETKDGv3()
    params.randomSeed = 42
    assert AllChem.EmbedMolecule(mol, params) == 0, smiles
    assert AllChem.MMFFOptimizeMolecule(mol, maxIters=2000) == 0, smiles
    ok, res = rdEHTTools.RunMol(mol, keepOverlapAndHamiltonianMatrices=True)
    assert ok, smiles
    energies = list(res.GetOrbitalEnergies())
    n_el = res.numElectrons
    assert n_el % 2 == 0, smiles
    homo = n_el // 2 - 1
    plain = plain_constant_energies(res)
    pos = mol.GetConformer().GetPositions()
    return {
        "name": name,
        "smiles": smiles,
        "elements": [a.GetAtomicNum() for a in mol.GetAtoms()],
        "coords": [float(v) for p in pos for v in p],
        "n_electrons": n_el,
        "homo_ev": float(energies[homo]),
        "lumo_ev": float(energies[homo + 1]),
        "plain_homo_ev": float(plain[homo]),
        "plain_lumo_ev": float(plain[homo + 1]),
    }


def main():
    out = {
        "generator": "scripts/reference/eht_rdkit_reference.py",
        "rdkit": rdBase.rdkitVersion,
        "main": [reference(*m) for m in MAIN],
        "sigma_star": [reference(*m) for m in SIGMA_STAR],
    }
    path = pathlib.Path(__file__).resolve().parents[2] / "tests/data/eht_rdkit_reference.json"
    path.write_text(json.dumps(out, indent=1) + "\n")


if __name__ == "__main__":
    main()
