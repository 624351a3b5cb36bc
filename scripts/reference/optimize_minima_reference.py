"""Reference minima for the geometry-optimiser tests (tests/data/optimize_minima.json).

For each molecule and force field ("uff", "mmff94"): the library's embedded
start (written into the file, so the tests do not depend on the embedder; an
existing file's starts are kept), and the reference minimum from that start.
UFF: the lowest energy SciPy's L-BFGS-B reaches on the library's own energy
(uff_energy, three-point numerical gradients), polished from its own result
until it no longer moves; the library's UFF is its own form, so another
package's minima would be minima of another surface. MMFF94: the published
field, so RDKit's MMFFOptimizeMolecule (maxIters 10000) from the same start,
its energy as RDKit reports it; mmff94_start_kcal_mol is the library's energy
at the start.
Run from the repository root after `make build`:

    PYTHONPATH=build/python .reference-env/bin/python scripts/reference/optimize_minima_reference.py
"""
import json

import numpy as np
from scipy.optimize import minimize

import tessanor
from rdkit import Chem
from rdkit.Chem import rdForceFieldHelpers as ffh
from rdkit.Geometry import Point3D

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
    return best


def rdkit_mmff_minimum(smiles, coords):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    conf = Chem.Conformer(mol.GetNumAtoms())
    for a in range(mol.GetNumAtoms()):
        conf.SetAtomPosition(a, Point3D(*coords[3 * a:3 * a + 3]))
    mol.AddConformer(conf, assignId=True)
    assert ffh.MMFFOptimizeMolecule(mol, maxIters=10000) == 0, smiles
    return ffh.MMFFGetMoleculeForceField(mol, ffh.MMFFGetMoleculeProperties(mol)).CalcEnergy()


def main():
    out = {"seed": SEED, "molecules": []}
    try:
        with open("tests/data/optimize_minima.json") as fh:
            kept = {m["name"]: m for m in json.load(fh)["molecules"]}
    except FileNotFoundError:
        kept = {}
    for name, smiles in MOLECULES:
        if name in kept:
            row = {k: kept[name][k] for k in ("name", "smiles", "elements", "coords")}
        else:
            conf = tessanor.embed(smiles, seed=SEED)
            assert conf.is_ok(), name
            row = {"name": name, "smiles": smiles, "elements": list(conf.elements),
                   "coords": [round(v, 6) for v in conf.coords]}
        row["uff_start_kcal_mol"] = tessanor.uff_energy(smiles, row["coords"])
        row["uff_minimum_kcal_mol"] = relax(tessanor.uff_energy, smiles, row["coords"])
        row["mmff94_start_kcal_mol"] = tessanor.mmff94_energy(smiles, row["coords"])
        row["mmff94_minimum_kcal_mol"] = rdkit_mmff_minimum(smiles, row["coords"])
        print(name, row["uff_minimum_kcal_mol"], row["mmff94_start_kcal_mol"], row["mmff94_minimum_kcal_mol"], flush=True)
        out["molecules"].append(row)
    with open("tests/data/optimize_minima.json", "w") as fh:
        json.dump(out, fh, indent=1)
        fh.write("\n")


if __name__ == "__main__":
    main()
