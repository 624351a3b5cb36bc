#!/usr/bin/env python3
"""Reference data for the Kohn-Sham code. Writes tests/data/dft_reference.json:
- functional values from libxc through pyscf.dft.libxc.eval_xc at densities
  1e-6 ... 1e3 and reduced gradients s = |grad rho| / (2 kF rho) 1e-4 ... 10:
  "slater,vwn5" (e, vrho), GGA_X_PBE at sigma scaled by
  0.21951 / 0.2195149727645171 (the library's rounded mu), GGA_C_PBE, and
  LDA_C_PW (the sigma = 0 limit of the PBE correlation);
- PySCF RKS ("slater,vwn5" and "pbe,pbe") in the library's basis table (from
  rhf_reference.py), positions in bohr by 1.8897259886, on the library's own
  level-1 grid re-implemented here in NumPy (Becke radial map on 75
  Gauss-Chebyshev nodes, Lebedev 26, size-adjusted Becke weights):
  total energy (the lowest converged state, and every distinct converged
  state), HOMO (eV, where the occupied orbitals are the lowest),
  Mulliken charges, nuclear repulsion and the occupied orbital energies
  (hartree), from superposed atomic densities polished by second-order SCF.
Run: .reference-env/bin/python scripts/reference/dft_reference.py  (needs pyscf, numpy)
(6.7 min on an 8-core machine at load average 40-100, beside three other scripts)
"""
import json
import math
import pathlib
import sys

import numpy as np
from pyscf import dft, lib
from pyscf.dft import libxc

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import rhf_reference as rr  # noqa: E402

BOHR = 1.8897259886
HARTREE_EV = 27.211386245988
RADIAL_R = {1: 0.25, 2: 0.31, 3: 1.45, 4: 1.05, 5: 0.85, 6: 0.70, 7: 0.65, 8: 0.60, 9: 0.50, 10: 0.38,
            11: 1.80, 12: 1.50, 13: 1.25, 14: 1.10, 15: 1.00, 16: 1.00, 17: 1.00, 18: 0.71}
SIZE_R = {1: 0.25, 2: 0.31, 6: 0.70, 7: 0.65, 8: 0.60, 9: 0.50, 14: 1.10, 15: 1.00, 16: 1.00, 17: 1.00}


def lebedev26():
    a, b = 1 / math.sqrt(3), 1 / math.sqrt(2)
    pts = [(1, 0, 0), (0, 1, 0), (0, 0, 1), (-1, 0, 0), (0, -1, 0), (0, 0, -1)]
    w = [4 * math.pi / 21] * 6
    for sx in (1, -1):
        for sy in (1, -1):
            for sz in (1, -1):
                pts.append((sx * a, sy * a, sz * a))
                w.append(4 * math.pi * 27 / 840)
    for p in [(b, b, 0), (b, -b, 0), (-b, b, 0), (-b, -b, 0), (b, 0, b), (b, 0, -b), (-b, 0, b), (-b, 0, -b),
              (0, b, b), (0, b, -b), (0, -b, b), (0, -b, -b)]:
        pts.append(p)
        w.append(4 * math.pi * 4 / 105)
    return np.array(pts, float), np.array(w)


def becke(points, z, pos):
    n = len(z)
    if n == 1:
        return np.ones((len(points), 1))
    d = np.linalg.norm(points[:, None, :] - pos[None, :, :], axis=2)
    cell = np.ones((len(points), n))
    for b in range(n):
        for c in range(b + 1, n):
            rbc = np.linalg.norm(pos[b] - pos[c])
            if rbc < 1e-12:
                continue
            mu = (d[:, b] - d[:, c]) / rbc
            chi = SIZE_R.get(z[b], 1.5) / SIZE_R.get(z[c], 1.5)
            u = (chi - 1) / (chi + 1)
            a = np.clip(u / (u * u - 1), -0.5, 0.5)
            nu = np.clip(mu + a * (1 - mu * mu), -1, 1)
            f = nu
            for _ in range(3):
                f = 1.5 * f - 0.5 * f ** 3
            s = 0.5 * (1 - f)
            cell[:, b] *= s
            cell[:, c] *= 1 - s
    return cell / cell.sum(axis=1, keepdims=True)


def level1_grid(z, pos):
    ang, wang = lebedev26()
    coords, weights = [], []
    nr = 75
    for a, za in enumerate(z):
        rm = RADIAL_R.get(za, 1.5) * BOHR
        th = (np.arange(nr) + 0.5) * math.pi / nr
        x = np.cos(th)
        den = 1 - x + 1e-15
        r = np.maximum(rm * (1 + x) / den, 1e-10)
        wr = 2 * rm * (math.pi / nr) * np.sin(th) / den ** 2 * r ** 2
        p = (pos[a][None, None, :] + r[:, None, None] * ang[None, :, :]).reshape(-1, 3)
        w = (wr[:, None] * wang[None, :]).reshape(-1)
        w = w * becke(p, z, pos)[:, a]
        keep = np.abs(w) > 1e-30
        coords.append(p[keep])
        weights.append(w[keep])
    return np.concatenate(coords), np.concatenate(weights)


# Which of closed-shell O2's states an SCF reaches is decided by round-off,
# and the order of a threaded sum changes it: one thread makes the list of
# stationary states the same on every run.
lib.num_threads(1)


def run_rks(symbols, xyz, xc, charge=0):
    mol = rr.make_mol(symbols, xyz, charge)
    z = [rr.Z[s] for s in symbols]
    pos = np.array(xyz, float) * BOHR
    grid = level1_grid(z, pos)
    # Second-order SCF from superposed atomic densities, directly and after
    # plain or level-shifted DIIS; the lowest converged state is kept. Plain
    # DIIS alone can step between the equivalent densities of a degenerate
    # frontier level (closed-shell O2) or settle on a higher solution.
    best = None
    stationary = []
    for shift, diis_first in ((0.0, False), (0.0, True), (0.5, True)):
        mf = dft.RKS(mol)
        mf.xc = xc
        mf.grids.coords, mf.grids.weights = grid
        mf.grids.non0tab = None
        mf.conv_tol = 1e-12
        mf.max_cycle = 200
        mf.level_shift = shift
        dm = mf.get_init_guess(key="atom")
        if diis_first:
            mf.kernel(dm)
            dm = mf.make_rdm1()
        plain = dft.RKS(mol)
        plain.xc = xc
        plain.grids.coords, plain.grids.weights = grid
        plain.grids.non0tab = None
        so = plain.newton()
        so.conv_tol = 1e-10
        # A Mulliken charge is fixed only to first order in the orbital
        # gradient left at the stop; PySCF's default here, sqrt(conv_tol) =
        # 1e-5, left O2's charges, zero by symmetry, at 1e-7 to 1e-6 e
        # depending on the BLAS kernel. 1e-7 fixes every charge within 5e-6 e
        # (scripts/tools/reference_check.py derives the bound).
        so.conv_tol_grad = 1e-7
        so.max_cycle = 100
        so.kernel(dm)
        if so.converged:
            stationary.append(float(so.e_tot))
        if so.converged and (best is None or so.e_tot < best.e_tot):
            best = so
    mf = best
    assert mf is not None
    nocc = mol.nelectron // 2
    _, chg = mf.mulliken_pop(verbose=0)
    out = {"energy_hartree": float(mf.e_tot), "mulliken_charges": [float(c) for c in chg],
           "nuclear_repulsion": float(mol.energy_nuc()),
           "occupied_orbital_energies": [float(e) for e in mf.mo_energy[:nocc]],
           "n_points": int(len(mf.grids.weights)),
           # Every distinct converged state: on the cubic 26-point grid the
           # degenerate pi* level of closed-shell O2 has two inequivalent
           # orientations, and round-off decides which one an SCF reaches.
           "stationary_energies": sorted({round(e, 9) for e in stationary})}
    # A HOMO only where the occupied orbitals are the lowest ones (closed-shell
    # O2 is not such a state).
    if nocc == len(mf.mo_energy) or mf.mo_energy[nocc - 1] < mf.mo_energy[nocc]:
        out["homo_ev"] = float(mf.mo_energy[nocc - 1] * HARTREE_EV)
    return out


def functional_table():
    rhos = np.logspace(-6, 3, 10)
    ss = np.logspace(-4, 1, 6)
    rho, s = [a.ravel() for a in np.meshgrid(rhos, ss, indexing="ij")]
    kf = (3 * math.pi ** 2 * rho) ** (1 / 3)
    sigma = (2 * kf * rho * s) ** 2
    out = {"rho": rho.tolist(), "sigma": sigma.tolist()}

    def gga(name, sig):
        r4 = np.zeros((4, len(rho)))
        r4[0] = rho
        r4[1] = np.sqrt(sig)
        e, v = libxc.eval_xc(name, r4, spin=0, deriv=1)[:2]
        return e, v[0], v[1]

    e, v = libxc.eval_xc("slater,vwn5", rho, spin=0, deriv=1)[:2]
    out["svwn_e"], out["svwn_vrho"] = e.tolist(), v[0].tolist()
    e, v = libxc.eval_xc("LDA_C_PW", rho, spin=0, deriv=1)[:2]
    out["pw92_e"] = e.tolist()
    scale = 0.21951 / 0.2195149727645171
    e, vr, vs = gga("GGA_X_PBE", sigma * scale)
    out["pbe_x_e"], out["pbe_x_vrho"], out["pbe_x_vsigma"] = e.tolist(), vr.tolist(), (vs * scale).tolist()
    e, vr, vs = gga("GGA_C_PBE", sigma)
    out["pbe_c_e"], out["pbe_c_vrho"], out["pbe_c_vsigma"] = e.tolist(), vr.tolist(), vs.tolist()
    return out


def molecules():
    d = rr.by_hand()
    keep = ["h2", "water", "methane", "ammonia", "hydrogen_fluoride", "hydrogen_sulfide", "nitrogen", "diazene",
            "sulfur_dioxide"]
    out = {k: d[k][:2] for k in keep}
    out["chloromethane"] = (["C", "Cl", "H", "H", "H"],
                            [[0, 0, -1.1280], [0, 0, 0.6490], [0, 1.0277, -1.4846], [0.8900, -0.5139, -1.4846],
                             [-0.8900, -0.5139, -1.4846]])
    # Closed-shell singlet O2: the core-Hamiltonian guess lands far above it.
    out["oxygen"] = (["O", "O"], [[0, 0, 0], [0, 0, 1.2075]])
    out["carbon_dioxide"] = (["C", "O", "O"], [[0, 0, 0], [0, 0, 1.1600], [0, 0, -1.1600]])
    out["benzene"] = tuple(rr.rdkit_geometry("c1ccccc1"))
    return out


def main():
    root = pathlib.Path(__file__).resolve().parents[2]
    data = {"bohr_per_angstrom": BOHR, "functionals": functional_table(), "molecules": {}}
    for name, (symbols, xyz) in molecules().items():
        entry = {"elements": [rr.Z[s] for s in symbols], "positions_angstrom": xyz}
        for key, xc in (("svwn", "slater,vwn5"), ("pbe", "pbe,pbe")):
            entry[key] = run_rks(symbols, xyz, xc)
        print(name, entry["svwn"]["energy_hartree"], entry["pbe"]["energy_hartree"])
        data["molecules"][name] = entry
    (root / "tests" / "data" / "dft_reference.json").write_text(json.dumps(data, indent=1) + "\n")


if __name__ == "__main__":
    main()
