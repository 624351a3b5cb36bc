#!/usr/bin/env python3
"""pack_conformers, split_worker_tasks, unit_cell and assemble_framework beside
their plain-Python (or ASE) counterparts on the same input; ratio > 1 means
tessanor is faster."""
import math

import numpy as np

import tessanor
from _timing import best_of


def line(name, ours, theirs, peer):
    print(f"{name:<34s} {ours * 1e3:9.3f} ms   {peer} {theirs * 1e3:9.3f} ms   ratio {theirs / ours:5.2f}x  ", flush=True)


results = tessanor.embed_batch(["CCO", "c1ccccc1O", "CC(=O)Nc1ccc(O)cc1", "CCN(CC)CC"] * 25, seed=1) * 100


def numpy_columns():
    kept = [r for r in results if len(r.coords) == 3 * r.num_atoms and len(r.elements) == r.num_atoms]
    return (
        np.array([r.error is None for r in kept], dtype=np.int32),
        np.array([r.num_atoms for r in kept], dtype=np.int32),
        np.array([r.time_ms for r in kept]),
        np.array([x for r in kept for x in r.coords]),
        np.array([e for r in kept for e in r.elements], dtype=np.uint8),
    )


line("pack_conformers 10000 results", best_of(lambda: tessanor.pack_conformers(results)), best_of(numpy_columns),
     "numpy arrays from the objects")

smiles = ["CC(=O)Oc1ccccc1C(=O)O"] * 10**6


def python_split(items, n_workers=4):
    n = len(items)
    w = min(n, max(-(-n // 10000), n_workers, 1))
    c = -(-n // w)
    return [{"id": str(i), "smiles": "[" + ",".join('"' + s + '"' for s in items[b : b + c]) + "]", "kind": "EmbedBatch"}
            for i, b in enumerate(range(0, n, c))]


line("split_worker_tasks 10^6 strings", best_of(lambda: tessanor.split_worker_tasks(smiles)),
     best_of(lambda: python_split(smiles)), "plain Python")

try:
    from ase.geometry import cellpar_to_cell

    n = 2000
    ours = best_of(lambda: [tessanor.unit_cell(5.0, 6.0, 7.0, 80.0, 95.0, 105.0) for _ in range(n)]) / n
    theirs = best_of(lambda: [cellpar_to_cell([5.0, 6.0, 7.0, 80.0, 95.0, 105.0]) for _ in range(n)]) / n
    line("unit_cell per call", ours, theirs, "ASE cellpar_to_cell")
except ImportError:
    print("unit_cell: ASE not importable, no peer")

def floor():
    # The same numbers from numpy arrays into the nested lists the call returns.
    s = 32
    cell = np.random.default_rng(0).uniform(size=(7, 3))
    shifts = np.stack(np.meshgrid(np.arange(s), np.arange(s), np.arange(s), indexing="ij"), -1).reshape(-1, 3)
    f = ((cell[None, :, :] + shifts[:, None, :]) / s).reshape(-1, 3)
    return f.tolist(), (f * 320.0).tolist(), [30] * len(f), ["node_0"] * len(f)


def ours_framework():
    s = tessanor.assemble_framework(supercell=32)
    return s.frac_coords, s.cart_coords, s.elements, s.labels


line("assemble_framework supercell 32", best_of(ours_framework), best_of(floor), "numpy -> nested lists")
