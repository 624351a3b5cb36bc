#!/usr/bin/env python3
"""Kohn-Sham DFT from Python at one thread: dft_calculate (SVWN, PBE) on water,
benzene and paracetamol (geometries of tests/data/rhf_sto3g_reference.json)
beside PySCF RKS in the same minimal basis on a grid of the same size
(atom_grid (75, 26), no pruning), ratio printed. The C++ benchmark dft_bench
prints the shares of the two-electron table, Coulomb matrix and V_xc."""

import json
import os
import pathlib
import sys

os.environ.setdefault("OMP_NUM_THREADS", "1")
os.environ["TESSANOR_NUM_THREADS"] = "1"

from tessanor import alpha
from _timing import best_of as best

ROOT = pathlib.Path(__file__).resolve().parents[1]
DATA = json.loads((ROOT / "tests" / "data" / "rhf_sto3g_reference.json").read_text())
BOHR = 1.8897259886


def pyscf_rks(elements, xyz, xc):
    try:
        from pyscf import dft, lib
    except ImportError:
        return None
    sys.path.insert(0, str(ROOT / "scripts"))
    import rhf_reference as rr
    lib.num_threads(1)
    symbols = [rr.SYMBOL[z] for z in elements]
    mol = rr.make_mol(symbols, xyz)
    mf = dft.RKS(mol)
    mf.xc = xc
    mf.grids.atom_grid = (75, 26)
    mf.grids.prune = None
    mf.verbose = 0
    return mf


def main():
    print(f"{'molecule':12s} {'xc':5s} {'ours_s':>8s} {'pyscf_s':>8s} {'ratio':>6s} {'dE_hartree':>11s}")
    for name in ("water", "benzene", "paracetamol"):
        m = DATA["molecules"][name]
        flat = [c for p in m["positions_angstrom"] for c in p]
        for ours, theirs in (("svwn", "slater,vwn5"), ("pbe", "pbe,pbe")):
            r = alpha.dft_calculate(m["elements"], flat, ours)
            t = best(lambda: alpha.dft_calculate(m["elements"], flat, ours), 2)
            mf = pyscf_rks(m["elements"], m["positions_angstrom"], theirs)
            if mf is None:
                print(f"{name:12s} {ours:5s} {t:8.3f}   (PySCF not importable)")
                continue
            tp = best(lambda: mf.kernel(), 2)
            de = r.energy / 27.211386245988 - mf.e_tot
            print(f"{name:12s} {ours:5s} {t:8.3f} {tp:8.3f} {t / tp:6.2f} {de:11.2e}")


if __name__ == "__main__":
    main()
