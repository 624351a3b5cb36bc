#!/usr/bin/env python3
"""Lattice vectors of 300 random valid cells (lengths 2-30 A, angles 30-150
degrees, only angle triples that admit a positive volume) from ASE's
cellpar_to_cell (a along x, b in the xy plane), written to
tests/data/unit_cell_ase.json for tests/python/test_materials.py.

Run: .reference-env/bin/python scripts/reference/unit_cell_reference.py
"""
import json
import pathlib

import ase
import numpy as np
from ase.geometry import cellpar_to_cell

rng = np.random.default_rng(2029)
cases = []
while len(cases) < 300:
    a, b, c = rng.uniform(2.0, 30.0, 3)
    al, be, ga = rng.uniform(30.0, 150.0, 3)
    ca, cb, cg = np.cos(np.radians([al, be, ga]))
    if 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg <= 1e-3:
        continue
    cell = cellpar_to_cell([a, b, c, al, be, ga])
    cases.append({"params": [a, b, c, al, be, ga], "lattice": cell.tolist()})
out = {"generator": "scripts/reference/unit_cell_reference.py", "ase_version": ase.__version__, "cases": cases}
path = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "unit_cell_ase.json"
path.write_text(json.dumps(out, indent=1) + "\n")
print(f"wrote {len(cases)} cells to {path}")
