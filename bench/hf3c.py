#!/usr/bin/env python3
"""HF-3c from Python at one thread: hf3c_calculate on water, benzene,
paracetamol, caffeine and ibuprofen (geometries in
tests/data/hf3c_bench_geometries.json), beside PySCF RHF in the same minimal
basis when PySCF is importable (both without CIS); the C++ benchmark
hf3c_bench prints the shares of the ERI list, SCF and corrections. CIS with
five roots on benzene beside PySCF's TDA."""

import json
import os
import pathlib

os.environ.setdefault("OMP_NUM_THREADS", "1")
os.environ["TESSANOR_NUM_THREADS"] = "1"

import tessanor
from _timing import best_of as best

GEOMETRIES = json.loads(
    (pathlib.Path(__file__).resolve().parents[1] / "tests" / "data" / "hf3c_bench_geometries.json").read_text())

BOHR = 1.8897259886
SYMBOL = {1: "H", 6: "C", 7: "N", 8: "O"}
C1S = [0.15432897, 0.53532814, 0.44463454]
C2S = [-0.09996723, 0.39951283, 0.70011547]
C2P = [0.15591627, 0.60768372, 0.39195739]
EXPONENTS = {
    1: [[3.42525091, 0.62391373, 0.1688554]],
    6: [[71.616837, 13.045096, 3.5305122], [2.9412494, 0.6834831, 0.2222899]],
    7: [[99.106169, 18.052312, 4.8856602], [3.7804559, 0.8784966, 0.2857144]],
    8: [[130.70932, 23.808861, 6.4436083], [5.0331513, 1.1695961, 0.380389]],
}


def pyscf_mol(elements, coords):
    try:
        from pyscf import gto, lib
    except ImportError:
        return None
    lib.num_threads(1)
    basis = {}
    for z in set(elements):
        rows = EXPONENTS[z]
        shells = [[0] + [[e, c] for e, c in zip(rows[0], C1S)]]
        for sp in rows[1:]:
            shells += [[0] + [[e, c] for e, c in zip(sp, C2S)], [1] + [[e, c] for e, c in zip(sp, C2P)]]
        basis[SYMBOL[z]] = shells
    atoms = [[SYMBOL[z], tuple(v * BOHR for v in coords[3 * i:3 * i + 3])] for i, z in enumerate(elements)]
    return gto.M(atom=atoms, basis=basis, cart=True, unit="Bohr", verbose=0)


def pyscf_rhf(mol):
    from pyscf import scf
    mf = scf.RHF(mol)
    mf.verbose = 0
    mf.kernel()
    return mf


for name in ["water", "benzene", "paracetamol", "caffeine", "ibuprofen"]:
    g = GEOMETRIES[name]
    repeat = 3 if len(g["elements"]) < 20 else 1
    ours = best(lambda: tessanor.hf3c_calculate(g["elements"], g["coords"], n_cis_states=0), repeat)
    line = f"hf3c_calculate {name:12s} {len(g['elements']):3d} atoms {ours * 1e3:9.1f} ms"
    mol = pyscf_mol(g["elements"], g["coords"])
    if mol is not None:
        theirs = best(lambda: pyscf_rhf(mol), repeat)
        line += f"   pyscf RHF {theirs * 1e3:9.1f} ms   ratio {theirs / ours:5.2f}x"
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
