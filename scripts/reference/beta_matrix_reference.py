#!/usr/bin/env python3
"""Reference values for the experimental matrix methods (SDR, KPM, CPM).

Geometries come from RDKit (ETKDG, fixed seed, MMFF94 relaxation). For each
molecule the script records, from independent code:

- KPM density of states: the EHT overlap from PySCF's integrals of the same
  contracted functions (scripts/reference/eht_reference.py), the Wolfsberg-Helmholz H,
  its padded Gershgorin window (widened to a half-width of 5 eV when narrower),
  and the Jackson-damped Chebyshev series evaluated with the moments
  (1/n) sum_i T_k(x_i) of the dense eigenvalues of the rescaled H;
- exact EHT Mulliken charges: scipy's generalised eigh(H, S), two electrons in
  each of the N_e/2 lowest orbitals, populations diag(P S);
- constant-potential charges: numpy.linalg.solve(diag(eta) + J, mu - chi) and
  the grand potential at that solution, for mu = 0 and -4.5 eV.

Writes tests/data/beta_matrix_reference.json.
usage: .reference-env/bin/python scripts/reference/beta_matrix_reference.py   (needs rdkit, pyscf, numpy, scipy)
"""
import json
import math
import pathlib
import sys

import numpy as np
import pyscf
import rdkit
import scipy.linalg
from rdkit import Chem
from rdkit.Chem import AllChem

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import eht_reference as ehtref  # noqa: E402

ehtref.PARAMS[9] = ("F", [(2, 0, -40.0, 2.425), (2, 1, -18.1, 2.425)])
ehtref.VALENCE[9] = 7

# Small molecules (KPM, CPM) and drug-like ones (SDR, CPM, Nystrom).
SMALL = [
    ("hydrogen", "[H][H]"),
    ("methane", "C"),
    ("ethane", "CC"),
    ("water", "O"),
    ("ammonia", "N"),
    ("hydrogen_fluoride", "F"),
    ("fluoroform", "FC(F)F"),
    ("methanol", "CO"),
    ("chloromethane", "CCl"),
    ("methylamine", "CN"),
    ("dichloromethane", "ClCCl"),
    ("formaldehyde", "C=O"),
]
DRUGS = [
    ("aspirin", "CC(=O)Oc1ccccc1C(=O)O"),
    ("ibuprofen", "CC(C)Cc1ccc(cc1)C(C)C(=O)O"),
    ("paracetamol", "CC(=O)Nc1ccc(O)cc1"),
    ("caffeine", "Cn1cnc2c1c(=O)n(C)c(=O)n2C"),
    ("nicotine", "CN1CCCC1c1cccnc1"),
    ("lidocaine", "CCN(CC)CC(=O)Nc1c(C)cccc1C"),
    ("fluoxetine", "CNCCC(Oc1ccc(cc1)C(F)(F)F)c1ccccc1"),
    ("diazepam", "CN1C(=O)CN=C(c2ccccc2)c2cc(Cl)ccc21"),
    ("naproxen", "COc1ccc2cc(ccc2c1)C(C)C(=O)O"),
    ("metformin", "CN(C)C(=N)NC(=N)N"),
    ("benzocaine", "CCOC(=O)c1ccc(N)cc1"),
    ("salbutamol", "CC(C)(C)NCC(O)c1ccc(O)c(CO)c1"),
]
# Long chains for the sketched Nystrom path (up to 200 atoms).
CHAINS = [
    ("decane_amide", "CCCCCCCCCC(=O)NCCO"),
    ("c66_alkane", "C" * 66),
]

VALENCE = {1: 1, 6: 4, 7: 5, 8: 6, 9: 7, 17: 7}
CPM = {1: (7.17, 6.43), 7: (7.27, 5.7), 8: (8.3, 6.08), 9: (10.41, 7.01), 15: (5.62, 4.88), 16: (6.22, 4.14),
       17: (8.3, 4.68), 26: (4.06, 3.9), 29: (4.48, 3.25), 30: (4.45, 4.94), 35: (7.59, 4.24), 53: (6.76, 3.7)}


def geometry(smiles, seed=7):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    params = AllChem.ETKDGv3()
    params.randomSeed = seed
    assert AllChem.EmbedMolecule(mol, params) == 0, smiles
    AllChem.MMFFOptimizeMolecule(mol, maxIters=2000)
    pos = mol.GetConformer().GetPositions()
    return [a.GetAtomicNum() for a in mol.GetAtoms()], [float(v) for v in pos.flatten()]


def eht_matrices(elements, coords):
    pos = np.array(coords).reshape(-1, 3)
    ref = ehtref.molecule_reference("m", elements, pos.tolist())
    n = int(round(math.sqrt(len(ref["overlap"]))))
    s = np.array(ref["overlap"]).reshape(n, n)
    hd = []
    atom_of = []
    for a, z in enumerate(elements):
        for _, l, vsip, _ in ehtref.PARAMS[z][1]:
            hd += [vsip] * (2 * l + 1)
            atom_of += [a] * (2 * l + 1)
    hd = np.array(hd)
    h = 0.875 * s * (hd[:, None] + hd[None, :])
    np.fill_diagonal(h, hd)
    return s, h, atom_of


def window(m):
    off = np.abs(m).sum(1) - np.abs(np.diag(m))
    lower = float(np.min(np.diag(m) - off))
    upper = float(np.max(np.diag(m) + off))
    pad = (upper - lower) * 0.01
    a, b = lower - pad, upper + pad
    c, h = (a + b) / 2, (b - a) / 2
    if h < 5.0:
        a, b = c - 5.0, c + 5.0
        c, h = (a + b) / 2, (b - a) / 2
    return a, b, c, h


def jackson(order):
    n = order + 1
    k = np.arange(order)
    return ((n - k) * np.cos(np.pi * k / n) + np.sin(np.pi * k / n) / math.tan(math.pi / n)) / n


def kpm_dos_reference(h, order):
    a, b, c, hw = window(h)
    lam = scipy.linalg.eigh((h - c * np.eye(len(h))) / hw, eigvals_only=True)
    n = len(h)
    # moments (1/n) sum_i T_k(x_i) = (1/n) sum_i cos(k arccos x_i)
    theta = np.arccos(np.clip(lam, -1, 1))
    mom = np.array([np.cos(k * theta).sum() / n for k in range(order)])
    g = jackson(order)
    grid = -30 + np.arange(500) * (35 / 499)
    x = (grid - c) / hw
    dos = np.zeros(500)
    inside = np.abs(x) < 1
    xi = x[inside]
    series = g[0] * mom[0] + sum(2 * g[k] * mom[k] * np.cos(k * np.arccos(xi)) for k in range(1, order))
    dos[inside] = np.maximum(n * series / (np.pi * hw * np.sqrt(1 - xi**2)), 0)
    return {"order": order, "e_min": a, "e_max": b, "total_dos": [float(v) for v in dos]}


def exact_mulliken(elements, s, h, atom_of):
    eps, c = scipy.linalg.eigh(h, s)
    ne = sum(VALENCE[z] for z in elements)
    occ = c[:, : ne // 2]
    p = 2 * occ @ occ.T
    pop = np.diag(p @ s)
    q = [float(VALENCE[z] - sum(pop[mu] for mu in range(len(pop)) if atom_of[mu] == a)) for a, z in enumerate(elements)]
    gap = float(eps[ne // 2] - eps[ne // 2 - 1]) if ne // 2 < len(eps) else 0.0
    return {"charges": q, "gap": gap, "n_electrons": ne}


def cpm_reference(elements, coords, mu):
    pos = np.array(coords).reshape(-1, 3)
    n = len(elements)
    chi = np.array([CPM.get(z, (6.27, 5.0))[0] for z in elements])
    eta = np.array([CPM.get(z, (6.27, 5.0))[1] for z in elements])
    r = np.linalg.norm(pos[:, None, :] - pos[None, :, :], axis=2)
    j = np.where(r > 1e-10, 14.3996 / (np.where(r > 1e-10, r, 1.0) * 78.5), 0.0)
    np.fill_diagonal(j, 0.0)
    q = np.linalg.solve(np.diag(eta) + j, mu - chi)
    energy = float(chi @ q + 0.5 * (eta * q * q).sum() + 0.5 * q @ j @ q - q.sum() * mu)
    return {"potential": mu, "charges": [float(v) for v in q], "energy": energy, "n": n}


def main():
    out = {"generator": "scripts/reference/beta_matrix_reference.py", "rdkit_version": rdkit.__version__,
           "pyscf_version": pyscf.__version__, "numpy_version": np.__version__, "small": [], "drugs": [],
           "chains": []}
    for name, smi in SMALL:
        el, xyz = geometry(smi)
        s, h, atom_of = eht_matrices(el, xyz)
        entry = {"name": name, "smiles": smi, "elements": el, "coords": xyz,
                 "kpm_dos": [kpm_dos_reference(h, 100), kpm_dos_reference(h, 7)],
                 "mulliken": exact_mulliken(el, s, h, atom_of)}
        out["small"].append(entry)
    for name, smi in DRUGS:
        el, xyz = geometry(smi)
        out["drugs"].append({"name": name, "smiles": smi, "elements": el, "coords": xyz,
                             "cpm": [cpm_reference(el, xyz, 0.0), cpm_reference(el, xyz, -4.5)]})
    for name, smi in CHAINS:
        el, xyz = geometry(smi)
        out["chains"].append({"name": name, "smiles": smi, "elements": el, "coords": xyz})
    path = pathlib.Path(__file__).resolve().parents[2] / "tests/data/beta_matrix_reference.json"
    path.write_text(json.dumps(out, indent=1) + "\n")


if __name__ == "__main__":
    main()
