#!/usr/bin/env python3
"""Kohn-Sham DFT and the GIAO route from Python.

1. One thread: dft_calculate (SVWN, PBE) on water, benzene and paracetamol
   (geometries of tests/data/rhf_sto3g_reference.json) beside PySCF RKS in the
   same minimal basis on a grid of the same size (atom_grid (75, 26), no
   pruning). Both sides run a whole single point from scratch: PySCF gets a
   new Mole and RKS object per run, as dft_calculate builds everything per
   call. PySCF's second kernel() on the same object (cached two-electron
   integrals and grid, restart from its converged orbitals, one to four
   cycles) is printed as well, for reference only.
2. Eight threads against one: dft_calculate and giao_nmr on benzene and
   paracetamol, each thread count in its own process (the pool size is read
   from TESSANOR_NUM_THREADS when the pool starts).

Times are the best of `REPEAT` wall-clock runs, with the process CPU time of
that run; the load average is printed with every table. The C++ benchmark
dft_bench prints the shares of the parts (two-electron list, Coulomb matrix,
V_xc, eigen-solve)."""

import json
import os
import pathlib
import subprocess
import sys
import time

# One BLAS/OpenMP thread for PySCF (set before NumPy loads).
os.environ.setdefault("OMP_NUM_THREADS", "1")
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

ROOT = pathlib.Path(__file__).resolve().parents[1]
DATA_PATH = ROOT / "tests" / "data" / "rhf_sto3g_reference.json"
HARTREE_EV = 27.211386245988
REPEAT = 3


def load():
    return "load average %.2f %.2f %.2f" % os.getloadavg()


def molecule(name):
    m = json.loads(DATA_PATH.read_text())["molecules"][name]
    return m["elements"], m["positions_angstrom"]


def timed(fn, repeat=REPEAT):
    """(wall s, cpu s) of the fastest of `repeat` runs, and its result."""
    best = None
    for _ in range(repeat):
        c0, t0 = time.process_time(), time.perf_counter()
        out = fn()
        t, c = time.perf_counter() - t0, time.process_time() - c0
        if best is None or t < best[0]:
            best = (t, c, out)
    return best


def worker(threads):
    """Runs in a child process with TESSANOR_NUM_THREADS set: prints JSON."""
    import tessanor
    from tessanor import alpha

    out = {}
    for name in sys.argv[3].split(","):
        el, xyz = molecule(name)
        flat = [c for p in xyz for c in p]
        for xc in ("svwn", "pbe"):
            t, c, r = timed(lambda: alpha.dft_calculate(el, flat, xc))
            out[f"dft {xc} {name}"] = (t, c, r.energy / HARTREE_EV, r.scf_iterations)
        t, c, r = timed(lambda: tessanor.giao_nmr(el, flat))
        out[f"giao_nmr {name}"] = (t, c, r.total_energy_hartree, r.scf_iterations)
    print(json.dumps(out))


def run_worker(threads, names):
    env = dict(os.environ, TESSANOR_NUM_THREADS=str(threads), OMP_NUM_THREADS="1", OPENBLAS_NUM_THREADS="1")
    text = subprocess.run([sys.executable, __file__, "--worker", str(threads), ",".join(names)], env=env,
                          check=True, capture_output=True, text=True).stdout
    return json.loads(text.strip().splitlines()[-1])


def pyscf_rks(elements, xyz, xc):
    sys.path.insert(0, str(ROOT / "scripts" / "reference"))
    import rhf_reference as rr
    from pyscf import dft

    mol = rr.make_mol([rr.SYMBOL[z] for z in elements], xyz)
    mf = dft.RKS(mol)
    mf.xc = xc
    mf.grids.atom_grid = (75, 26)
    mf.grids.prune = None
    mf.verbose = 0
    return mf


def pyscf_table(ours):
    try:
        from pyscf import lib
    except ImportError:
        print("PySCF not importable: no comparison")
        return
    lib.num_threads(1)
    print(f"\none thread, whole single points ({load()})")
    print(f"{'molecule':12s} {'xc':5s} {'ours_s':>7s} {'cpu_s':>6s} {'pyscf_s':>7s} {'cpu_s':>6s} {'ratio':>6s}"
          f" {'pyscf_warm_s':>12s} {'ratio_warm':>10s} {'dE_hartree':>11s}")
    for name in ("water", "benzene", "paracetamol"):
        el, xyz = molecule(name)
        for ours_xc, theirs in (("svwn", "slater,vwn5"), ("pbe", "pbe,pbe")):
            t, c, e, _ = ours[f"dft {ours_xc} {name}"]

            def fresh():
                mf = pyscf_rks(el, xyz, theirs)
                mf.kernel()
                return mf

            tp, cp, mf = timed(fresh)
            tw, _, _ = timed(mf.kernel)
            print(f"{name:12s} {ours_xc:5s} {t:7.3f} {c:6.3f} {tp:7.3f} {cp:6.3f} {t / tp:6.2f}"
                  f" {tw:12.3f} {t / tw:10.2f} {e - mf.e_tot:11.2e}")


def main():
    names = ["water", "benzene", "paracetamol"]
    print(load())
    one = run_worker(1, names)
    pyscf_table(one)
    print(f"\nload before the eight-thread runs: {load()}")
    eight = run_worker(8, ["benzene", "paracetamol"])
    print(f"eight threads against one ({load()})")
    print(f"{'call':28s} {'t1_s':>7s} {'t8_s':>7s} {'speed-up':>8s} {'cpu8/wall8':>10s} {'same_energy':>11s} {'iters':>5s}")
    for key, (t8, c8, e8, it8) in eight.items():
        t1, _, e1, _ = one[key]
        print(f"{key:28s} {t1:7.3f} {t8:7.3f} {t1 / t8:8.2f} {c8 / t8:10.2f} {str(e1 == e8):>11s} {it8:5d}")
    print(load())


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--worker":
        worker(int(sys.argv[2]))
    else:
        main()
