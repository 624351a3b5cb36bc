#!/usr/bin/env python3
"""Whether seeded results depend on the BLAS kernel: the same build run once
per OpenBLAS core type (OPENBLAS_CORETYPE), each in its own process, and the
results compared bit for bit. Needs RDKit (for its molecule sets) and tessanor:

    PYTHONPATH=build/python .reference-env/bin/python scripts/measure/kernel_identity_measure.py [--molecules 500]
        [--seeds 1 2 3] [--kernels default Haswell Sandybridge Prescott]
    (about 5 min on an 8-core machine at load average 15-30, the kernels side by side)

Molecules: the 200 drug-like SMILES of tests/data/druglike_200.smi, then
alternately the lines of tests/data/drug_like_smiles.txt, of
tests/data/embed_stereo_set.smi and of RDKit's NCI sample
(Data/NCI/first_5K.smi, every 10th line), first occurrence kept, until
--molecules are taken.

Per kernel: `embed` of every molecule and seed, `search_conformers` of ten
molecules (5 samples, seed 1), a seeded `md_trajectory_nvt` (200 steps) and a
UFF `optimize` from `embed` conformers of five molecules. Printed per kernel
against the default: the conformers that differ in any bit, those that differ
by more than 1e-3 Å in a coordinate (and the largest difference of a
coordinate), and those that are another conformer (heavy-atom RMSD after
superposition above 0.1 Å) with the largest RMSD; and
whether the search, dynamics and optimisation results are identical. A core
type the machine cannot run (the process fails) is reported as such. The
kernel "no-fma-libm" runs the default BLAS kernel with glibc's libm told that
the CPU has no FMA, AVX or AVX2 (GLIBC_TUNABLES), as on an older x86-64 CPU.
"""
import argparse
import hashlib
import os
import pathlib
import pickle
import subprocess
import sys
import tempfile

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = ROOT / "tests" / "data"


def rdkit_nci():
    from rdkit import RDConfig

    path = pathlib.Path(RDConfig.RDDataDir) / "NCI" / "first_5K.smi"
    lines = path.read_text().splitlines()
    return [line.split()[0] for k, line in enumerate(lines) if k % 10 == 0 and line.strip()]


def lines(name):
    out = []
    for line in (DATA / name).read_text().splitlines():
        line = line.strip()
        if line and not line.startswith("#"):
            out.append(line.split()[0])
    return out


def molecules(count):
    chosen, seen = [], set()

    def take(smiles):
        if smiles not in seen and len(chosen) < count:
            seen.add(smiles)
            chosen.append(smiles)

    for smiles in lines("druglike_200.smi"):
        take(smiles)
    others = [lines("drug_like_smiles.txt"), lines("embed_stereo_set.smi"), rdkit_nci()]
    k = 0
    while len(chosen) < count and any(k < len(o) for o in others):
        for o in others:
            if k < len(o):
                take(o[k])
        k += 1
    return chosen


def child(job_path, out_path):
    """Runs in the process of one kernel: every result, as Python floats."""
    import tessanor

    with open(job_path, "rb") as f:
        job = pickle.load(f)
    out = {"embed": {}, "search": {}, "md": {}, "optimize": {}}
    for smiles in job["molecules"]:
        for seed in job["seeds"]:
            r = tessanor.embed(smiles, seed=seed)
            out["embed"][(smiles, seed)] = (list(r.elements), list(r.coords), r.error)
    for smiles in job["molecules"][:10]:
        try:
            s = tessanor.search_conformers(smiles, n_samples=5, seed=1)
            out["search"][smiles] = [(list(c.coords), c.energy_kcal_mol) for c in s.conformers]
        except RuntimeError as e:
            out["search"][smiles] = str(e)
    for smiles in job["molecules"][:5]:
        r = tessanor.embed(smiles, seed=7)
        if not r.is_ok:
            continue
        t = tessanor.md_trajectory_nvt(smiles, list(r.coords), n_steps=200, seed=11)
        out["md"][smiles] = [list(f.coords) for f in t.frames]
        o = tessanor.optimize(list(r.elements), list(r.coords), method="uff", smiles=smiles)
        out["optimize"][smiles] = (list(o.coords), o.energy, o.steps)
    with open(out_path, "wb") as f:
        pickle.dump(out, f)


def run_kernel(kernel, job_path, workdir):
    env = dict(os.environ)
    env.pop("OPENBLAS_CORETYPE", None)
    if kernel == "no-fma-libm":
        # glibc's libm runs its FMA variants on CPUs that have FMA; this is
        # what a CPU without it (before Haswell) computes.
        env["GLIBC_TUNABLES"] = "glibc.cpu.hwcaps=-AVX2,-FMA,-AVX"
    elif kernel != "default":
        env["OPENBLAS_CORETYPE"] = kernel
    env["OMP_NUM_THREADS"] = "1"
    out_path = pathlib.Path(workdir) / f"{kernel}.pickle"
    proc = subprocess.Popen([sys.executable, __file__, "--child", str(job_path), str(out_path)], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return kernel, proc, out_path


def heavy_rmsd(elements, a, b):
    x = np.array(a).reshape(-1, 3)
    y = np.array(b).reshape(-1, 3)
    heavy = np.array(elements) > 1
    x, y = x[heavy], y[heavy]
    x = x - x.mean(axis=0)
    y = y - y.mean(axis=0)
    u, s, vt = np.linalg.svd(x.T @ y)
    d = np.sign(np.linalg.det(u @ vt))
    s[-1] *= d
    e = max(0.0, (x * x).sum() + (y * y).sum() - 2.0 * s.sum())
    return float(np.sqrt(e / len(x)))


def digest(value):
    return hashlib.sha256(pickle.dumps(value)).hexdigest()[:16]


def compare(name, base, other):
    differ = far = another = 0
    worst = largest_shift = 0.0
    for key, (elements, coords, error) in base["embed"].items():
        o_elements, o_coords, o_error = other["embed"][key]
        if (coords, error) == (o_coords, o_error):
            continue
        differ += 1
        if len(coords) != len(o_coords) or not coords or not o_coords:
            far += 1
            another += 1
            continue
        shift = max(abs(p - q) for p, q in zip(coords, o_coords))
        largest_shift = max(largest_shift, shift)
        if shift > 1e-3:
            far += 1
        rmsd = heavy_rmsd(elements, coords, o_coords)
        if rmsd > 0.1:
            another += 1
            worst = max(worst, rmsd)
    total = len(base["embed"])
    print(f"{name}: embed {differ} of {total} conformers differ in some bit, {far} by more than 1e-3 A, "
          f"{another} another conformer (heavy-atom RMSD > 0.1 A, largest {worst:.2f} A); "
          f"largest coordinate difference {largest_shift:.2g} A")
    for part in ("search", "md", "optimize"):
        same = sum(1 for k in base[part] if base[part][k] == other[part].get(k))
        print(f"{name}: {part} identical on {same} of {len(base[part])} molecules")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--child":
        child(sys.argv[2], sys.argv[3])
        return
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--molecules", type=int, default=500)
    parser.add_argument("--seeds", type=int, nargs="+", default=[1, 2, 3])
    parser.add_argument("--kernels", nargs="+", default=["default", "Haswell", "Sandybridge", "Prescott"])
    args = parser.parse_args()
    mols = molecules(args.molecules)
    print(f"{len(mols)} molecules x seeds {args.seeds}; load average {os.getloadavg()[0]:.1f}")
    with tempfile.TemporaryDirectory() as workdir:
        job_path = pathlib.Path(workdir) / "job.pickle"
        with open(job_path, "wb") as f:
            pickle.dump({"molecules": mols, "seeds": args.seeds}, f)
        runs = [run_kernel(k, job_path, workdir) for k in args.kernels]
        results = {}
        for kernel, proc, out_path in runs:
            _, err = proc.communicate()
            if proc.returncode != 0:
                print(f"{kernel}: does not run here (exit {proc.returncode}): {err.strip().splitlines()[-1:]}")
                continue
            with open(out_path, "rb") as f:
                results[kernel] = pickle.load(f)
            print(f"{kernel}: results {digest(results[kernel])}")
    base_name = args.kernels[0]
    if base_name not in results:
        return
    for kernel in args.kernels[1:]:
        if kernel in results:
            compare(f"{kernel} vs {base_name}", results[base_name], results[kernel])
    print(f"load average {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
