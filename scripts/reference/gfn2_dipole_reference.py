#!/usr/bin/env python3
"""The GFN2 dipole recipe of docs/functions.md next to tblite's GFN2-xTB dipole.

For each molecule (one `tessanor.embed` conformer, seed 42) the molecular
dipole is built from `gfn2_calculate`'s Mulliken charges (sum of q·r) and its
atomic dipoles, as the recipe does, and compared with the dipole tblite 0.8.0
reports for the same geometry. Prints, in debye, the charge-only and the full
magnitude, tblite's magnitude, and the length of the difference vector, and
writes tests/data/gfn2_dipole_tblite.json (elements, coordinates in Å and
tblite's dipole vector in e·bohr per molecule) for tests/python/test_gfn2.py.

Usage:
    PYTHONPATH=build/python .reference-env/bin/python scripts/reference/gfn2_dipole_reference.py
"""
import json
import pathlib

import numpy as np
from tblite.interface import Calculator

import tessanor

AA2BOHR = 1.8897259886
EBOHR_DEBYE = 2.541746

MOLECULES = {
    "water": "O",
    "formaldehyde": "C=O",
    "acetonitrile": "CC#N",
    "pyridine": "c1ccncc1",
    "acetamide": "CC(N)=O",
    "chlorobenzene": "Clc1ccccc1",
    "paracetamol": "CC(=O)Nc1ccc(O)cc1",
}


def recipe(elements, coords):
    """Dipole in debye from charges and atomic dipoles, as in the recipe."""
    r = tessanor.gfn2_calculate(elements, coords)
    xyz = np.array(coords).reshape(-1, 3) * AA2BOHR
    from_charges = (np.array(r.mulliken_charges)[:, None] * xyz).sum(axis=0)
    atomic = np.array(r.atomic_dipoles).sum(axis=0)
    return from_charges * EBOHR_DEBYE, (from_charges + atomic) * EBOHR_DEBYE


def tblite_dipole(elements, coords):
    calc = Calculator("GFN2-xTB", np.array(elements), np.array(coords).reshape(-1, 3) * AA2BOHR)
    calc.set("verbosity", 0)
    return np.array(calc.singlepoint().get("dipole"))


def main():
    print(f"{'molecule':14s} {'charges':>8s} {'+atomic':>8s} {'tblite':>8s} {'|diff|':>8s}  (debye)")
    worst = 0.0
    data = {}
    for name, smiles in MOLECULES.items():
        mol = tessanor.embed(smiles, seed=42)
        assert mol.is_ok(), mol.error
        charges_only, full = recipe(mol.elements, mol.coords)
        ref_ebohr = tblite_dipole(mol.elements, mol.coords)
        data[name] = {"smiles": smiles, "elements": mol.elements, "coords": mol.coords,
                      "dipole_e_bohr": ref_ebohr.tolist()}
        ref = ref_ebohr * EBOHR_DEBYE
        diff = float(np.linalg.norm(full - ref))
        worst = max(worst, diff)
        print(f"{name:14s} {np.linalg.norm(charges_only):8.3f} {np.linalg.norm(full):8.3f} "
              f"{np.linalg.norm(ref):8.3f} {diff:8.1e}")
    print(f"largest difference {worst:.1e} D")
    out = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "gfn2_dipole_tblite.json"
    out.write_text("{\n" + ",\n".join(f" {json.dumps(k)}: {json.dumps(v)}" for k, v in data.items()) + "\n}\n")


if __name__ == "__main__":
    main()
