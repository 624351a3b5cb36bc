#!/usr/bin/env python3
"""HF-3c from Python at one thread: hf3c_calculate on water, benzene,
paracetamol, caffeine, ibuprofen and sulfamethoxazole (geometries in
tests/data/hf3c_bench_geometries.json), beside PySCF RHF in the same basis
(its "sto-3g") when PySCF is importable (both without CIS); the C++ benchmark
hf3c_bench prints the shares of the ERI list, SCF and corrections. CIS with
five roots on benzene beside PySCF's TDA. Then the single point with its
analytic gradient (gradient=True) against the single point alone (the target:
at most 3x), beside PySCF's RHF with its nuc_grad_method() gradient."""

import json
import os
import pathlib
import time

os.environ.setdefault("OMP_NUM_THREADS", "1")
os.environ["TESSANOR_NUM_THREADS"] = "1"

import tessanor
from _timing import best_of as best

GEOMETRIES = json.loads(
    (pathlib.Path(__file__).resolve().parents[1] / "tests" / "data" / "hf3c_bench_geometries.json").read_text())

BOHR = 1.8897259886
SYMBOL = {1: "H", 6: "C", 7: "N", 8: "O", 16: "S"}


def pyscf_mol(elements, coords):
    try:
        from pyscf import gto, lib
    except ImportError:
        return None
    lib.num_threads(1)
    atoms = [[SYMBOL[z], tuple(v * BOHR for v in coords[3 * i:3 * i + 3])] for i, z in enumerate(elements)]
    return gto.M(atom=atoms, basis="sto-3g", cart=True, unit="Bohr", verbose=0)


def pyscf_rhf(mol):
    from pyscf import scf
    mf = scf.RHF(mol)
    mf.verbose = 0
    mf.kernel()
    return mf


for name in ["water", "benzene", "paracetamol", "caffeine", "ibuprofen", "sulfamethoxazole"]:
    g = GEOMETRIES[name]
    repeat = 3 if len(g["elements"]) < 20 else 1
    ours = best(lambda: tessanor.hf3c_calculate(g["elements"], g["coords"], n_cis_states=0), repeat)
    line = f"hf3c_calculate {name:16s} {len(g['elements']):3d} atoms {ours * 1e3:9.1f} ms"
    mol = pyscf_mol(g["elements"], g["coords"])
    if mol is not None:
        theirs = best(lambda: pyscf_rhf(mol), repeat)
        line += f"   pyscf RHF {theirs * 1e3:9.1f} ms   ratio {theirs / ours:5.2f}x"
    print(line, flush=True)

def cpu_and_wall(fn):
    """Process CPU time and wall time of one fn() call, in seconds: on a shared
    machine the CPU time is the steadier of the two."""
    c, w = time.process_time(), time.perf_counter()
    fn()
    return time.process_time() - c, time.perf_counter() - w


for name in ["water", "benzene", "paracetamol", "caffeine", "ibuprofen", "sulfamethoxazole"]:
    g = GEOMETRIES[name]
    repeat = 3
    # Single point and single point with gradient take turns, so that a change of load meets both alike; the
    # shortest of each.
    alone = with_gradient = (float("inf"), float("inf"))
    for _ in range(repeat):
        alone = min(alone, cpu_and_wall(lambda: tessanor.hf3c_calculate(g["elements"], g["coords"], n_cis_states=0)))
        with_gradient = min(with_gradient, cpu_and_wall(
            lambda: tessanor.hf3c_calculate(g["elements"], g["coords"], n_cis_states=0, gradient=True)))
    line = (f"hf3c gradient  {name:16s} {len(g['elements']):3d} atoms  CPU {with_gradient[0] * 1e3:9.1f} ms"
            f"  single point {alone[0] * 1e3:9.1f} ms  ratio {with_gradient[0] / alone[0]:5.2f}x"
            f"  (wall ratio {with_gradient[1] / alone[1]:5.2f}x)")
    mol = pyscf_mol(g["elements"], g["coords"])
    if mol is not None:
        theirs = min(cpu_and_wall(lambda: pyscf_rhf(mol).nuc_grad_method().kernel()) for _ in range(1 if len(g["elements"]) > 20 else repeat))
        line += f"  pyscf RHF+gradient CPU {theirs[0] * 1e3:9.1f} ms  ratio {theirs[0] / with_gradient[0]:5.2f}x"
    print(line, flush=True)

g = GEOMETRIES["benzene"]
mol = pyscf_mol(g["elements"], g["coords"])
if mol is not None:
    from pyscf import tdscf
    # The CIS share: the same single point with and without its five roots.
    mf = pyscf_rhf(mol)

    def tda():
        td = tdscf.TDA(mf)
        td.nstates = 5
        td.verbose = 0
        td.kernel()

    with_cis = best(lambda: tessanor.hf3c_calculate(g["elements"], g["coords"], n_cis_states=5))
    without = best(lambda: tessanor.hf3c_calculate(g["elements"], g["coords"], n_cis_states=0))
    print(f"pyscf TDA benzene 5 roots {best(tda) * 1e3:9.1f} ms   tessanor CIS share {(with_cis - without) * 1e3:9.1f} ms")
