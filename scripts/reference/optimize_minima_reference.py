"""Reference minima for the geometry-optimiser tests (tests/data/optimize_minima.json).

For each molecule and force field ("uff", "mmff94"): the library's embedded
start (written into the file, so the tests do not depend on the embedder), and
the lowest energy SciPy's L-BFGS-B reaches on the library's own energy surface
(uff_energy / mmff94_energy, three-point numerical gradients) from that start,
then polished from its own result until it no longer moves. Where the
minimiser does not converge (the largest component of a central-difference
gradient at its last point stays above NOT_CONVERGED, kcal/mol/Å), the
minimum is written as "does not converge": such a point is wherever the
minimiser gave up, and its digits follow the rounding of the run (MMFF94's
acetonitrile, a cusp at the straight C-C#N where the gradient never
vanishes, stops with a gradient of about 1; a converged run leaves about
1e-6). The library's UFF
and MMFF94 are its own forms, so another package's minima would be minima of
another surface: the reference is an independent minimiser on ours.
Run from the repository root after `make build`:

    PYTHONPATH=build/python .reference-env/bin/python scripts/reference/optimize_minima_reference.py
"""
import json

import numpy as np
from scipy.optimize import minimize

import tessanor

MOLECULES = [
    ("water", "O"),
    ("ammonia", "N"),
    ("ethane", "CC"),
    ("ethanol", "CCO"),
    ("acetic_acid", "CC(=O)O"),
    ("acetone", "CC(=O)C"),
    ("acetonitrile", "CC#N"),
    ("benzene", "c1ccccc1"),
    ("butane", "CCCC"),
    ("cyclohexane", "C1CCCCC1"),
    ("acetate", "CC(=O)[O-]"),
    ("methylammonium", "C[NH3+]"),
    ("paracetamol", "CC(=O)Nc1ccc(O)cc1"),
    ("aspirin", "CC(=O)Oc1ccccc1C(=O)O"),
]
SEED = 7
NOT_CONVERGED = 1e-2


def relax(energy, smiles, x0):
    def f(x):
        return energy(smiles, list(x))

    x = np.array(x0, dtype=float)
    best = f(x)
    for _ in range(20):
        r = minimize(f, x, jac="3-point", method="L-BFGS-B",
                     options={"maxiter": 20000, "ftol": 1e-16, "gtol": 1e-9, "maxcor": 50})
        if r.fun < best - 1e-9:
            x, best = r.x, r.fun
        else:
            break
    if largest_gradient(f, x) > NOT_CONVERGED:
        return "does not converge"
    return best


def largest_gradient(f, x, h=1e-5):
    worst = 0.0
    for k in range(len(x)):
        up, down = x.copy(), x.copy()
        up[k] += h
        down[k] -= h
        worst = max(worst, abs(f(up) - f(down)) / (2 * h))
    return worst


def main():
    out = {"seed": SEED, "molecules": []}
    for name, smiles in MOLECULES:
        conf = tessanor.embed(smiles, seed=SEED)
        assert conf.is_ok(), name
        row = {"name": name, "smiles": smiles, "elements": list(conf.elements), "coords": [round(v, 6) for v in conf.coords]}
        for field, energy in (("uff", tessanor.uff_energy), ("mmff94", tessanor.mmff94_energy)):
            row[field + "_start_kcal_mol"] = energy(smiles, row["coords"])
            row[field + "_minimum_kcal_mol"] = relax(energy, smiles, row["coords"])
            print(name, field, row[field + "_start_kcal_mol"], row[field + "_minimum_kcal_mol"], flush=True)
        out["molecules"].append(row)
    with open("tests/data/optimize_minima.json", "w") as fh:
        json.dump(out, fh, indent=1)
        fh.write("\n")


if __name__ == "__main__":
    main()
