#!/usr/bin/env python3
"""Bond lengths and shapes of tessanor's conformers next to RDKit's ETKDG v3,
each against its own MMFF-relaxed geometry. Needs RDKit and tessanor:

    PYTHONPATH=build/python .reference-env/bin/python scripts/measure/fused_ring_embed_measure.py [--per-molecule]
    (1 min on an 8-core machine at load average 90)

Sets (scripts/reference/fused_ring_bond_reference.py chooses them): the molecules with a
five-ring in a planar ring fusion, those whose five-rings are fused through
sp3 atoms only, and the 200 drug-like molecules, over the seeds 1 and 2; and a
few single bonds of fused ring systems.

Per molecule and seed, for both toolkits: the embedded conformer is relaxed
with MMFF94 (MMFFOptimizeMolecule, maxIters 10000) and compared with it: the
worst bond error (largest |embedded − relaxed| over all bonds, hydrogens
included) and the all-atom RMSD after superposition. Printed per set: the
median worst bond error, how many conformers have a bond more than 0.15 Å
off, the median and mean RMSD, embedding failures, and for the fused set how
many molecules fail the acceptance (worst bond ≥ 0.10 Å and more than 0.03 Å
worse than RDKit's on the same seed). Stereo: every SMILES of
tests/data/stereo_roundtrip.json and every marked SMILES of the sets, seeds 1
and 2, whose CIP labels read back from tessanor's coordinates must equal those
of the SMILES.
"""
import argparse
import json
import multiprocessing
import pathlib
import statistics
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem, rdMolAlign, rdMolTransforms

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "reference"))
import fused_ring_bond_reference as ref  # noqa: E402

import tessanor  # noqa: E402

RDLogger.DisableLog("rdApp.*")


def with_coords(smiles, coords):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    conf = Chem.Conformer(mol.GetNumAtoms())
    for k in range(mol.GetNumAtoms()):
        conf.SetAtomPosition(k, coords[3 * k:3 * k + 3])
    mol.AddConformer(conf, assignId=True)
    return mol


def compare(mol):
    """(worst bond error, its bond, RMSD) of a conformer against its MMFF relaxation."""
    relaxed = ref.relaxed(mol)
    if relaxed is None:
        return None
    worst, where = -1.0, None
    for (i, j, d), (_, _, r) in zip(ref.bond_lengths(mol), ref.bond_lengths(relaxed)):
        if abs(d - r) > worst:
            worst, where = abs(d - r), (i, j, round(d, 3), round(r, 3))
    rmsd = rdMolAlign.AlignMol(Chem.Mol(mol), relaxed, atomMap=[(k, k) for k in range(mol.GetNumAtoms())])
    return worst, where, rmsd


def measure(task):
    smiles, seed = task
    out = {"smiles": smiles, "seed": seed}
    r = tessanor.embed(smiles, seed)
    rd = ref.etkdg(smiles, seed)
    out["rdkit"] = compare(rd) if rd is not None else None
    if not r.is_ok():
        out["ours"], out["error"] = None, r.error
        return out
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    if [a.GetAtomicNum() for a in mol.GetAtoms()] != list(r.elements):
        out["ours"], out["error"] = None, "atom order differs from RDKit's"
        return out
    out["ours"] = compare(with_coords(smiles, r.coords))
    return out


def stereo_kept(task):
    """None when the SMILES marks no stereo; else whether every CIP label of the
    SMILES comes back from tessanor's coordinates."""
    smiles, seed = task
    mol = Chem.MolFromSmiles(smiles)
    Chem.AssignStereochemistry(mol, cleanIt=True, force=True)
    atoms = {a.GetIdx(): a.GetProp("_CIPCode") for a in mol.GetAtoms() if a.HasProp("_CIPCode")}
    bonds = {b.GetIdx(): str(b.GetStereo()) for b in mol.GetBonds()
             if b.GetStereo() in (Chem.BondStereo.STEREOE, Chem.BondStereo.STEREOZ)}
    if not atoms and not bonds:
        return None
    r = tessanor.embed(smiles, seed)
    if not r.is_ok():
        return False
    m3 = with_coords(smiles, r.coords)
    Chem.AssignStereochemistryFrom3D(m3)
    got_atoms = {k: m3.GetAtomWithIdx(k).GetProp("_CIPCode") if m3.GetAtomWithIdx(k).HasProp("_CIPCode") else None
                 for k in atoms}
    got_bonds = {k: str(m3.GetBondWithIdx(k).GetStereo()) for k in bonds}
    return got_atoms == atoms and got_bonds == bonds


def summary(name, rows, acceptance):
    ours = [r["ours"] for r in rows if r["ours"] is not None]
    rd = [r["rdkit"] for r in rows if r["rdkit"] is not None]
    failures = [(r["smiles"], r["seed"], r["error"]) for r in rows if r["ours"] is None]
    print(f"{name}: {len(rows)} conformers ({len(rows) // 2} molecules x seeds 1, 2)")
    for who, got in (("tessanor", ours), ("RDKit ETKDGv3", rd)):
        worst = [g[0] for g in got]
        rmsd = [g[2] for g in got]
        print(f"  {who:14s} worst bond error median {statistics.median(worst):.3f} A, "
              f"> 0.15 A: {sum(w > 0.15 for w in worst)}/{len(worst)}, > 0.10 A: {sum(w > 0.10 for w in worst)}; "
              f"RMSD to MMFF median {statistics.median(rmsd):.3f} A, mean {statistics.mean(rmsd):.3f} A")
    print(f"  embedding failures: {len(failures)}", *(f"\n    {f}" for f in failures))
    if acceptance:
        bad = sorted({r["smiles"] for r in rows if r["ours"] is None or (
            r["rdkit"] is not None and r["ours"][0] >= 0.10 and r["ours"][0] > r["rdkit"][0] + 0.03)})
        print(f"  molecules failing 'worst < 0.10 A or within 0.03 A of RDKit' on a seed: {len(bad)}")
        for smiles in bad:
            for r in rows:
                if r["smiles"] == smiles:
                    print(f"    seed {r['seed']} {smiles}: ours {r['ours'] and r['ours'][:2]} "
                          f"RDKit {r['rdkit'] and round(r['rdkit'][0], 3)}")


def cases():
    for record in json.loads(ref.OUT.read_text())["cases"] if ref.OUT.exists() else []:
        for seed in ref.SEEDS:
            r = tessanor.embed(record["smiles"], seed)
            text = "embeds" if r.is_ok() else f"no embedding: {r.error}"
            if r.is_ok() and record["pair"]:
                i, j = record["pair"]
                d = rdMolTransforms.GetBondLength(with_coords(record["smiles"], r.coords).GetConformer(), i, j)
                relaxed = next(b[2] for b in record["seeds"][str(seed)]["bonds"] if b[:2] == [i, j])
                text = f"bond {i}-{j} {d:.3f} A (MMFF {relaxed:.3f})"
            print(f"  {record['what']:28s} seed {seed}: {text}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--per-molecule", action="store_true", help="print every conformer's figures")
    parser.add_argument("--processes", type=int, default=3)
    args = parser.parse_args()
    sets = {"fused five-ring set": ref.fused_set(), "five-rings fused through sp3 atoms only (beside the set)":
            ref.saturated_fused_set(), "drug-like set": ref.druglike_set()}
    stereo_smiles = [r["smiles"] for r in json.loads((ref.DATA / "stereo_roundtrip.json").read_text())]
    with multiprocessing.Pool(args.processes) as pool:
        for name, smiles_list in sets.items():
            rows = pool.map(measure, [(s, seed) for s in smiles_list for seed in ref.SEEDS], chunksize=4)
            if args.per_molecule:
                for r in rows:
                    print(f"  {r['seed']} {r['smiles']}: ours {r['ours'] and r['ours'][:2]} "
                          f"RDKit {r['rdkit'] and round(r['rdkit'][0], 3)}")
            summary(name, rows, acceptance=name.startswith("fused"))
        marked = stereo_smiles + [s for smiles_list in sets.values() for s in smiles_list]
        kept = [k for k in pool.map(stereo_kept, [(s, seed) for s in marked for seed in ref.SEEDS]) if k is not None]
        print(f"stereo kept: {sum(kept)}/{len(kept)} marked isomers x seeds")
    print("bonds of fused ring systems:")
    cases()


if __name__ == "__main__":
    main()
