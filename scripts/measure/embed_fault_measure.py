#!/usr/bin/env python3
"""Broken bonds and angles in tessanor's conformers next to RDKit's ETKDG v3,
each against its own MMFF-relaxed geometry. Needs RDKit and tessanor; it runs
outside the test suite:

    PYTHONPATH=build/python .reference-env/bin/python scripts/measure/embed_fault_measure.py \
        [--processes 3] [--dump run.json] [--baseline old.json] [--rdkit-cache rdkit.json]
    (22 min with the defaults on an 8-core machine at load average 60-90; --rdkit-cache
    saves RDKit's share on a second run)

Set: tests/data/druglike_200.smi, tests/data/drug_like_smiles.txt and
tests/data/smarts_bench_molecules.smi (the NCI-derived set), in that order,
first occurrence of each canonical SMILES kept, MMFF94 parameters required
(RDKit), seeds 1 to 5.

Per molecule and seed, for both toolkits: the embedded conformer (atoms in
SMILES order, then the hydrogens of each atom in turn, as Chem.AddHs numbers
them) is relaxed with MMFF94 (MMFFOptimizeMolecule, maxIters 10000, starting
from that conformer) and compared with it:
- a bond fault, counted two ways, the same for both toolkits:
  by RDKit's bounds: a bond more than 0.25 A off its relaxed length, or more
  than 0.1 A outside its distance bounds (RDKit's GetMoleculeBoundsMatrix,
  triangle smoothed);
  by the references: the same, and also more than 0.1 A plus half the
  width of RDKit's window from its relaxed MMFF94 length, so a fault is a
  bond that neither reference supports. RDKit's bounds come from a radius
  formula that lies 0.1-0.2 A from measured structures for some groups
  (nitro N-O, P=S, peroxide O-O, phosphate P-O; MMFF94 agrees with GFN2-xTB
  there, scripts/measure/bond_length_survey.py), and MMFF94 mistypes others
  (pyrylium, phosphazenes); where the two disagree, a bond supported by
  either is not counted. The bonds that RDKit's bounds alone call faults are
  listed by class;
- an angle fault: a bond angle more than 40 degrees off its relaxed value;
- the all-atom RMSD to the relaxed geometry after superposition.
Printed: the conformers with a bond fault and with an angle fault for each
toolkit, embedding failures, RMSD median and mean, and every tessanor fault;
from tessanor's attempt log (LOG_ATTEMPTS), the conformers returned by the
fallback and the conformers that had an attempt rejected, by check.
A molecule whose MMFF minimum (the lowest reached from RDKit's conformers of
the five seeds) itself has a bond more than 0.1 A outside its bounds has
bounds that cannot all hold at once; it is listed apart. --baseline names a --dump file of another build: the molecules and
seeds that embedded there and no longer do are listed.
"""
import argparse
import json
import collections
import math
import multiprocessing
import os
import pathlib
import re
import statistics
import tempfile

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem, rdDistGeom, rdMolAlign

import tessanor

RDLogger.DisableLog("rdApp.*")
DATA = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data"
SOURCES = ("druglike_200.smi", "drug_like_smiles.txt", "smarts_bench_molecules.smi")
SEEDS = (1, 2, 3, 4, 5)
BOND_OFF_RELAXED = 0.25
BOND_OUTSIDE_BOUNDS = 0.1
ANGLE_OFF_RELAXED = 40.0


def molecule_set():
    seen, out = set(), []
    for name in SOURCES:
        for line in (DATA / name).read_text().splitlines():
            if not line.strip():
                continue
            smiles = line.split()[0]
            mol = Chem.MolFromSmiles(smiles)
            if mol is None:
                continue
            canonical = Chem.MolToSmiles(mol)
            if canonical in seen:
                continue
            seen.add(canonical)
            if AllChem.MMFFHasAllMoleculeParams(Chem.AddHs(mol)):
                out.append(smiles)
    return out


def with_coords(smiles, coords):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    conf = Chem.Conformer(mol.GetNumAtoms())
    for k in range(mol.GetNumAtoms()):
        conf.SetAtomPosition(k, coords[3 * k:3 * k + 3])
    mol.AddConformer(conf, assignId=True)
    return mol


def relaxed(mol):
    out = Chem.Mol(mol)
    AllChem.MMFFOptimizeMolecule(out, maxIters=10000)
    return out


def angle(p, i, j, k):
    u, v = p[i] - p[j], p[k] - p[j]
    c = u.DotProduct(v) / (u.Length() * v.Length())
    return math.degrees(math.acos(max(-1.0, min(1.0, c))))


def bounds_of(mol):
    return rdDistGeom.GetMoleculeBoundsMatrix(mol)


def bond_class(mol, i, j):
    """Element, neighbour count and charge of each end, and the written order."""
    def end(k):
        a = mol.GetAtomWithIdx(k)
        charge = a.GetFormalCharge()
        return f"{a.GetSymbol()}{a.GetDegree()}{'+' if charge > 0 else '-' if charge < 0 else ''}"
    order = {1.0: "-", 1.5: ":", 2.0: "=", 3.0: "#"}.get(mol.GetBondBetweenAtoms(i, j).GetBondTypeAsDouble(), "~")
    return order.join(sorted((end(i), end(j))))


def is_bond_fault(length, relaxed_length, lower, upper):
    return (abs(length - relaxed_length) > BOND_OFF_RELAXED or length < lower - BOND_OUTSIDE_BOUNDS
            or length > upper + BOND_OUTSIDE_BOUNDS)


def is_unsupported(length, relaxed_length, lower, upper):
    """Off RDKit's bounds and off the MMFF94 length by the same tolerance."""
    return (is_bond_fault(length, relaxed_length, lower, upper)
            and abs(length - relaxed_length) > (upper - lower) / 2 + BOND_OUTSIDE_BOUNDS)


def faults(mol, bounds):
    """Bond faults (by RDKit's bounds and by both references), angle faults
    and RMSD of a conformer against its relaxation."""
    ref = relaxed(mol)
    p, q = mol.GetConformer().GetPositions(), ref.GetConformer().GetPositions()
    p = [Chem.rdGeometry.Point3D(*x) for x in p]
    q = [Chem.rdGeometry.Point3D(*x) for x in q]
    bonds, bonds_ref, mmff_supported, rdkit_supported, angles = [], [], [], [], []
    for bond in mol.GetBonds():
        i, j = sorted((bond.GetBeginAtomIdx(), bond.GetEndAtomIdx()))
        d, r = (p[i] - p[j]).Length(), (q[i] - q[j]).Length()
        lower, upper = float(bounds[j][i]), float(bounds[i][j])
        row = [i, j, round(d, 3), round(r, 3), round(lower, 3), round(upper, 3)]
        if is_unsupported(d, r, lower, upper):
            bonds_ref.append(row + [bond_class(mol, i, j)])
        elif is_bond_fault(d, r, lower, upper):
            mmff_supported.append(bond_class(mol, i, j))
        elif abs(d - r) > (upper - lower) / 2 + BOND_OUTSIDE_BOUNDS:
            rdkit_supported.append(bond_class(mol, i, j))
        if is_bond_fault(d, r, lower, upper):
            bonds.append(row)
    for atom in mol.GetAtoms():
        j = atom.GetIdx()
        nb = [a.GetIdx() for a in atom.GetNeighbors()]
        for x in range(len(nb)):
            for y in range(x + 1, len(nb)):
                a, b = angle(p, nb[x], j, nb[y]), angle(q, nb[x], j, nb[y])
                if abs(a - b) > ANGLE_OFF_RELAXED:
                    angles.append([nb[x], j, nb[y], round(a, 1), round(b, 1)])
    rmsd = rdMolAlign.AlignMol(Chem.Mol(mol), ref, atomMap=[(k, k) for k in range(mol.GetNumAtoms())])
    return {"bonds": bonds, "bonds_ref": bonds_ref, "mmff_supported": mmff_supported,
            "rdkit_supported": rdkit_supported, "angles": angles,
            "rmsd": round(rmsd, 4)}


def cannot_hold(mol, bounds):
    """Bonds more than 0.1 A outside their bounds in the lowest of the MMFF
    minima reached from RDKit's conformers of seeds 1 to 5 (a broken start
    can relax into a broken local minimum; the lowest one is sound): the
    bounds of such a molecule cannot all hold at once."""
    best, best_energy = None, math.inf
    props = AllChem.MMFFGetMoleculeProperties(mol)
    for seed in SEEDS:
        params = AllChem.ETKDGv3()
        params.randomSeed = seed
        m = Chem.Mol(mol)
        if AllChem.EmbedMolecule(m, params) != 0:
            continue
        m = relaxed(m)
        energy = AllChem.MMFFGetMoleculeForceField(m, props).CalcEnergy()
        if energy < best_energy:
            best, best_energy = m, energy
    if best is None:
        return None
    ref = best.GetConformer()
    out = []
    for bond in best.GetBonds():
        i, j = sorted((bond.GetBeginAtomIdx(), bond.GetEndAtomIdx()))
        d = (ref.GetAtomPosition(i) - ref.GetAtomPosition(j)).Length()
        if d < bounds[j][i] - BOND_OUTSIDE_BOUNDS or d > bounds[i][j] + BOND_OUTSIDE_BOUNDS:
            out.append([i, j, round(d, 3), round(float(bounds[j][i]), 3), round(float(bounds[i][j]), 3)])
    return out


def logged_embed(smiles, seed):
    """tessanor.embed with LOG_ATTEMPTS on: the result, the rejections by
    check name, and, when the conformer came from the fallback (not from an
    attempt logged as SUCCESS after every check), the reason logged for it;
    False otherwise."""
    os.environ["LOG_ATTEMPTS"] = "1"
    with tempfile.TemporaryFile() as log:
        saved = os.dup(2)
        os.dup2(log.fileno(), 2)
        try:
            r = tessanor.embed(smiles, seed)
        finally:
            os.dup2(saved, 2)
            os.close(saved)
        log.seek(0)
        lines = log.read().decode(errors="replace").splitlines()
    rejected = collections.Counter(m.group(1) for line in lines if (m := re.search(r"→ (.*) check failed", line)))
    # The fallback names the proof that the bounds cannot all hold, both when
    # it keeps the closest attempt and when it stops the pair checks.
    reasons = [m.group(1) for line in lines if (m := re.search(r"cannot all hold \((.*)\)", line))]
    fallback = r.is_ok() and (bool(reasons) or not lines or not lines[-1].endswith("SUCCESS"))
    return r, dict(rejected), fallback and (reasons[-1] if reasons else "no proof logged")


def measure_ours(task):
    smiles, seed = task
    r, rejected, fallback = logged_embed(smiles, seed)
    out = {"smiles": smiles, "seed": seed, "ok": r.is_ok(), "rejected": rejected, "fallback": fallback}
    if not r.is_ok():
        out["error"] = r.error
        return out
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    if [a.GetAtomicNum() for a in mol.GetAtoms()] != list(r.elements):
        out["ok"], out["error"] = False, "atom order differs from RDKit's"
        return out
    mol = with_coords(smiles, r.coords)
    out.update(faults(mol, bounds_of(mol)))
    return out


def measure_rdkit(task):
    smiles, seed = task
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    params = AllChem.ETKDGv3()
    params.randomSeed = seed
    out = {"smiles": smiles, "seed": seed, "ok": AllChem.EmbedMolecule(mol, params) == 0}
    if out["ok"]:
        out.update(faults(mol, bounds_of(mol)))
    return out


def exempt_of(smiles):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    return smiles, cannot_hold(mol, bounds_of(mol))


def report(name, rows):
    done = [r for r in rows if r["ok"]]
    rmsd = [r["rmsd"] for r in done]
    print(f"{name}: {len(rows)} conformers, {len(rows) - len(done)} embedding failures; "
          f"bond faults by RDKit's bounds {sum(bool(r['bonds']) for r in done)} conformers "
          f"({len({r['smiles'] for r in done if r['bonds']})} molecules), "
          f"by both references {sum(bool(r['bonds_ref']) for r in done)} conformers "
          f"({len({r['smiles'] for r in done if r['bonds_ref']})} molecules); "
          f"angle faults (> {ANGLE_OFF_RELAXED:.0f} deg) {sum(bool(r['angles']) for r in done)} conformers, "
          f"{sum(len(r['angles']) for r in done)} angles; "
          f"RMSD to MMFF median {statistics.median(rmsd):.3f} A, mean {statistics.mean(rmsd):.3f} A")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--processes", type=int, default=3)
    parser.add_argument("--dump", help="write tessanor's per-conformer rows here")
    parser.add_argument("--baseline", help="a --dump file of another build, for embedding failures")
    parser.add_argument("--rdkit-cache", help="RDKit's rows: read when the file exists, else written")
    parser.add_argument("--limit", type=int, default=0, help="first N molecules only")
    args = parser.parse_args()
    smiles_list = molecule_set()
    if args.limit:
        smiles_list = smiles_list[:args.limit]
    tasks = [(s, seed) for s in smiles_list for seed in SEEDS]
    print(f"{len(smiles_list)} molecules x seeds {SEEDS[0]}-{SEEDS[-1]}")
    with multiprocessing.Pool(args.processes) as pool:
        ours = pool.map(measure_ours, tasks, chunksize=4)
        cache = pathlib.Path(args.rdkit_cache) if args.rdkit_cache else None
        rd = json.loads(cache.read_text()) if cache is not None and cache.exists() else None
        if rd is None or any(r["ok"] and "rdkit_supported" not in r for r in rd):
            rd = pool.map(measure_rdkit, tasks, chunksize=4)
            if cache is not None:
                cache.write_text(json.dumps(rd))
        faulty = sorted({r["smiles"] for r in ours if r["ok"] and r["bonds"]}
                        | {r["smiles"] for r in rd if r["ok"] and r["bonds"]})
        exempt = {s: why for s, why in pool.map(exempt_of, faulty) if why}
    if args.dump:
        pathlib.Path(args.dump).write_text(json.dumps(ours))
    report("tessanor", ours)
    report("RDKit ETKDGv3", rd)
    for name, rows in (("tessanor", ours), ("RDKit ETKDGv3", rd)):
        kept = [r for r in rows if r["ok"] and r["smiles"] not in exempt]
        print(f"{name} without the molecules whose bounds cannot all hold: bond faults "
              f"{sum(bool(r['bonds']) for r in kept)} conformers")
    print(f"molecules whose bounds cannot all hold at once (bonds of the MMFF minimum "
          f"> {BOND_OUTSIDE_BOUNDS} A outside their bounds: i j length lower upper): {len(exempt)}")
    for s, why in exempt.items():
        print(f"  {s}: {why}")
    print("tessanor bond faults by RDKit's bounds (i j length relaxed lower upper):")
    for r in ours:
        if r["ok"] and r["bonds"]:
            print(f"  seed {r['seed']} {r['smiles']}{' (exempt)' if r['smiles'] in exempt else ''}: {r['bonds']}")
    for name, rows in (("tessanor", ours), ("RDKit ETKDGv3", rd)):
        supported = collections.Counter(c for r in rows if r["ok"] for c in r["mmff_supported"])
        print(f"{name}: bonds outside RDKit's bounds but within the tolerance of their MMFF94 length, by class: "
              + ", ".join(f"{c} {n}" for c, n in supported.most_common()))
        supported = collections.Counter(c for r in rows if r["ok"] for c in r["rdkit_supported"])
        print(f"{name}: bonds off their MMFF94 length by the tolerance but within RDKit's bounds, by class: "
              + ", ".join(f"{c} {n}" for c, n in supported.most_common()))
        faulted = collections.Counter(b[6] for r in rows if r["ok"] for b in r["bonds_ref"])
        print(f"{name}: bond faults by both references, by class: "
              + ", ".join(f"{c} {n}" for c, n in faulted.most_common()))
    print("tessanor bond faults by both references (i j length relaxed lower upper class):")
    for r in ours:
        if r["ok"] and r["bonds_ref"]:
            print(f"  seed {r['seed']} {r['smiles']}: {r['bonds_ref']}")
    print("tessanor angle faults (i j k angle relaxed):")
    for r in ours:
        if r["ok"] and r["angles"]:
            print(f"  seed {r['seed']} {r['smiles']}: {r['angles']}")
    print("tessanor conformers returned by the fallback (the closest attempt kept, or the pair checks stopped, "
          "for bounds that cannot all hold), with the reason:")
    for r in ours:
        if r.get("fallback"):
            print(f"  seed {r['seed']} {r['smiles']}{' (exempt)' if r['smiles'] in exempt else ''}: {r['fallback']}")
    retried = collections.Counter()
    for r in ours:
        for check in r.get("rejected", {}):
            retried[check] += 1
    print("tessanor conformers with at least one attempt rejected, by check: "
          + ", ".join(f"{check} {count}" for check, count in sorted(retried.items())))
    print("tessanor embedding failures:")
    for r in ours:
        if not r["ok"]:
            print(f"  seed {r['seed']} {r['smiles']}: {r['error']}")
    if args.baseline:
        before = {(r["smiles"], r["seed"]) for r in json.loads(pathlib.Path(args.baseline).read_text()) if r["ok"]}
        lost = [(r["smiles"], r["seed"]) for r in ours if not r["ok"] and (r["smiles"], r["seed"]) in before]
        gained = len({(r["smiles"], r["seed"]) for r in ours if r["ok"]} - before)
        print(f"against the baseline: {len(lost)} conformers no longer embed, {gained} embed that did not")
        for s, seed in lost:
            print(f"  seed {seed} {s}")


if __name__ == "__main__":
    main()
