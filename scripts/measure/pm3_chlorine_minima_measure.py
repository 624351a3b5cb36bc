#!/usr/bin/env python3
"""Heats of formation of CCl4, CH2Cl2 and CH3Cl from tessanor's PM3 and SCINE
Sparrow's PM3, each at its own minimum, next to experiment. Prints a table;
writes nothing. Needs tessanor, scine_sparrow and RDKit:

    PYTHONPATH=build/python .reference-env/bin/python scripts/measure/pm3_chlorine_minima_measure.py

Both start from the RDKit/MMFF geometries of tests/data/pm3_sparrow_heats.json
(CCl4: C-Cl 1.766 A) and are minimised with SciPy BFGS: Sparrow on its
analytic gradients, tessanor on central differences (step 1e-4 A) of its
heat of formation; Sparrow's heat comes from its total energy as in
scripts/reference/pm3_sparrow_reference.py. Experiment: gas-phase standard heats of
formation at 298 K (kcal/mol).
"""
import json
import pathlib
import sys

import numpy as np
import scipy.optimize
import scine_utilities as su

import tessanor

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "reference"))
import pm3_sparrow_reference as ref  # noqa: E402

EXPERIMENT = {"CCl4": -22.9, "CH2Cl2": -22.8, "CH3Cl": -19.6}


def ours(elements, x):
    r = tessanor.pm3_calculate(elements, [float(v) for v in x])
    assert r.converged
    return r.heat_of_formation


def ours_minimum(elements, x0):
    def grad(x):
        g = np.zeros_like(x)
        for i in range(len(x)):
            xp, xm = x.copy(), x.copy()
            xp[i] += 1e-4
            xm[i] -= 1e-4
            g[i] = (ours(elements, xp) - ours(elements, xm)) / 2e-4
        return g
    res = scipy.optimize.minimize(lambda x: ours(elements, x), x0, jac=grad, method="BFGS", options={"gtol": 1e-3})
    return res.fun


def sparrow_minimum(elements, x0):
    def f(x):
        calc = su.core.ModuleManager.get_instance().get("calculator", "PM3")
        calc.log = su.core.Log.silent()
        calc.settings["spin_mode"] = "restricted"
        calc.settings["self_consistence_criterion"] = 1e-10
        types = [su.ElementInfo.element_from_symbol(ref.PM3[z][0]) for z in elements]
        calc.structure = su.AtomCollection(types, x.reshape(-1, 3) * su.BOHR_PER_ANGSTROM)
        calc.set_required_properties([su.Property.Energy, su.Property.Gradients])
        r = calc.calculate()
        e = ref.heat_of_formation(elements, r.energy * su.EV_PER_HARTREE)
        g = np.asarray(r.gradients).ravel() * su.EV_PER_HARTREE * su.BOHR_PER_ANGSTROM * ref.KCAL_PER_EV
        return e, g
    res = scipy.optimize.minimize(f, x0, jac=True, method="BFGS", options={"gtol": 1e-3})
    return res.fun


def main():
    data = json.loads((pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" /
                       "pm3_sparrow_heats.json").read_text())
    print(f"{'molecule':8s} {'ours fixed':>10s} {'Sparrow':>8s} {'ours min':>9s} {'Sparrow min':>11s} {'exp':>6s}")
    for m in data["molecules"]:
        if m["name"] not in EXPERIMENT:
            continue
        x0 = np.array(m["coords_angstrom"], dtype=float).ravel()
        print(f"{m['name']:8s} {ours(m['elements'], x0):10.2f} {m['sparrow_heat_kcal_mol']:8.2f} "
              f"{ours_minimum(m['elements'], x0):9.2f} {sparrow_minimum(m['elements'], x0):11.2f} "
              f"{EXPERIMENT[m['name']]:6.1f}")


if __name__ == "__main__":
    main()
