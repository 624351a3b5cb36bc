#!/usr/bin/env python3
"""Restricted Hartree-Fock in STO-3G on water, benzene, paracetamol and
caffeine: runs the C++ scf_bench of the build (the packed two-electron list on
1, 2, 4, 8 threads, run_scf on one thread with the shares of the Fock build
and the eigen-solve) and PySCF on the same geometries and basis (its packed
's8' integrals on the same thread counts, RHF on one thread), and prints
PySCF time / our time."""
import os
import pathlib
import subprocess
import sys
import time

here = pathlib.Path(__file__).resolve().parent
build = pathlib.Path(os.environ.get("BUILD", here.parent / "build")).resolve()
exe = build / "scf_bench"
if not exe.exists():
    print("scf_bench not built (configure with -DTESSANOR_BUILD_BENCH=ON)")
    sys.exit(0)
lines = subprocess.run([str(exe)], check=True, capture_output=True, text=True).stdout.splitlines()
ours = {}
for line in lines[1:]:
    f = line.split()
    ours[f[0]] = {"n": int(f[1]), "eri": [float(v) for v in f[2:6]], "scf": float(f[6]), "g_share": float(f[10]),
                  "eig_share": float(f[11])}
print(lines[0])
print("\n".join(lines[1:]))

try:
    from pyscf import lib, scf
except ImportError:
    print("PySCF not importable: no peer timings")
    sys.exit(0)
sys.path.insert(0, str(here.parent / "scripts" / "reference"))
import json  # noqa: E402

from rhf_reference import SYMBOL, make_mol  # noqa: E402

data = json.loads((here.parent / "tests" / "data" / "rhf_sto3g_reference.json").read_text())


def best(fn, repeat):
    t = 1e300
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        t = min(t, time.perf_counter() - t0)
    return t * 1e3


print(f"{'molecule':<12} {'threads':>7} {'pyscf eri ms':>12} {'ours ms':>9} {'ratio':>6}")
for name, o in ours.items():
    m = data["molecules"][name]
    mol = make_mol([SYMBOL[z] for z in m["elements"]], m["positions_angstrom"], m["charge"])
    repeat = 2 if o["n"] > 40 else 10
    for k, threads in enumerate((1, 2, 4, 8)):
        lib.num_threads(threads)
        t = best(lambda: mol.intor("int2e", aosym="s8"), repeat)
        print(f"{name:<12} {threads:>7} {t:12.1f} {o['eri'][k]:9.1f} {t / o['eri'][k]:5.2f}x")
    lib.num_threads(1)

    def rhf():
        mf = scf.RHF(mol)
        mf.verbose = 0
        mf.kernel()

    t = best(rhf, repeat)
    print(f"{name:<12} RHF 1 thread: pyscf {t:9.1f} ms  ours {o['scf']:9.1f} ms  ratio {t / o['scf']:5.2f}x"
          f"  (of our SCF cycles: Fock build {o['g_share']:.0f} %, eigen-solve {o['eig_share']:.0f} %)")
