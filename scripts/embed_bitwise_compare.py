#!/usr/bin/env python3
"""Which embeddings a change altered: dumps tessanor's conformers of the
embedding fault set (the three SMILES files of scripts/embed_fault_measure.py,
first occurrence of each text kept) for some seeds, and compares two dumps
coordinate for coordinate. Needs only tessanor:

    PYTHONPATH=build/python python3 scripts/embed_bitwise_compare.py dump before.json [--seeds 1 2 3]
    PYTHONPATH=build/python python3 scripts/embed_bitwise_compare.py compare before.json after.json

The comparison prints how many (molecule, seed) pairs are bit-identical and
lists every molecule that changed.
"""
import argparse
import json
import pathlib
import sys

DATA = pathlib.Path(__file__).resolve().parent.parent / "tests" / "data"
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


def compare(before_path, after_path):
    before = json.loads(pathlib.Path(before_path).read_text())
    after = json.loads(pathlib.Path(after_path).read_text())
    same = sum(1 for k in before if after.get(k) == before[k])
    changed = sorted({k.rsplit(" ", 1)[0] for k in before if after.get(k) != before[k]})
    print(f"{same} of {len(before)} (molecule, seed) pairs bit-identical; {len(changed)} molecules changed")
    for smiles in changed:
        print("  changed:", smiles)


def main():
    p = argparse.ArgumentParser()
    sub = p.add_subparsers(dest="cmd", required=True)
    d = sub.add_parser("dump")
    d.add_argument("out")
    d.add_argument("--seeds", type=int, nargs="+", default=[1, 2, 3])
    c = sub.add_parser("compare")
    c.add_argument("before")
    c.add_argument("after")
    a = p.parse_args()
    if a.cmd == "dump":
        dump(a.out, a.seeds)
    else:
        compare(a.before, a.after)
    return 0


if __name__ == "__main__":
    sys.exit(main())
