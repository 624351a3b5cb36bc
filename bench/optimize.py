"""Geometry optimiser against its peers on the same surfaces, printing ratios.

UFF: on the molecules of tests/data/optimize_minima.json and the first drug-like
SMILES of tests/data/druglike_200.smi, `optimize` (default criteria) from the
library's embedding against SciPy's L-BFGS-B on the same energy (the library's
UFF is its own form, so RDKit's optimiser minimises another surface): energy
difference and gradient evaluations.

MMFF94 (the published field): from the same starts, `optimize(method="mmff94")`
against RDKit's MMFFOptimizeMolecule (maxIters 10000), side by side on one
thread: energy difference and wall time, with the load average.

GFN2 (once the method has a gradient): geomeTRIC 1.1.1 (TRIC, default criteria)
driving tblite's GFN2-xTB, and ASE's LBFGS (fmax 0.01 eV/Å) on tblite, from the
same starts: minima RMSD, energy at geomeTRIC's geometry, gradient evaluations
and wall time per molecule (one thread each).

Large molecules (about 300 atoms: a polymer, a peptide, a lipid), where the
optimiser takes its steps in Cartesians: UFF `optimize` against RDKit's UFF
optimiser (its own UFF, run to its convergence) from the same start, time and
steps side by side; and the optimiser's own time per step (the run's time less
its gradient evaluations, timed apart at the start geometry) beside one GFN2
gradient at that size.

    PYTHONPATH=build/python OMP_NUM_THREADS=1 TESSANOR_NUM_THREADS=1 .reference-env/bin/python bench/optimize.py [--n 20] [--large-only | --mmff94-only]
"""
import argparse
import json
import os
import pathlib
import time

import numpy as np

import tessanor
from _geometric_tblite import geometric_minimum

ROOT = pathlib.Path(__file__).resolve().parents[1]
BOHR = 1.8897259886
EV_PER_HARTREE = 27.21138505


def scipy_relax(energy, smiles, x0):
    from scipy.optimize import minimize
    r = minimize(lambda x: energy(smiles, list(x)), np.array(x0), jac="3-point", method="L-BFGS-B",
                 options={"maxiter": 5000, "gtol": 1e-6})
    return r.fun, r.njev


def starts(n):
    rows = [(m["name"], m["smiles"]) for m in json.loads((ROOT / "tests/data/optimize_minima.json").read_text())["molecules"]]
    for line in (ROOT / "tests/data/druglike_200.smi").read_text().splitlines()[:n]:
        if line.strip():
            smiles = line.split()[0]
            rows.append((smiles[:24], smiles))
    for name, smiles in rows:
        conf = tessanor.embed(smiles, seed=7)
        if conf.is_ok():
            yield name, smiles, list(conf.elements), list(conf.coords)


def rdkit_mmff(smiles, coords):
    from rdkit import Chem
    from rdkit.Chem import rdForceFieldHelpers as ffh
    from rdkit.Geometry import Point3D
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    conf = Chem.Conformer(mol.GetNumAtoms())
    for a in range(mol.GetNumAtoms()):
        conf.SetAtomPosition(a, Point3D(*coords[3 * a:3 * a + 3]))
    mol.AddConformer(conf, assignId=True)
    t = time.perf_counter()
    ffh.MMFFOptimizeMolecule(mol, maxIters=10000)
    dt = time.perf_counter() - t
    return ffh.MMFFGetMoleculeForceField(mol, ffh.MMFFGetMoleculeProperties(mol)).CalcEnergy(), dt


def mmff94(n):
    print("\nmmff94: optimize (its default criteria, tight) vs RDKit MMFFOptimizeMolecule, one thread each")
    print(f"{'molecule':26s} {'atoms':>5s} {'dE kcal/mol':>12s} {'ours s':>8s} {'RDKit s':>8s} {'ratio':>6s}")
    t_ours = t_ref = t_unchecked = 0.0
    for name, smiles, elements, coords in starts(n):
        t = time.perf_counter()
        r = tessanor.optimize(elements, coords, "mmff94", smiles=smiles, max_steps=1000)
        dt = time.perf_counter() - t
        t = time.perf_counter()
        tessanor.optimize(elements, coords, "mmff94", smiles=smiles, max_steps=1000, check_minimum=False)
        t_unchecked += time.perf_counter() - t
        ref_e, ref_t = rdkit_mmff(smiles, coords)
        t_ours += dt
        t_ref += ref_t
        flag = "" if r.converged else "  not converged"
        print(f"{name:26s} {len(elements):5d} {r.energy - ref_e:12.4f} {dt:8.4f} {ref_t:8.4f} {dt / ref_t:6.1f}{flag}")
    print(f"total time {t_ours:.3f} s vs RDKit {t_ref:.3f} s: ratio {t_ours / t_ref:.1f} "
          f"(load average {os.getloadavg()[0]:.2f})")
    print(f"without the minimum check (check_minimum=False): {t_unchecked:.3f} s, ratio {t_unchecked / t_ref:.1f}")


def force_fields(n):
    energies = {"uff": tessanor.uff_energy}
    for method, energy in energies.items():
        print(f"\n{method}: optimize (default criteria) vs SciPy L-BFGS-B on the same energy")
        print(f"{'molecule':26s} {'atoms':>5s} {'dE kcal/mol':>12s} {'grads':>6s} {'scipy':>6s} {'ratio':>6s} {'s':>7s}")
        total, total_ref = 0, 0
        for name, smiles, elements, coords in starts(n):
            t = time.perf_counter()
            r = tessanor.optimize(elements, coords, method, smiles=smiles, max_steps=1000)
            dt = time.perf_counter() - t
            ref_e, ref_g = scipy_relax(energy, smiles, coords)
            total += r.gradient_evaluations
            total_ref += ref_g
            flag = "" if r.converged else "  not converged"
            print(f"{name:26s} {len(elements):5d} {r.energy - ref_e:12.4f} {r.gradient_evaluations:6d} {ref_g:6d} "
                  f"{r.gradient_evaluations / ref_g:6.2f} {dt:7.3f}{flag}")
        print(f"total gradient evaluations {total} vs {total_ref}: ratio {total / total_ref:.2f}")


def gfn2(n):
    try:
        tessanor.optimize([1, 1], [0, 0, 0, 0, 0, 0.75], "gfn2", max_steps=1)
    except ValueError as error:
        print(f"\ngfn2: skipped ({error})")
        return
    print("\ngfn2: optimize vs geomeTRIC (TRIC) + tblite, and ASE LBFGS (fmax 0.01 eV/Å) + tblite")
    print(f"{'molecule':26s} {'RMSD':>7s} {'dE Eh':>10s} {'grads':>6s} {'geomTRIC':>8s} {'ASE':>5s} {'t ratio':>7s}")
    rmsds = []
    for name, smiles, elements, coords in starts(n):
        t = time.perf_counter()
        ours = tessanor.optimize(elements, coords, "gfn2")
        t_ours = time.perf_counter() - t
        t = time.perf_counter()
        ref_xyz, _, ref_calls, _ = geometric_minimum(elements, coords, "gfn2")
        t_ref = time.perf_counter() - t
        ref_e = tessanor.gfn2_calculate(elements, list(ref_xyz.ravel())).total_energy / EV_PER_HARTREE
        rmsd = tessanor.rmsd(ours.coords, list(ref_xyz.ravel())).rmsd
        from ase import Atoms
        from ase.optimize import LBFGS
        from tblite.ase import TBLite
        atoms = Atoms(numbers=elements, positions=np.array(coords).reshape(-1, 3))
        atoms.calc = TBLite(method="GFN2-xTB", verbosity=0)
        opt = LBFGS(atoms, logfile=None)
        opt.run(fmax=0.01, steps=1000)
        print(f"{name:26s} {rmsd:7.4f} {ours.energy / EV_PER_HARTREE - ref_e:10.2e} {ours.gradient_evaluations:6d} "
              f"{ref_calls:8d} {opt.nsteps + 1:5d} {t_ours / t_ref:7.2f}")
        rmsds.append(rmsd)
    print(f"gfn2: {sum(r <= 0.01 for r in rmsds)} of {len(rmsds)} minima within 0.01 A RMSD of geomeTRIC's")


LARGE = {
    "polymer C100H202": "C" * 100,
    "peptide (AGS)10": "N" + "CC(=O)NC(C)C(=O)NC(CO)C(=O)N" * 10 + "CC(=O)O",
    "cardiolipin C22": "OC(COP(=O)(O)OCC(COC(=O)" + "C" * 21 + ")OC(=O)" + "C" * 21 + ")COP(=O)(O)OCC(COC(=O)"
                       + "C" * 21 + ")OC(=O)" + "C" * 21,
}


def seconds_per_gradient(elements, coords, method, smiles=None, repeat=3):
    t = time.perf_counter()
    for _ in range(repeat):
        tessanor.energy_and_gradient(elements, coords, method, smiles=smiles)
    return (time.perf_counter() - t) / repeat


def large():
    from rdkit import Chem
    from rdkit.Chem import AllChem
    print(f"\nlarge molecules, one thread (load average {os.getloadavg()[0]:.1f})")
    print(f"{'molecule':18s} {'atoms':>5s} {'steps':>6s} {'s':>7s} {'rdkit it':>8s} {'rdkit s':>8s} {'ratio':>6s} "
          f"{'own ms/step':>11s} {'gfn2 grad s':>11s} {'own/grad':>8s}")
    for name, smiles in LARGE.items():
        conf = tessanor.embed(smiles, seed=1)
        elements, coords = list(conf.elements), list(conf.coords)
        t = time.perf_counter()
        ours = tessanor.optimize(elements, coords, "uff", smiles=smiles, max_steps=5000)
        t_ours = time.perf_counter() - t
        own = (t_ours - ours.gradient_evaluations * seconds_per_gradient(elements, coords, "uff", smiles, 20)) / ours.steps
        mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
        rd = Chem.Conformer(mol.GetNumAtoms())
        for i in range(mol.GetNumAtoms()):
            rd.SetAtomPosition(i, coords[3 * i:3 * i + 3])
        mol.RemoveAllConformers()
        mol.AddConformer(rd)
        ff = AllChem.UFFGetMoleculeForceField(mol)
        ff.Initialize()
        # RDKit's own criteria are far tighter than the optimiser's default set,
        # and on long chains it creeps along the torsions for tens of thousands
        # of iterations: it gets ten times its default of 200.
        t = time.perf_counter()
        rd_converged = ff.Minimize(maxIts=2000) == 0
        t_ref = time.perf_counter() - t
        t_grad = seconds_per_gradient(elements, coords, "gfn2", repeat=1)
        print(f"{name:18s} {len(elements):5d} {ours.steps:6d} {t_ours:7.2f} {'2000' if not rd_converged else '<2000':>8s} {t_ref:8.2f} "
              f"{t_ours / t_ref:6.2f} {1e3 * own:11.2f} {t_grad:11.2f} {own / t_grad:8.1e}"
              f"{'' if ours.converged else '  (not converged)'}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--n", type=int, default=20, help="drug-like molecules beside the small ones")
    parser.add_argument("--large-only", action="store_true", help="only the 300-atom section")
    parser.add_argument("--mmff94-only", action="store_true", help="only the MMFF94 section")
    args = parser.parse_args()
    if args.mmff94_only:
        mmff94(args.n)
        return
    if not args.large_only:
        force_fields(args.n)
        mmff94(args.n)
        gfn2(args.n)
    large()


if __name__ == "__main__":
    main()
