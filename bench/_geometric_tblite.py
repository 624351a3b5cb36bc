"""geomeTRIC (TRIC) driving tblite: the reference optimiser of the
tight-binding minima, shared by bench/optimize.py and
scripts/measure/xtb_minima_geometric_measure.py. Needs the reference
environment (geomeTRIC 1.1.1, tblite 0.8)."""
import contextlib
import io
import os
import tempfile

import numpy as np

BOHR = 1.8897259886
# The library's method names and tblite's for the same published method.
TBLITE_METHODS = {"gfn2": "GFN2-xTB", "gfn1": "GFN1-xTB"}


def geometric_minimum(elements, coords, method="gfn2", convergence="default", max_steps=300):
    """geomeTRIC's end point from flat `coords` (Å) on tblite's `method`:
    (coords Å as an (n, 3) array, energy Eh, gradient evaluations, converged).
    `convergence` is "default" (geomeTRIC's GAU set, the one `optimize` copies)
    or "tight" (GAU_TIGHT, which `optimize(convergence="tight")` copies)."""
    import geometric.engine
    import geometric.errors
    import geometric.molecule
    import geometric.optimize
    from tblite.interface import Calculator

    name = TBLITE_METHODS[method]

    class TbliteEngine(geometric.engine.Engine):
        def __init__(self, molecule):
            super().__init__(molecule)
            self.calls = 0

        def calc_new(self, xyz, dirname):
            self.calls += 1
            calc = Calculator(name, np.array(elements), np.array(xyz).reshape(-1, 3))
            calc.set("verbosity", 0)
            res = calc.singlepoint()
            return {"energy": res.get("energy"), "gradient": res.get("gradient").ravel()}

    mol = geometric.molecule.Molecule()
    mol.elem = [geometric.molecule.Elements[z] for z in elements]
    mol.xyzs = [np.array(coords, dtype=float).reshape(-1, 3)]
    engine = TbliteEngine(mol)
    sets = {"default": "GAU", "tight": "GAU_TIGHT"}
    # geomeTRIC writes its log and trajectory beside its input, and its logging
    # configuration (read at each call) copies the log to stderr: the files go
    # to a scratch folder, the copies nowhere.
    with (tempfile.TemporaryDirectory() as scratch, contextlib.redirect_stdout(io.StringIO()),
          contextlib.redirect_stderr(io.StringIO())):
        try:
            progress = geometric.optimize.run_optimizer(
                customengine=engine, check=1, convergence_set=sets[convergence], maxiter=max_steps,
                input=os.path.join(scratch, "run.tmp"))
        except geometric.errors.GeomOptNotConvergedError:
            return None, None, engine.calls, False
    return progress.xyzs[-1], float(progress.qm_energies[-1]), engine.calls, True


def tblite_energy(elements, coords, method="gfn2"):
    """tblite's energy (Eh) of `method` at flat or (n, 3) `coords` in Å."""
    from tblite.interface import Calculator
    calc = Calculator(TBLITE_METHODS[method], np.array(elements), np.array(coords, dtype=float).reshape(-1, 3) * BOHR)
    calc.set("verbosity", 0)
    return calc.singlepoint().get("energy")

