#!/usr/bin/env python3
"""Which embeddings a change altered: dumps tessanor's conformers of the
embedding fault set (the three SMILES files of scripts/measure/embed_fault_measure.py,
first occurrence of each text kept) for some seeds, and compares two dumps
coordinate for coordinate. Needs tessanor, and numpy for --moved:

    PYTHONPATH=build/python .reference-env/bin/python scripts/tools/embed_bitwise_compare.py \
        dump before.json [--seeds 1 2 3]
    .reference-env/bin/python scripts/tools/embed_bitwise_compare.py compare before.json after.json [--moved 0.01]

The comparison prints how many (molecule, seed) pairs are bit-identical and
lists every molecule that changed. With --moved, it also lists every
conformer whose all-atom RMSD to its other self after superposition (Kabsch)
exceeds that many angstrom, or that embedded in one dump only: a change that
moves a conformer by round-off shows as changed but not as moved.
"""
import argparse
import json
import pathlib
import sys

DATA = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data"
SOURCES = ("druglike_200.smi", "drug_like_smiles.txt", "smarts_bench_molecules.smi")


def molecule_set():
    seen, out = set(), []
    for name in SOURCES:
        for line in (DATA / name).read_text().splitlines():
            fields = line.split()
            if not fields or fields[0].startswith("#") or fields[0] in seen:
                continue
            seen.add(fields[0])
            out.append(fields[0])
    return out


def dump(path, seeds):
    import tessanor

    rows = {}
    for smiles in molecule_set():
        for seed in seeds:
            r = tessanor.embed(smiles, seed=seed)
            rows[f"{smiles} {seed}"] = [float(x).hex() for x in r.coords] if r.is_ok() else r.error
    pathlib.Path(path).write_text(json.dumps(rows))


def superposed_rmsd(a, b):
    import numpy as np

    p = np.array([float.fromhex(x) for x in a]).reshape(-1, 3)
    q = np.array([float.fromhex(x) for x in b]).reshape(-1, 3)
    p, q = p - p.mean(axis=0), q - q.mean(axis=0)
    u, s, vt = np.linalg.svd(p.T @ q)
    s[-1] *= np.sign(np.linalg.det(u @ vt))
    return float(np.sqrt(max((p * p).sum() + (q * q).sum() - 2.0 * s.sum(), 0.0) / len(p)))


def compare(before_path, after_path, moved_limit=None):
    before = json.loads(pathlib.Path(before_path).read_text())
    after = json.loads(pathlib.Path(after_path).read_text())
    same = sum(1 for k in before if after.get(k) == before[k])
    changed = sorted({k.rsplit(" ", 1)[0] for k in before if after.get(k) != before[k]})
    print(f"{same} of {len(before)} (molecule, seed) pairs bit-identical; {len(changed)} molecules changed")
    refused_by_both = {k.rsplit(" ", 1)[0] for k in before
                       if isinstance(before[k], str) and isinstance(after.get(k), str) and after[k] != before[k]}
    for smiles in changed:
        note = " (refused by both, the message differs)" if smiles in refused_by_both else ""
        print(f"  changed: {smiles}{note}")
    if moved_limit is None:
        return
    moved = []
    for k, old in before.items():
        new = after.get(k)
        if new == old or (isinstance(old, str) and isinstance(new, str)):
            continue  # the same conformer, or none in either dump
        both = isinstance(old, list) and isinstance(new, list) and len(old) == len(new)
        rmsd = superposed_rmsd(old, new) if both else None
        if rmsd is None or rmsd > moved_limit:
            moved.append((k, rmsd))
    print(f"{len(moved)} conformers in {len({k.rsplit(' ', 1)[0] for k, _ in moved})} molecules moved by more "
          f"than {moved_limit} A RMSD (or embed in one dump only)")
    for k, rmsd in moved:
        print(f"  moved: {k} {'embeds in one dump only' if rmsd is None else f'{rmsd:.3f}'}")


def main():
    p = argparse.ArgumentParser()
    sub = p.add_subparsers(dest="cmd", required=True)
    d = sub.add_parser("dump")
    d.add_argument("out")
    d.add_argument("--seeds", type=int, nargs="+", default=[1, 2, 3])
    c = sub.add_parser("compare")
    c.add_argument("before")
    c.add_argument("after")
    c.add_argument("--moved", type=float, help="also list conformers moved by more than this RMSD (A)")
    a = p.parse_args()
    if a.cmd == "dump":
        dump(a.out, a.seeds)
    else:
        compare(a.before, a.after, a.moved)
    return 0


if __name__ == "__main__":
    sys.exit(main())
