#!/usr/bin/env python3
"""Bond angles at the fusion atom of a three-membered ring fused to a larger
ring, from MMFF94-relaxed RDKit conformers, for
tests/cpp/geometry/distgeom_bounds_test.cpp; written to
tests/data/fused_three_ring_angles_mmff.json.

For each molecule: RDKit's ETKDG v3 conformer (Chem.AddHs, which numbers the
written atoms first and in order, as tessanor does; randomSeed 1), relaxed
with MMFF94 (MMFFOptimizeMolecule, maxIters 10000). At the fusion atom c
(three-ring partners r, in the larger ring too, and t, the third three-ring
atom; x the neighbour of c in the larger ring) recorded in degrees, 2
decimals: the angle x–c–r, which closes the larger ring, and x–c–t, which the
fusion opens.

Run: .reference-env/bin/python scripts/reference/fused_three_ring_angle_reference.py
"""
import json
import pathlib

from rdkit import Chem, rdBase
from rdkit.Chem import AllChem, rdDistGeom, rdMolTransforms

OUT = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "fused_three_ring_angles_mmff.json"
# (SMILES, name, x, c, r, t)
MOLECULES = [
    ("C1CCC2CC2C1", "norcarane", 2, 3, 5, 4),
    ("C1CC2CC2C1", "bicyclo[3.1.0]hexane", 1, 2, 4, 3),
    ("[2H]c1c2c(cc3ccccc13)C1=CC1C=C2", "cyclopropene bridged over an anthracene", 14, 13, 11, 12),
]


def main():
    rows = []
    for smiles, name, x, c, r, t in MOLECULES:
        mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
        params = rdDistGeom.ETKDGv3()
        params.randomSeed = 1
        if AllChem.EmbedMolecule(mol, params) != 0 or AllChem.MMFFOptimizeMolecule(mol, maxIters=10000) != 0:
            raise SystemExit(f"{name}: no relaxed conformer")
        conf = mol.GetConformer()
        rows.append({"smiles": smiles, "name": name, "x": x, "c": c, "r": r, "t": t,
                     "ring_angle": round(rdMolTransforms.GetAngleDeg(conf, x, c, r), 2),
                     "opened_angle": round(rdMolTransforms.GetAngleDeg(conf, x, c, t), 2)})
    OUT.write_text(json.dumps({"rdkit": rdBase.rdkitVersion, "molecules": rows}, indent=1) + "\n")


if __name__ == "__main__":
    main()
