#!/usr/bin/env python3
"""GFN2-xTB total energies of two transition-metal compounds against tblite.
Prints one line per molecule; writes nothing. Needs tessanor and tblite:

    PYTHONPATH=build/python .reference-env/bin/python scripts/measure/gfn2_metal_measure.py

Geometries built here: Ni(CO)4 as a regular tetrahedron (Ni-C 1.838 A,
C-O 1.141 A), dimethylzinc linear (Zn-C 1.930 A, C-H 1.09 A, staggered).
Positions go to tblite in bohr with the library's factor 1.8897259886; the
halogen-bond term, which tblite lacks, is taken out of the library's energy.
"""
import numpy as np
from tblite.interface import Calculator

import tessanor

BOHR = 1.8897259886
HARTREE_EV = 27.21138505


def nickel_tetracarbonyl():
    elements, xyz = [28], [[0.0, 0.0, 0.0]]
    for u in np.array([[1, 1, 1], [-1, -1, 1], [-1, 1, -1], [1, -1, -1]]) / np.sqrt(3):
        elements += [6, 8]
        xyz += [list(1.838 * u), list((1.838 + 1.141) * u)]
    return elements, np.array(xyz)


def dimethylzinc():
    elements, xyz = [30, 6, 6], [[0.0, 0.0, 0.0], [0.0, 0.0, 1.930], [0.0, 0.0, -1.930]]
    # C-H 1.09 A at the tetrahedral angle to the Zn-C axis.
    rho, dz = 1.09 * np.sin(np.radians(109.47)), -1.09 * np.cos(np.radians(109.47))
    for sign, shift in ((1, 0.0), (-1, np.pi / 3)):
        for k in range(3):
            phi = 2 * np.pi * k / 3 + shift
            elements.append(1)
            xyz.append([rho * np.cos(phi), rho * np.sin(phi), sign * (1.930 + dz)])
    return elements, np.array(xyz)


def main():
    for name, (elements, xyz) in (("Ni(CO)4", nickel_tetracarbonyl()), ("dimethylzinc", dimethylzinc())):
        calc = Calculator("GFN2-xTB", np.array(elements), xyz * BOHR)
        calc.set("verbosity", 0)
        theirs = calc.singlepoint().get("energy")
        r = tessanor.gfn2_calculate(elements, [float(v) for v in xyz.ravel()])
        ours = (r.total_energy - r.halogen_bond_energy) / HARTREE_EV
        print(f"{name:14s} tblite {theirs:.6f} Eh, ours {ours:.6f} Eh, difference {ours - theirs:+.1e} Eh "
              f"(converged {r.converged})")


if __name__ == "__main__":
    main()
