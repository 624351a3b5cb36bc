"""Seeded results do not depend on the BLAS kernel: the same build run under
each OpenBLAS core type, one child process each, gives the same bits for
`embed` (200 drug-like molecules x 3 seeds), `search_conformers`, a seeded
NVT run and force-field `optimize`.

OPENBLAS_CORETYPE picks the kernels of a multi-architecture OpenBLAS when the
library loads, so each core type needs a process of its own. A core type the
library does not switch to (a build for one CPU) or the CPU cannot run is
skipped, with the kernel the child reported."""
import ctypes
import ctypes.util
import json
import os
import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SMILES = (ROOT / "tests" / "data" / "druglike_200.smi").read_text().split()
SEEDS = (1, 2, 3)
CORE_TYPES = ("Haswell", "Sandybridge", "Prescott")

CHILD = r"""
import ctypes, ctypes.util, hashlib, json, struct, sys
import tessanor

def bits(values):
    return hashlib.sha256(struct.pack(f"<{len(values)}d", *values)).hexdigest()[:20]

smiles = json.loads(sys.argv[1])
out = {"embed": {}, "search": {}, "md": {}, "optimize": {}}
for s in smiles:
    for seed in (1, 2, 3):
        r = tessanor.embed(s, seed=seed)
        out["embed"][f"{s} seed {seed}"] = bits(r.coords) + (r.error or "")
for s in smiles[:3]:
    r = tessanor.search_conformers(s, n_samples=4, seed=5)
    out["search"][s] = [bits(c.coords) + repr(c.energy_kcal_mol) for c in r.conformers]
for s in smiles[3:5]:
    start = tessanor.embed(s, seed=9)
    t = tessanor.md_trajectory_nvt(s, start.coords, n_steps=100, seed=13)
    out["md"][s] = bits([x for f in t.frames for x in f.coords])
    for method in ("uff", "mmff94"):
        o = tessanor.optimize(start.elements, start.coords, method=method, smiles=s, max_steps=60)
        out["optimize"][f"{s} {method}"] = bits(o.coords) + repr(o.energy) + str(o.steps)
name = ctypes.util.find_library("openblas")
core = None
if name:
    lib = ctypes.CDLL(name)
    if hasattr(lib, "openblas_get_corename"):
        lib.openblas_get_corename.restype = ctypes.c_char_p
        core = lib.openblas_get_corename().decode()
out["core"] = core
print(json.dumps(out))
"""


def start(core_type):
    env = {k: v for k, v in os.environ.items() if k != "OPENBLAS_CORETYPE"}
    if core_type != "default":
        env["OPENBLAS_CORETYPE"] = core_type
    return subprocess.Popen([sys.executable, "-c", CHILD, json.dumps(SMILES)], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


@pytest.fixture(scope="module")
def runs():
    # All core types at once: each child is one thread of embedding.
    children = {core: start(core) for core in ("default",) + CORE_TYPES}
    out = {}
    for core, child in children.items():
        stdout, stderr = child.communicate(timeout=600)
        out[core] = json.loads(stdout) if child.returncode == 0 else {"failed": stderr[-2000:]}
    return out


def differing(a, b):
    return sorted(k for k in a if a[k] != b.get(k))


@pytest.mark.parametrize("core_type", CORE_TYPES)
def test_seeded_results_have_the_same_bits_on_every_blas_kernel(runs, core_type):
    base, other = runs["default"], runs[core_type]
    assert "failed" not in base, base.get("failed")
    if "failed" in other:
        pytest.skip(f"OPENBLAS_CORETYPE={core_type} does not run here: {other['failed'][-300:]}")
    if other["core"] is not None and other["core"].lower() != core_type.lower():
        pytest.skip(f"OpenBLAS ran its {other['core']} kernels for OPENBLAS_CORETYPE={core_type}")
    assert len(base["embed"]) == len(SMILES) * len(SEEDS)
    for part in ("embed", "search", "md", "optimize"):
        assert base[part], part
        moved = differing(base[part], other[part])
        assert not moved, f"{part}: {len(moved)} of {len(base[part])} differ under {core_type}, e.g. {moved[:3]}"


def test_the_children_ran_other_kernels(runs):
    # Without this the comparison above could pass on one kernel throughout.
    name = ctypes.util.find_library("openblas")
    if not name or not hasattr(ctypes.CDLL(name), "openblas_get_corename"):
        pytest.skip("OpenBLAS does not report its kernels")
    cores = {runs[c].get("core") for c in CORE_TYPES if "failed" not in runs[c]}
    assert "Sandybridge" in cores, cores
