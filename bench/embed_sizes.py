#!/usr/bin/env python3
"""Embedding time by size beside RDKit ETKDGv3: twins of one family just
under and just over 100 atoms, small strained molecules, a refused cage, and
long chains of sulfur and selenium. Thread CPU time per seed, one thread each,
`embed` and RDKit taking turns on every seed.

Groups (--group, default all):
- twins: per family a shorter and a longer member around 100 atoms (alkanes,
  PEG, esters, peptides, carotenoids and their ethers). Goal: the shorter
  twin's median time at most 1.5x the longer one's.
- strained: cyclo(Sar)3, tetra-tert-butyltetrahedrane, a cyclopropene
  bridged over an anthracene; goal at most 3x RDKit's time per seed. The
  trans-fused bicyclobutane, which no geometry holds, is refused: goal at
  most 5x RDKit's time on the same seed.
- chains: HS-S(n)-SH and HSe-Se(n)-SeH of 200 to 1000 atoms beside RDKit
  (which fails them); goal an answer (a conformer or a refusal with its
  reason) within 10 s per seed. n = 996 is the longest that fits the
  embedding's 1000 atoms; n = 998 (1002 atoms with its two H) is refused
  at once for its size.

    PYTHONPATH=build/python .reference-env/bin/python bench/embed_sizes.py [--group twins] [--seeds 5]
"""
import argparse
import statistics
import time

import tessanor
from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem

RDLogger.DisableLog("rdApp.*")


def alkane(carbons):
    return "C" * carbons


def peg(units):
    return "CO" + "CCO" * units + "C"


def ester(acid_carbons, alcohol_carbons):
    return "C" * (acid_carbons - 1) + "C(=O)O" + "C" * alcohol_carbons


# Ac-Ala-Val-Ala-Ser-Phe-Gly- with an alkyl amide at its C end.
HEXAPEPTIDE = "CC(=O)N[C@@H](C)C(=O)N[C@@H](C(C)C)C(=O)N[C@@H](C)C(=O)N[C@@H](CO)C(=O)N[C@@H](Cc1ccccc1)C(=O)NCC(=O)N"

ZEAXANTHIN = ("CC1=C(C(C)(C)C[C@@H](O)C1)/C=C/C(C)=C/C=C/C(C)=C/C=C/C=C(C)/C=C/C=C(C)/C=C/C1=C(C)C[C@H](O)CC1(C)C")
ZEAXANTHIN_METHYL = ("CC1=C(C(C)(C)C[C@@H](OC)C1)/C=C/C(C)=C/C=C/C(C)=C/C=C/C=C(C)/C=C/C=C(C)/C=C/C1=C(C)C[C@H](O)CC1(C)C")
BETA_CAROTENE = "CC1=C(C(C)(C)CCC1)/C=C/C(C)=C/C=C/C(C)=C/C=C/C=C(C)/C=C/C=C(C)/C=C/C2=C(C)CCCC2(C)C"

TWINS = [
    ("alkane", ("n-C32H66", alkane(32)), ("n-C34H70", alkane(34))),
    ("alkane", ("n-C30H62", alkane(30)), ("n-C36H74", alkane(36))),
    ("PEG", ("MeO(C2H4O)13Me", peg(13)), ("MeO(C2H4O)14Me", peg(14))),
    ("ester", ("C22 acid nonyl ester", ester(22, 9)), ("C22 acid undecyl ester", ester(22, 11))),
    ("peptide", ("hexapeptide ethyl amide", HEXAPEPTIDE + "CC"), ("hexapeptide hexyl amide", HEXAPEPTIDE + "CCCCCC")),
    ("carotenoid", ("zeaxanthin", ZEAXANTHIN), ("zeaxanthin 3-O-methyl ether", ZEAXANTHIN_METHYL)),
    ("carotenoid", ("beta-carotene", BETA_CAROTENE), ("zeaxanthin dimethyl ether",
                                                      ZEAXANTHIN_METHYL.replace("[C@H](O)", "[C@H](OC)"))),
]

STRAINED = [
    ("cyclo(Sar)3", "CN1CC(=O)N(C)CC(=O)N(C)CC1=O", False),
    ("tetra-tert-butyltetrahedrane", "CC(C)(C)C12C3(C(C)(C)C)C1(C(C)(C)C)C23C(C)(C)C", False),
    ("cyclopropene over anthracene", "[2H]c1c2c(cc3ccccc13)C1=CC1C=C2", False),
    ("trans-fused bicyclobutane", "[C@H]12C[C@@H]1C2", True),
]


def chains(sizes):
    out = []
    for inner in sizes:
        out.append((f"HS-S{inner}-SH", "S" * (inner + 2)))
    for inner in sizes:
        out.append((f"HSe-Se{inner}-SeH", "[SeH]" + "[Se]" * inner + "[SeH]"))
    return out


def ours(smiles, seed):
    t0 = time.thread_time()
    r = tessanor.embed(smiles, seed)
    return time.thread_time() - t0, r


def rdkit(smiles, seed):
    m = Chem.AddHs(Chem.MolFromSmiles(smiles))
    p = AllChem.ETKDGv3()
    p.randomSeed = seed
    p.numThreads = 1
    t0 = time.thread_time()
    ok = AllChem.EmbedMolecule(m, p) == 0
    return time.thread_time() - t0, ok


def run(name, smiles, seeds, with_rdkit=True):
    """Per seed: our time, whether we embedded, our message, RDKit's time and outcome."""
    rows = []
    for seed in seeds:
        t, r = ours(smiles, seed)
        rt, rok = rdkit(smiles, seed) if with_rdkit else (float("nan"), False)
        rows.append((t, r.is_ok(), r.error or "", rt, rok))
        print(f"  {name:34s} {len(r.elements):5d} seed {seed}: {t * 1e3:9.1f} ms {'ok ' if r.is_ok() else 'REF'}"
              + (f"  RDKit {rt * 1e3:8.1f} ms {'ok' if rok else 'fails'}" if with_rdkit else "")
              + (f"  ({r.error[:90]})" if not r.is_ok() else ""), flush=True)
    return rows


def twins(seeds):
    worst = 0.0
    for family, (short_name, short), (long_name, long) in TWINS:
        a = run(short_name, short, seeds)
        b = run(long_name, long, seeds)
        ta, tb = statistics.median(r[0] for r in a), statistics.median(r[0] for r in b)
        worst = max(worst, ta / tb)
        print(f"{family}: {short_name} {ta * 1e3:.1f} ms, {long_name} {tb * 1e3:.1f} ms (median); "
              f"shorter/longer {ta / tb:.2f} (goal <= 1.5)")
    print(f"twins: largest shorter/longer ratio {worst:.2f}")


def strained(seeds):
    for name, smiles, refused in STRAINED:
        rows = run(name, smiles, seeds)
        ratios = [t / rt for t, _, _, rt, _ in rows]
        kept = sum(ok for _, ok, _, _, _ in rows)
        goal = 5 if refused else 3
        print(f"{name}: {kept}/{len(rows)} embedded; ratio to RDKit per seed "
              f"{' '.join(f'{x:.2f}' for x in ratios)}; max {max(ratios):.2f} (goal <= {goal})")


def long_chains(seeds, sizes, with_rdkit):
    for name, smiles in chains(sizes):
        rows = run(name, smiles, seeds, with_rdkit)
        print(f"{name}: {sum(r[1] for r in rows)}/{len(rows)} embedded; longest {max(r[0] for r in rows):.2f} s "
              f"(goal <= 10 s)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--group", choices=["twins", "strained", "chains"], action="append")
    parser.add_argument("--seeds", type=int, default=5)
    parser.add_argument("--chain", type=int, nargs="+", default=[200, 400, 996, 998], help="inner chain atoms")
    parser.add_argument("--chains-without-rdkit", action="store_true",
                        help="time only ours on the chains (RDKit spends 1-11 s a seed failing those of 200-400)")
    args = parser.parse_args()
    seeds = range(1, args.seeds + 1)
    groups = args.group or ["twins", "strained", "chains"]
    if "twins" in groups:
        twins(seeds)
    if "strained" in groups:
        strained(seeds)
    if "chains" in groups:
        long_chains(seeds, args.chain, not args.chains_without_rdkit)


if __name__ == "__main__":
    main()
