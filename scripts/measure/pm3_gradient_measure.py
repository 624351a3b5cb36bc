#!/usr/bin/env python3
"""Largest deviation of the PM3 gradient from five-point differences of its
own total energy (step 5e-4 Å) and from SCINE Sparrow's PM3 gradient
(tests/data/pm3_gradient_sparrow.json), per molecule, in hartree/bohr.

usage: PYTHONPATH=build/python python3 scripts/measure/pm3_gradient_measure.py
"""
import json
import pathlib

import tessanor

DATA = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data"
EV_PER_ANGSTROM = 27.21138505 * 1.8897259886  # per Eh/bohr


def five_point(elements, coords, charge, k, h=5e-4):
    def at(d):
        x = list(coords)
        x[k] += d
        return tessanor.pm3_calculate(elements, x, charge=charge, gradient=True).total_energy

    return (at(-2 * h) - 8 * at(-h) + 8 * at(h) - at(2 * h)) / (12 * h)


def main():
    print(f"{'molecule':22s} {'vs differences':>15s} {'vs Sparrow':>12s} {'largest |g|':>12s}")
    for m in json.loads((DATA / "pm3_gradient_sparrow.json").read_text())["molecules"]:
        el, x, q = m["elements"], m["coords_angstrom"], m["charge"]
        g = tessanor.pm3_calculate(el, x, charge=q, gradient=True).gradient
        fd = max(abs(g[k] - five_point(el, x, q, k)) for k in range(len(x))) / EV_PER_ANGSTROM
        sp = max(abs(a / EV_PER_ANGSTROM - b) for a, b in zip(g, m["sparrow_gradient_hartree_bohr"]))
        print(f"{m['name']:22s} {fd:15.2e} {sp:12.2e} {max(abs(v) for v in g) / EV_PER_ANGSTROM:12.4f}")


if __name__ == "__main__":
    main()
