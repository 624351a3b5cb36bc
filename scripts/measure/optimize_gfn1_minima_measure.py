#!/usr/bin/env python3
"""optimize(method="gfn1") against geomeTRIC 1.1.1 (TRIC, default criteria)
driving tblite's GFN1-xTB, from the same embedded start (seed 7): per
molecule both convergence flags, the largest atom displacement between the
two minima after a Kabsch fit (Å), the energy difference (Eh, both with
GFN1-xTB) and the gradient evaluations. Baker-style small molecules and
drug-like molecules with S, Br or I.

Run: PYTHONPATH=build/python OMP_NUM_THREADS=1 .reference-env/bin/python scripts/measure/optimize_gfn1_minima_measure.py
"""
import contextlib
import io
import logging
import os
import tempfile

import numpy as np

import tessanor

MOLECULES = [
    "O", "N", "CCO", "CC(=O)O", "CC#N", "c1ccccc1O", "CCCC", "C1CC1", "C1CCOC1", "O=C1CC1", "CC(C)=O",
    "C#CC=C", "OC1CCCCC1", "c1ccncc1", "CN(C)C=O", "FC(F)=C", "O=S(=O)(N)c1ccccc1", "CSc1ccc(Br)cc1",
    "Ic1ccc(O)cc1", "CC(=O)Nc1ccc(S)cc1", "BrCC(=O)C", "O=C(O)c1ccc(I)cc1", "CS(=O)c1ccccc1",
]
SEED = 7
BOHR = 1.8897259886


def kabsch_max_deviation(a, b):
    a = a - a.mean(axis=0)
    b = b - b.mean(axis=0)
    u, _, vt = np.linalg.svd(a.T @ b)
    d = np.sign(np.linalg.det(u @ vt))
    rot = u @ np.diag([1.0, 1.0, d]) @ vt
    return float(np.max(np.linalg.norm(a @ rot - b, axis=1)))


def main():
    logging.getLogger("geometric").setLevel(logging.ERROR)
    import geometric.engine
    import geometric.molecule
    import geometric.optimize
    from tblite.interface import Calculator

    class TbliteEngine(geometric.engine.Engine):
        def __init__(self, molecule, numbers):
            super().__init__(molecule)
            self.numbers = np.array(numbers)
            self.calls = 0

        def calc_new(self, coords, dirname):
            self.calls += 1
            calc = Calculator("GFN1-xTB", self.numbers, np.array(coords).reshape(-1, 3))
            calc.set("verbosity", 0)
            res = calc.singlepoint()
            return {"energy": res.get("energy"), "gradient": res.get("gradient").ravel()}

    worst = 0.0
    for smiles in MOLECULES:
        conf = tessanor.embed(smiles, seed=SEED)
        elements, coords = list(conf.elements), list(conf.coords)
        mol = geometric.molecule.Molecule()
        mol.elem = [geometric.molecule.Elements[z] for z in elements]
        mol.xyzs = [np.array(coords).reshape(-1, 3)]
        engine = TbliteEngine(mol, elements)
        with tempfile.TemporaryDirectory() as scratch, contextlib.redirect_stdout(io.StringIO()), \
                contextlib.redirect_stderr(io.StringIO()):
            progress = geometric.optimize.run_optimizer(customengine=engine, check=1,
                                                        input=os.path.join(scratch, "run.tmp"))
        theirs = progress.xyzs[-1]
        ours = tessanor.optimize(elements, coords, method="gfn1")
        dev = kabsch_max_deviation(np.array(ours.coords).reshape(-1, 3), theirs)
        calc = Calculator("GFN1-xTB", np.array(elements), np.array(ours.coords).reshape(-1, 3) * BOHR)
        calc.set("verbosity", 0)
        de = calc.singlepoint().get("energy") - progress.qm_energies[-1]
        worst = max(worst, dev)
        print(f"{smiles:24s} ours converged {ours.converged} ({ours.gradient_evaluations:3d} evaluations)  "
              f"geomeTRIC {engine.calls:3d}  max deviation {dev:.4f} A  E(ours) - E(geomeTRIC) {de:+.2e} Eh",
              flush=True)
    print(f"{len(MOLECULES)} molecules: largest deviation {worst:.4f} A")


if __name__ == "__main__":
    main()
