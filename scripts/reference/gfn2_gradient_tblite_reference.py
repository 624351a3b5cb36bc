#!/usr/bin/env python3
"""Reference GFN2-xTB gradients from tblite for the gradient tests.

Geometries: those of tests/data/gfn2_tblite.json (RDKit ETKDG seed 7 + MMFF,
and the fixed radical), each moved by a fixed pseudo-random displacement
(numpy default_rng(84), normal, sigma 0.03 Å per coordinate) so that every
atom feels a force. tblite runs with accuracy 0.01 (tight convergence).
Writes tests/data/gfn2_gradient_tblite.json: per molecule the elements,
coordinates (Å), tblite's energy (Eh) and gradient (Eh/bohr, flat x, y, z per
atom). Positions go to tblite in bohr with the factor 1.8897259886.

Run: .reference-env/bin/python scripts/reference/gfn2_gradient_tblite_reference.py
"""
import json
import os

import numpy as np
from tblite.interface import Calculator

AA2BOHR = 1.8897259886
DATA = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "data")


def main():
    source = json.load(open(os.path.join(DATA, "gfn2_tblite.json")))
    rng = np.random.default_rng(84)
    out = []
    for entry in source:
        z = entry["elements"]
        xyz = np.array(entry["coords"]).reshape(-1, 3)
        xyz = xyz + rng.normal(0.0, 0.03, xyz.shape)
        xyz = np.round(xyz, 10)
        calc = Calculator("GFN2-xTB", np.array(z), xyz * AA2BOHR)
        calc.set("verbosity", 0)
        calc.set("accuracy", 0.01)
        res = calc.singlepoint()
        out.append({
            "name": entry["name"],
            "elements": z,
            "coords": [float(v) for v in np.ravel(xyz)],
            "energy": float(res.get("energy")),
            "gradient": [float(v) for v in np.ravel(res.get("gradient"))],
        })
        print(entry["name"], len(z), out[-1]["energy"], float(np.abs(res.get("gradient")).max()))
    with open(os.path.join(DATA, "gfn2_gradient_tblite.json"), "w") as f:
        json.dump(out, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
