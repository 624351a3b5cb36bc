#!/usr/bin/env python3
"""Reference values for the EHT analyses (charges, bond indices, dipole,
frontier shares, ranking scores), recomputed independently with NumPy.

The EHT matrices come from scripts/reference/eht_reference.py (PySCF overlaps of the same
contracted Gaussians, each primitive its own shell, contracted here; the
Wolfsberg-Helmholz Hamiltonian), the orbitals from scipy.linalg.eigh(H, S).
From them, with the published formulas:
  P = sum_k n_k c_k c_k^T (2 per doubly occupied orbital, 1 for the singly
      occupied one of an odd count);
  Mulliken q_A = v_A - sum_{mu in A} (PS)_mumu;  Lowdin q_A = v_A - sum (S^1/2 P S^1/2)_mumu;
  Wiberg W_AB = sum (S^1/2 P S^1/2)_munu^2;  Mayer B_AB = sum (PS)_munu (PS)_numu;
  dipole = 4.80321 * sum q_A R_A (debye, R in angstrom);
  orbital share of atom A in orbital k = sum_{mu in A} c_muk (S c_k)_mu, normalised;
  ranking scores f+ + 0.25 max(q, 0), f- + 0.25 max(-q, 0), (f+ + f-)/2 + 0.1 |q|.
Geometries: RDKit ETKDG (seed 42) + MMFF, plus hand-built H2 and planar CH3.
Writes tests/data/eht_analysis_reference.json.

usage: .reference-env/bin/python scripts/reference/eht_analysis_reference.py   (needs pyscf, rdkit, numpy, scipy)
"""
import json
import pathlib
import sys

import numpy as np
import scipy.linalg

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import eht_reference as ref  # noqa: E402

# Fluorine is not among the elements of the EHT test script.
ref.PARAMS.setdefault(9, ("F", [(2, 0, -40.0, 2.425), (2, 1, -18.1, 2.425)]))
ref.VALENCE.setdefault(9, 7)

DEBYE = 4.80321
DEGENERATE = 1e-3  # eV: orbitals closer than this count as (nearly) degenerate; their split is basis noise

SMILES = [
    ("water", "O"), ("ammonia", "N"), ("methane", "C"), ("hydrogen_fluoride", "F"),
    ("hydrogen_sulfide", "S"), ("hydrogen_chloride", "Cl"), ("formaldehyde", "C=O"),
    ("methanol", "CO"), ("ethylene", "C=C"), ("acetonitrile", "CC#N"), ("formamide", "NC=O"),
    ("acetic_acid", "CC(=O)O"), ("fluoromethane", "CF"), ("chloromethane", "CCl"),
    ("bromomethane", "CBr"), ("dimethyl_sulfide", "CSC"), ("pyridine", "c1ccncc1"),
    ("furan", "c1ccoc1"), ("thiophene", "c1ccsc1"), ("benzene", "c1ccccc1"),
    ("bromobenzene", "Brc1ccccc1"), ("trifluoroethanol", "OCC(F)(F)F"),
    ("chloroacetamide", "NC(=O)CCl"),
]


def rdkit_geometry(smiles):
    from rdkit import Chem
    from rdkit.Chem import AllChem
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    params = AllChem.ETKDGv3()
    params.randomSeed = 42
    assert AllChem.EmbedMolecule(mol, params) == 0, smiles
    AllChem.MMFFOptimizeMolecule(mol)
    pos = mol.GetConformer().GetPositions()
    return [a.GetAtomicNum() for a in mol.GetAtoms()], [[float(v) for v in p] for p in pos]


def hand_built():
    h = 1.079
    return [
        ("hydrogen", [1, 1], [[0.0, 0.0, 0.0], [0.0, 0.0, 0.74]]),
        ("methyl_radical", [6, 1, 1, 1],
         [[0.0, 0.0, 0.0], [h, 0.0, 0.0], [-h / 2, h * np.sqrt(3) / 2, 0.0], [-h / 2, -h * np.sqrt(3) / 2, 0.0]]),
    ]


def eht_matrices(elements, positions):
    """S and H of the EHT basis, and each function's atom."""
    r = ref.molecule_reference("x", elements, positions)
    n = int(round(np.sqrt(len(r["overlap"]))))
    s = np.array(r["overlap"]).reshape(n, n)
    atoms, vsip = [], []
    for a, z in enumerate(elements):
        for _, l, e, _ in ref.PARAMS[z][1]:
            atoms += [a] * (2 * l + 1)
            vsip += [e] * (2 * l + 1)
    vsip = np.array(vsip)
    h = 0.875 * s * (vsip[:, None] + vsip[None, :])
    np.fill_diagonal(h, vsip)
    return s, h, np.array(atoms)


def analyse(name, elements, positions):
    s, h, fatoms = eht_matrices(elements, positions)
    eps, c = scipy.linalg.eigh(h, s)
    n_at = len(elements)
    n_el = sum(ref.VALENCE[z] for z in elements)
    occ = np.zeros(len(eps))
    occ[: n_el // 2] = 2.0
    if n_el % 2:
        occ[n_el // 2] = 1.0
    p = (c * occ) @ c.T
    ps = p @ s
    w, u = np.linalg.eigh(s)
    s_half = (u * np.sqrt(np.where(w > 1e-10, w, 0.0))) @ u.T
    lo = s_half @ p @ s_half
    v = np.array([ref.VALENCE[z] for z in elements], float)

    def per_atom(diag):
        return np.array([diag[fatoms == a].sum() for a in range(n_at)])

    q_m = v - per_atom(np.diag(ps))
    q_l = v - per_atom(np.diag(lo))
    pairs, wib, may = [], [], []
    for i in range(n_at):
        for j in range(i + 1, n_at):
            mi, mj = fatoms == i, fatoms == j
            pairs.append([i, j])
            wib.append(float((lo[np.ix_(mi, mj)] ** 2).sum()))
            may.append(float((ps[np.ix_(mi, mj)] * ps[np.ix_(mj, mi)].T).sum()))
    pos = np.array(positions)
    dip = DEBYE * (q_m[:, None] * pos).sum(0)

    n_occ = (n_el + 1) // 2
    homo, lumo = n_occ - 1, min(n_occ, len(eps) - 1)

    def shares(k):
        t = c[:, k] * (s @ c[:, k])
        q = per_atom(t)
        return q / q.sum()

    def degenerate(k):
        return bool(any(abs(eps[k] - eps[j]) < DEGENERATE for j in (k - 1, k + 1) if 0 <= j < len(eps)))

    f_minus, f_plus = shares(homo), shares(lumo)
    return {
        "name": name,
        "elements": elements,
        "coords": [x for p_ in positions for x in p_],
        "energies": eps.tolist(),
        "n_electrons": n_el,
        "mulliken": q_m.tolist(),
        "lowdin": q_l.tolist(),
        "pairs": pairs,
        "wiberg": wib,
        "mayer": may,
        "dipole": dip.tolist(),
        "homo_degenerate": degenerate(homo),
        "lumo_degenerate": degenerate(lumo),
        "homo_shares": f_minus.tolist(),
        "lumo_shares": f_plus.tolist(),
        "nucleophilic": (f_plus + 0.25 * np.maximum(q_m, 0)).tolist(),
        "electrophilic": (f_minus + 0.25 * np.maximum(-q_m, 0)).tolist(),
        "radical": (0.5 * (f_plus + f_minus) + 0.1 * np.abs(q_m)).tolist(),
    }


def main():
    mols = hand_built() + [(name,) + tuple(rdkit_geometry(smi)) for name, smi in SMILES]
    out = {"generator": "scripts/reference/eht_analysis_reference.py", "molecules": [analyse(*m) for m in mols]}
    path = pathlib.Path(__file__).resolve().parents[2] / "tests/data/eht_analysis_reference.json"
    path.write_text(json.dumps(out, indent=1) + "\n")


if __name__ == "__main__":
    main()
