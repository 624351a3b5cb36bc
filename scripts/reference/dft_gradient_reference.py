#!/usr/bin/env python3
"""Reference Kohn-Sham gradients on the library's own grid (tests/data/dft_gradient_reference.json).

PySCF RKS ("slater,vwn5" and "pbe,pbe") in the library's basis, positions in bohr
by 1.8897259886, converged on the library's level-1 grid as dft_reference.py
builds it (Becke radial map on 75 Gauss-Chebyshev nodes, Lebedev 26,
size-adjusted Becke cells). The gradient is PySCF's analytic one with its grid
response (grid_response=True) on a Grids object that hands PySCF the same
unpartitioned atomic grids, Becke's original cell function and the library's
size-adjustment radii (PySCF's becke_atomic_radii_adjust: a = (r_j/r_i -
r_i/r_j)/4, which is Becke's u/(u^2 - 1)), so that PySCF differentiates the
partition itself. Gradients in hartree/bohr, x y z per atom; coordinates in
angstrom.

    .reference-env/bin/python scripts/reference/dft_gradient_reference.py > tests/data/dft_gradient_reference.json
"""
import json
import math
import pathlib
import sys

import numpy as np
from pyscf import dft, lib
from pyscf.dft import gen_grid, radi

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import dft_reference as dr  # noqa: E402

lib.num_threads(1)

# Off-equilibrium geometries (angstrom), symbols as rhf_reference.make_mol takes them.
MOLECULES = {
    "water_bent": (["O", "H", "H"], [[0.0, 0.0, 0.12], [0.05, 0.80, -0.47], [-0.02, -0.74, -0.50]]),
    "hydrogen_chloride": (["Cl", "H"], [[0.0, 0.0, 0.0], [0.0, 0.1, 1.35]]),
    "ammonia": (["N", "H", "H", "H"], [[0.0, 0.0, 0.1], [0.95, 0.0, -0.25], [-0.45, 0.85, -0.3], [-0.5, -0.8, -0.2]]),
    "hydrogen_sulfide": (["S", "H", "H"], [[0.05, 0.0, 0.103], [0.0, 0.9616, -0.8239], [0.0, -0.99, -0.80]]),
    "formaldehyde": (["C", "O", "H", "H"], [[0.0, 0.0, 0.0], [0.0, 0.05, 1.25], [0.95, 0.0, -0.55], [-0.9, 0.1, -0.6]]),
}


def atomic_grid(z):
    ang, wang = dr.lebedev26()
    nr = 75
    rm = dr.RADIAL_R.get(z, 1.5) * dr.BOHR
    th = (np.arange(nr) + 0.5) * math.pi / nr
    x = np.cos(th)
    den = 1 - x + 1e-15
    r = np.maximum(rm * (1 + x) / den, 1e-10)
    wr = 2 * rm * (math.pi / nr) * np.sin(th) / den ** 2 * r ** 2
    return (r[:, None, None] * ang[None, :, :]).reshape(-1, 3), (wr[:, None] * wang[None, :]).reshape(-1)


class LibraryGrids(gen_grid.Grids):
    def gen_atomic_grids(self, mol, atom_grid=None, radi_method=None, level=None, prune=None, **kwargs):
        return {mol.atom_symbol(i): atomic_grid(int(mol.atom_charge(i))) for i in range(mol.natm)}


def library_grids(mol):
    grids = LibraryGrids(mol)
    grids.becke_scheme = gen_grid.original_becke
    grids.radii_adjust = radi.becke_atomic_radii_adjust
    radii = np.full(120, 1.5 * dr.BOHR)
    for z, r in dr.SIZE_R.items():
        radii[z] = r * dr.BOHR
    grids.atomic_radii = radii
    grids.prune = None
    return grids


def run(symbols, xyz, xc):
    mol = dr.rr.make_mol(symbols, xyz)
    z = [dr.rr.Z[s] for s in symbols]
    grid = dr.level1_grid(z, np.array(xyz, float) * dr.BOHR)
    mf = dft.RKS(mol)
    mf.xc = xc
    mf.grids.coords, mf.grids.weights = grid
    mf.grids.non0tab = None
    mf.conv_tol = 1e-12
    mf.max_cycle = 200
    mf.kernel(mf.get_init_guess(key="atom"))
    so = mf.newton()
    so.conv_tol = 1e-11
    so.kernel(mf.make_rdm1())
    assert so.converged
    g = so.nuc_grad_method()
    g.grid_response = True
    g.grids = library_grids(mol)
    grad = g.kernel()
    return {"energy_hartree": float(so.e_tot), "gradient": np.asarray(grad).ravel().tolist()}


def main():
    out = {"units": "hartree/bohr; coords in angstrom", "molecules": {}}
    for name, (symbols, xyz) in MOLECULES.items():
        entry = {"elements": [dr.rr.Z[s] for s in symbols], "coords": [float(v) for p in xyz for v in p]}
        for key, xc in (("svwn", "slater,vwn5"), ("pbe", "pbe,pbe")):
            entry[key] = run(symbols, xyz, xc)
        out["molecules"][name] = entry
    json.dump(out, sys.stdout, indent=1)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
