#!/usr/bin/env python3
"""Reference UV-Vis spectra from EHT orbitals, recomputed independently with NumPy.

EHT matrices as in scripts/reference/eht_analysis_reference.py (PySCF overlaps, the
Wolfsberg-Helmholz H), eigenpairs from scipy.linalg.eigh(H, S). Then:
  EHT spectrum: every pair i <= HOMO < LUMO <= a with dE = e_a - e_i > 1e-6;
    s = sum over shells (one s, three p or five d functions of one atom) of
    |sum_{mu in shell} C_mu,i C_mu,a|, f = s^2 (kept when > 1e-12); the first 24
    such pairs are the peaks (stable sort by f, descending); Gaussian lines
    f / (sigma sqrt(2 pi)) exp(-(E - dE)^2 / (2 sigma^2)).
  sTDA: i < n_el // 2 <= a with 0.01 < dE <= e_max + 2 sigma; Mulliken
    transition charges q_b = (C_bi (SC)_ba + C_ba (SC)_bi) / 2 (|q_b| >= 1e-12),
    mu = sum q_b R_b (bohr), f = 2/3 (dE / 27.2114) |mu|^2 (kept when >= 1e-8),
    transition dipole 4.80321 |mu|; absorptivity sum of 28700 f times a
    unit-area Gaussian or Lorentzian of width sigma; the 50 largest f reported.
Molecules: RDKit ETKDG (seed 42) + MMFF geometries without (near-)degenerate
orbitals. Writes tests/data/uvvis_reference.json.

usage: .reference-env/bin/python scripts/reference/uvvis_reference.py   (needs pyscf, rdkit, numpy, scipy)
(1.5 min on an 8-core machine at load average 40-100, beside three other scripts)
"""
import json
import pathlib
import sys

import numpy as np
import scipy.linalg

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import eht_analysis_reference as ana  # noqa: E402
from eht_reference import BOHR, PARAMS, VALENCE  # noqa: E402

MOLECULES = [
    ("water", "O"), ("formaldehyde", "C=O"), ("pyridine", "c1ccncc1"), ("thiophene", "c1ccsc1"),
    ("chlorotoluene", "Clc1ccccc1C"), ("testosterone", "CC12CCC3C(C1CCC2O)CCC4=CC(=O)CCC34C"),
]


def grid(n_points, e_min, e_max):
    n = max(n_points, 2)
    step = max(e_max - e_min, 1e-6) / (n - 1)
    return e_min + np.arange(n) * step


def gaussian(e, centre, width):
    return np.exp(-0.5 * (e - centre) ** 2 / width**2) / (width * np.sqrt(2 * np.pi))


def lorentzian(e, centre, width):
    return width / (np.pi * ((e - centre) ** 2 + width**2))


def shells_and_centres(elements, positions):
    shells, centres = [], []
    for a, z in enumerate(elements):
        for _, l, _, _ in PARAMS[z][1]:
            shells.append(list(range(len(centres), len(centres) + 2 * l + 1)))
            centres += [np.array(positions[a]) * BOHR] * (2 * l + 1)
    return shells, np.array(centres)


def eht_spectrum(eps, c, homo, lumo, shells, sigma=0.25, e_min=0.5, e_max=8.0, n_points=600):
    e = grid(n_points, e_min, e_max)
    spec, peaks = np.zeros_like(e), []
    for i in range(homo + 1):
        for a in range(lumo, len(eps)):
            de = eps[a] - eps[i]
            if de <= 1e-6:
                continue
            s = sum(abs(np.dot(c[sh, i], c[sh, a])) for sh in shells)
            f = s * s
            if f <= 1e-12:
                continue
            if len(peaks) < 24:
                peaks.append([de, 1239.841984 / de, f, i, a])
            spec += f * gaussian(e, de, max(sigma, 1e-6))
    peaks.sort(key=lambda p: -p[2])
    return {"energies": e.tolist(), "intensities": spec.tolist(), "peaks": peaks}


def stda(eps, c, s, centres, n_el, sigma=0.3, e_min=1.0, e_max=8.0, n_points=500, shape="Gaussian"):
    e = grid(n_points, e_min, e_max)
    n_occ = n_el // 2
    sc = s @ c
    absorb, exc = np.zeros_like(e), []
    line = gaussian if shape == "Gaussian" else lorentzian
    for i in range(n_occ):
        for a in range(n_occ, len(eps)):
            de = eps[a] - eps[i]
            if not (0.01 < de <= e_max + 2 * sigma):
                continue
            q = 0.5 * (c[:, i] * sc[:, a] + c[:, a] * sc[:, i])
            q[np.abs(q) < 1e-12] = 0.0
            mu = np.linalg.norm(q @ centres)
            f = 2.0 / 3.0 * (de / 27.2114) * mu * mu
            if f < 1e-8:
                continue
            exc.append([de, 1239.841984 / de, f, i, a, 4.80321 * mu])
            absorb += 28700.0 * f * line(e, de, max(sigma, 1e-6))
    exc.sort(key=lambda x: -x[2])
    wl = np.where(e > 0.01, 1239.841984 / np.where(e > 0.01, e, 1.0), 0.0)
    return {"energies": e.tolist(), "wavelengths": wl.tolist(), "absorptivity": absorb.tolist(),
            "excitations": exc[:50], "n_excitations": len(exc)}


def reference(name, smiles):
    elements, positions = ana.rdkit_geometry(smiles)
    s, h, _ = ana.eht_matrices(elements, positions)
    eps, c = scipy.linalg.eigh(h, s)
    gaps = np.diff(eps)
    assert gaps.min() > 1e-3, (name, gaps.min())  # per-pair values are basis-independent
    n_el = sum(VALENCE[z] for z in elements)
    n_occ = (n_el + 1) // 2
    homo, lumo = n_occ - 1, min(n_occ, len(eps) - 1)
    shells, centres = shells_and_centres(elements, positions)
    return {
        "name": name,
        "elements": elements,
        "coords": [x for p in positions for x in p],
        "uvvis": eht_spectrum(eps, c, homo, lumo, shells),
        "stda": stda(eps, c, s, centres, n_el),
        "stda_lorentzian_wide": stda(eps, c, s, centres, n_el, sigma=0.5, e_min=0.0, e_max=40.0, n_points=800,
                                     shape="Lorentzian"),
    }


def main():
    out = {"generator": "scripts/reference/uvvis_reference.py", "molecules": [reference(*m) for m in MOLECULES]}
    path = pathlib.Path(__file__).resolve().parents[2] / "tests/data/uvvis_reference.json"
    path.write_text(json.dumps(out) + "\n")


if __name__ == "__main__":
    main()
