#!/usr/bin/env python3
"""The GFN2-xTB gradient figures of docs/accuracy.md, measured in one run on
the displaced molecules of tests/data/gfn2_gradient_tblite.json
(scripts/reference/gfn2_gradient_tblite_reference.py): per molecule the
largest difference between gfn2_calculate's analytic gradient and central
differences (step 2e-4 Å) of its own energy (gradient=True, so the same tight
charge cycle), and the largest difference from tblite's gradient with the
energy difference beside it; all in Eh/bohr and Eh. Writes nothing; needs
tessanor only:

    PYTHONPATH=build/python python3 scripts/measure/gfn2_gradient_measure.py
"""
import json
import pathlib

import tessanor

DATA = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data"
HARTREE_EV = 27.21138505
EV_PER_ANGSTROM = HARTREE_EV * 1.8897259886
STEP = 2e-4


def energy(z, x):
    return tessanor.gfn2_calculate(z, x, gradient=True).total_energy


def main():
    worst_fd = 0.0
    for entry in json.loads((DATA / "gfn2_gradient_tblite.json").read_text()):
        z, x = entry["elements"], entry["coords"]
        r = tessanor.gfn2_calculate(z, x, gradient=True)
        fd = 0.0
        for k in range(len(x)):
            plus, minus = list(x), list(x)
            plus[k] += STEP
            minus[k] -= STEP
            numeric = (energy(z, plus) - energy(z, minus)) / (2 * STEP)
            fd = max(fd, abs(r.gradient[k] - numeric) / EV_PER_ANGSTROM)
        worst_fd = max(worst_fd, fd)
        tblite = max(abs(g / EV_PER_ANGSTROM - t) for g, t in zip(r.gradient, entry["gradient"]))
        d_energy = (r.total_energy - r.halogen_bond_energy) / HARTREE_EV - entry["energy"]
        largest = max(abs(g) for g in r.gradient) / EV_PER_ANGSTROM
        print(f"{entry['name']:28s} {len(z):3d} atoms  |g| max {largest:.3f}  vs central differences {fd:.1e}  "
              f"vs tblite {tblite:.1e}  (energy - tblite's {d_energy:+.1e})", flush=True)
    print(f"largest difference from central differences: {worst_fd:.1e} Eh/bohr")


if __name__ == "__main__":
    main()
