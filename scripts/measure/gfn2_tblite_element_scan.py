#!/usr/bin/env python3
"""GFN2-xTB on every element of its published set against tblite's, one
small molecule per element.

For Z = 1 … 86: Z, F and H at fixed positions (Z at the origin, F at 2.0 Å on
x, H at (−0.3, 1.7, 0.2) Å), neutral, uhf 1 for an odd electron count (the
lanthanides Ce–Lu, three valence electrons each in GFN2-xTB, always 1), both
programs with the gradient, tblite 0.8 at accuracy 0.01. Prints per element
the energy difference (Eh) and the largest gradient difference (Eh/bohr),
then the largest of each. tblite's cycle does not converge for He here
(it stops after 250 cycles with an error), so He is listed as skipped.

Run: PYTHONPATH=build/python .reference-env/bin/python scripts/measure/gfn2_tblite_element_scan.py
"""
import numpy as np
from tblite.interface import Calculator

import tessanor

AA2BOHR = 1.8897259886
HARTREE_EV = 27.21138505


def main():
    worst_e = worst_g = 0.0
    for z in range(1, 87):
        elements = [z, 9, 1]
        xyz = np.array([[0.0, 0.0, 0.0], [2.0, 0.0, 0.0], [-0.3, 1.7, 0.2]])
        uhf = 1 if 57 < z < 72 else (z + 10) % 2
        try:
            calc = Calculator("GFN2-xTB", np.array(elements), xyz * AA2BOHR, uhf=uhf)
            calc.set("verbosity", 0)
            calc.set("accuracy", 0.01)
            ref = calc.singlepoint()
        except Exception as exc:  # tblite's refusal, reported as such
            print(f"{z:3d} skipped: tblite: {exc}")
            continue
        ours = tessanor.gfn2_calculate(elements, xyz.ravel().tolist(), uhf=uhf, gradient=True)
        de = abs(ours.total_energy / HARTREE_EV - ref.get("energy"))
        grad = np.array(ours.gradient).reshape(-1, 3) / (HARTREE_EV * AA2BOHR)
        dg = float(np.abs(grad - ref.get("gradient")).max())
        worst_e, worst_g = max(worst_e, de), max(worst_g, dg)
        print(f"{z:3d} dE {de:.2e} Eh  dG {dg:.2e} Eh/bohr")
    print(f"largest: dE {worst_e:.2e} Eh, dG {worst_g:.2e} Eh/bohr")


if __name__ == "__main__":
    main()
