"""Reference GFN2-xTB minima for the geometry-optimiser tests (tests/data/optimize_gfn2_geometric.json).

geomeTRIC 1.1.1 (TRIC coordinates, default criteria) driving tblite's GFN2-xTB
from the library's embedded start of each molecule: the start, geomeTRIC's
final geometry, tblite's energy there and the gradient evaluations it took.
Run from the repository root after `make build`:

    PYTHONPATH=build/python OMP_NUM_THREADS=1 .reference-env/bin/python scripts/reference/optimize_gfn2_reference.py
"""
import contextlib
import io
import json
import logging
import os
import tempfile

import numpy as np

import tessanor

MOLECULES = [("water", "O"), ("ammonia", "N"), ("ethanol", "CCO"), ("acetic_acid", "CC(=O)O"),
             ("acetonitrile", "CC#N"), ("phenol", "c1ccccc1O"), ("butane", "CCCC"), ("paracetamol", "CC(=O)Nc1ccc(O)cc1")]
SEED = 7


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
            calc = Calculator("GFN2-xTB", self.numbers, np.array(coords).reshape(-1, 3))
            calc.set("verbosity", 0)
            res = calc.singlepoint()
            return {"energy": res.get("energy"), "gradient": res.get("gradient").ravel()}

    out = {"seed": SEED, "molecules": []}
    for name, smiles in MOLECULES:
        conf = tessanor.embed(smiles, seed=SEED)
        elements, coords = list(conf.elements), [round(v, 6) for v in conf.coords]
        mol = geometric.molecule.Molecule()
        mol.elem = [geometric.molecule.Elements[z] for z in elements]
        mol.xyzs = [np.array(coords).reshape(-1, 3)]
        engine = TbliteEngine(mol, elements)
        with tempfile.TemporaryDirectory() as scratch, contextlib.redirect_stdout(io.StringIO()), \
                contextlib.redirect_stderr(io.StringIO()):
            progress = geometric.optimize.run_optimizer(customengine=engine, check=1,
                                                        input=os.path.join(scratch, "run.tmp"))
        final = [round(float(v), 8) for v in progress.xyzs[-1].ravel()]
        out["molecules"].append({"name": name, "smiles": smiles, "elements": elements, "coords": coords,
                                 "geometric_coords": final, "tblite_energy_hartree": float(progress.qm_energies[-1]),
                                 "geometric_gradient_evaluations": engine.calls})
        print(name, engine.calls, progress.qm_energies[-1], flush=True)
    with open("tests/data/optimize_gfn2_geometric.json", "w") as fh:
        json.dump(out, fh, indent=1)
        fh.write("\n")


if __name__ == "__main__":
    main()
