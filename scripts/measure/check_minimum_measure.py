#!/usr/bin/env python3
"""optimize(..., check_minimum=True) with GFN2 on Baker's set and drug-like
starts: the lowest mode the method's own Hessian (vibrational_analysis "gfn2",
the full Hessian from central differences of its gradients, apart from the
optimiser's Lanczos search) finds at each end point, beside the optimiser's own
Lanczos estimate, with and without the check.

Baker's 30 starting geometries (J. Baker, J. Comput. Chem. 14, 1085 (1993))
are not part of this repository: pass a folder holding them as 01.xyz ... 30.xyz
(a public copy: the hauser-group/datasets repository, baker_optimization_set/).
The drug-like starts are `embed` (seed 7) conformers of the first --n SMILES of
tests/data/druglike_200.smi, as bench/optimize.py takes them.

    PYTHONPATH=build/python python3 scripts/measure/check_minimum_measure.py [--baker DIR] [--n 20]

About 7 minutes for Baker's set and 20 drug-like molecules at load average 52.
"""
import argparse
import os
import pathlib
import time

import tessanor

ROOT = pathlib.Path(__file__).resolve().parents[2]
SYMBOLS = ["H", "He", "Li", "Be", "B", "C", "N", "O", "F", "Ne", "Na", "Mg", "Al", "Si", "P", "S", "Cl", "Ar",
           "K", "Ca", "Sc", "Ti", "V", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se", "Br",
           "Kr", "Rb", "Sr", "Y", "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te",
           "I"]


def read_xyz(path):
    lines = path.read_text().splitlines()
    n = int(lines[0])
    elements, coords = [], []
    for line in lines[2:2 + n]:
        parts = line.split()
        elements.append(SYMBOLS.index(parts[0].capitalize()) + 1)
        coords += [float(v) for v in parts[1:4]]
    return elements, coords


def lowest_hessian_mode(elements, coords):
    modes = tessanor.vibrational_analysis(elements, coords, "gfn2").modes
    return min(m.frequency_cm1 for m in modes if abs(m.frequency_cm1) > 1.0)


def starts(baker, n):
    if baker:
        for path in sorted(pathlib.Path(baker).glob("*.xyz")):
            yield f"baker {path.stem}", *read_xyz(path)
    for line in (ROOT / "tests/data/druglike_200.smi").read_text().splitlines()[:n]:
        smiles = line.split()[0]
        conf = tessanor.embed(smiles, seed=7)
        if conf.is_ok():
            yield smiles[:24], list(conf.elements), list(conf.coords)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--baker", help="folder of Baker's 01.xyz ... 30.xyz")
    parser.add_argument("--n", type=int, default=20, help="drug-like molecules")
    args = parser.parse_args()
    print(f"load average {os.getloadavg()[0]:.1f}")
    print(f"{'molecule':26s} {'atoms':>5s} {'plain cm-1':>10s} {'checked cm-1':>12s} {'lanczos':>8s} {'escapes':>7s} "
          f"{'extra grads':>11s}")
    saddles_plain = saddles_checked = 0
    t0 = time.perf_counter()
    for name, elements, coords in starts(args.baker, args.n):
        plain = tessanor.optimize(elements, coords, "gfn2")
        checked = tessanor.optimize(elements, coords, "gfn2", check_minimum=True)
        low_plain = lowest_hessian_mode(elements, plain.coords)
        low_checked = lowest_hessian_mode(elements, checked.coords)
        saddles_plain += low_plain < -20.0
        saddles_checked += low_checked < -20.0
        print(f"{name:26s} {len(elements):5d} {low_plain:10.1f} {low_checked:12.1f} {checked.lowest_frequency:8.1f} "
              f"{checked.saddle_escapes:7d} {checked.gradient_evaluations - plain.gradient_evaluations:11d}"
              f"{'' if checked.converged else '  not converged'}")
    print(f"ends with a mode below -20 cm-1: {saddles_plain} without the check, {saddles_checked} with it "
          f"({time.perf_counter() - t0:.0f} s)")


if __name__ == "__main__":
    main()
