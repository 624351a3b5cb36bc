#!/usr/bin/env python3
"""Reference Born radii and generalized-Born energies for the solvation tests.

  - `pairs`: the pairwise descreening integral (1/4π)∫ r⁻⁴ dV over the part of
    the partner's scaled sphere (radius s·ρ at distance d) that lies outside
    the atom's own sphere ρ, by numerical quadrature (scipy.integrate.quad)
    of the spherical-shell form ∫ r⁻² · frac(r) dr, frac(r) the share of the
    shell of radius r inside the partner sphere. Two-atom systems over a
    table of distances (coincident, enclosed, overlapping, apart).
  - `molecules`: for the molecules of tests/data/sasa_reference.json, RDKit
    Gasteiger charges, Born radii from an independent NumPy implementation of
    the Hawkins–Cramer–Truhlar closed form, and the electrostatic energy
    τ·Σ_i Σ_j q_i q_j / f_GB over all ordered pairs (Still's f_GB) with
    τ = −166.025·(1 − 1/78.5).

Writes tests/data/gb_reference.json. Needs numpy, scipy and rdkit:
    .reference-env/bin/python scripts/reference/gb_reference.py
"""
import json
import pathlib

import numpy as np
from rdkit import Chem
from rdkit.Chem import AllChem
from scipy.integrate import quad

ROOT = pathlib.Path(__file__).resolve().parents[2]

# Z: (intrinsic Born radius ρ = 0.8 × Bondi-type radius, descreening scale s)
BONDI = {1: 1.2, 5: 1.92, 7: 1.55, 8: 1.52, 9: 1.47, 14: 2.1, 15: 1.8, 16: 1.8, 17: 1.75, 35: 1.85, 53: 1.98}
SCALE = {1: 0.85, 6: 0.72, 7: 0.79, 8: 0.85, 9: 0.88, 15: 0.86, 16: 0.96}


def rho(z):
    return 0.8 * BONDI.get(z, 1.7)


def scale(z):
    return SCALE.get(z, 0.8)


def quad_integral(rho_i, s, d):
    """(1/4π)∫ r⁻⁴ dV over {|x − d·ẑ| < s, |x| > ρ_i}."""

    def frac(r):
        if r + d <= s:
            return 1.0
        if r >= d + s or r <= d - s:
            return 0.0
        cos0 = (r * r + d * d - s * s) / (2.0 * r * d)
        return 0.5 * (1.0 - cos0)

    upper = d + s
    if rho_i >= upper:
        return 0.0
    breaks = sorted({b for b in (abs(d - s), s - d, d + s) if rho_i < b < upper})
    edges = [rho_i] + breaks + [upper]
    total = 0.0
    for a, b in zip(edges[:-1], edges[1:]):
        val, _ = quad(lambda r: frac(r) / (r * r), a, b, epsabs=1e-15, epsrel=1e-13, limit=200)
        total += val
    return total


def hct_integral(rho_i, s, d):
    """The closed form of the same integral (Hawkins, Cramer, Truhlar 1996)."""
    upper = d + s
    if rho_i >= upper:
        return 0.0
    if d < 1e-6:
        return max(0.0, 1.0 / rho_i - 1.0 / s)
    lower = max(rho_i, abs(d - s))
    val = 0.5 * (
        1.0 / lower
        - 1.0 / upper
        + 0.25 * (d - s * s / d) * (1.0 / upper**2 - 1.0 / lower**2)
        + np.log(lower / upper) / (2.0 * d)
    )
    if rho_i < s - d:
        val += 1.0 / rho_i - 1.0 / lower
    return val


def born_radii(elements, pos):
    n = len(elements)
    out = []
    for i in range(n):
        r_i = rho(elements[i])
        total = 0.0
        for j in range(n):
            if j == i:
                continue
            d = float(np.linalg.norm(pos[i] - pos[j]))
            total += hct_integral(r_i, scale(elements[j]) * rho(elements[j]), d)
        inv = 1.0 / r_i - total
        radius = 1.0 / inv if inv > 1e-10 else 50.0
        out.append(max(radius, r_i))
    return np.array(out)


def gb_energy(q, pos, radii, tau):
    diff = pos[:, None, :] - pos[None, :, :]
    d2 = (diff**2).sum(-1)
    rr = np.outer(radii, radii)
    f = np.sqrt(d2 + rr * np.exp(-d2 / (4.0 * rr)))
    return float(tau * (np.outer(q, q) / f).sum())


def pair_cases():
    cases = []
    distances = [0.0, 0.05, 0.2, 0.4, 0.6, 0.8, 1.0, 1.1, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0]
    for zi, zj in [(6, 1), (8, 1), (6, 6), (7, 8), (16, 6), (1, 16), (53, 1)]:
        for d in distances:
            si, sj = scale(zi) * rho(zi), scale(zj) * rho(zj)
            cases.append(
                {
                    "elements": [zi, zj],
                    "distance": d,
                    "integral_01": quad_integral(rho(zi), sj, d),
                    "integral_10": quad_integral(rho(zj), si, d),
                }
            )
    return cases


def main():
    sasa = json.loads((ROOT / "tests/data/sasa_reference.json").read_text())
    tau = -166.025 * (1.0 / 1.0 - 1.0 / 78.5)
    molecules = []
    for m in sasa["molecules"]:
        mol = Chem.AddHs(Chem.MolFromSmiles(m["smiles"]))
        assert [a.GetAtomicNum() for a in mol.GetAtoms()] == m["elements"]
        AllChem.ComputeGasteigerCharges(mol)
        q = np.array([a.GetDoubleProp("_GasteigerCharge") for a in mol.GetAtoms()])
        if not np.all(np.isfinite(q)):
            continue
        pos = np.array(m["coords"]).reshape(-1, 3)
        radii = born_radii(m["elements"], pos)
        molecules.append(
            {
                "smiles": m["smiles"],
                "elements": m["elements"],
                "coords": m["coords"],
                "charges": [float(v) for v in q],
                "born_radii": [float(v) for v in radii],
                "electrostatic_energy_kcal_mol": gb_energy(q, pos, radii, tau),
            }
        )
    out = {"solvent_dielectric": 78.5, "solute_dielectric": 1.0, "pairs": pair_cases(), "molecules": molecules}
    (ROOT / "tests/data/gb_reference.json").write_text(json.dumps(out, indent=1) + "\n")
    print(f"{len(out['pairs'])} pairs, {len(molecules)} molecules")


if __name__ == "__main__":
    main()
