#!/usr/bin/env python3
"""SMILES parsing and ECFP throughput on the drug-like set, one thread, on two
spellings of the same molecules: tests/data/drug_like_smiles.txt (aromatic
rings in lower case) and tests/data/drug_like_smiles_kekule.txt (RDKit's
Kekulé form of each line, scripts/reference/make_kekule_bench_smiles.py). Timed: Python
`parse` and `ecfp`, the C++ Molecule::from_smiles and ECFP4 (from the
smiles_bench executable when it is built), and, when RDKit is importable,
Chem.AddHs(Chem.MolFromSmiles(s)) and Morgan radius-2 bit vectors on the same
input, the latter also from molecules RDKit has already read.

Every timed loop runs over the whole file; the loops take turns for several
rounds and the best round counts, by wall clock and by the calling thread's
CPU time (which a loaded machine disturbs less; the ratios below use it).
Goals: C++ parse at least 3x faster than RDKit, `parse` at least 10x, `ecfp`
from SMILES at least 4.5x RDKit's Morgan radius 2 from a molecule.

Last, how the reading path that builds a Kekulé structure and perceives
aromaticity grows with the input: `parse` of 8 000 and of 32 000 ring systems
joined by dots (Kekulé phenanthrenes, benzenes written with a '-' inside, and
lowercase azulenes), best of GROWTH_ROUNDS by thread CPU time. Goal: four
times the systems cost at most 5x the time."""
import math
import os
import pathlib
import subprocess
import time

import tessanor

here = pathlib.Path(__file__).resolve().parent
data = here.parent / "tests" / "data"
SPELLINGS = {
    "lowercase": [s for s in (data / "drug_like_smiles.txt").read_text().split("\n") if s],
    "kekule": [s for s in (data / "drug_like_smiles_kekule.txt").read_text().split("\n") if s],
}
ROUNDS = 7
GROWTH_ROUNDS = 7
GROWTH_UNITS = {
    "Kekule phenanthrenes": "C1=CC=C2C(=C1)C=CC1=CC=CC=C21",
    "benzenes split by '-'": "c1cc-ccc1",
    "azulenes": "c1ccc2cccc2cc1",
}


def best_us(loops):
    """Best (wall, thread CPU) microseconds per molecule of each named loop."""
    best = {name: [math.inf, math.inf] for name in loops}
    for _ in range(ROUNDS):
        for name, (fn, items) in loops.items():
            w, c = time.perf_counter(), time.thread_time()
            for s in items:
                fn(s)
            n = len(items)
            best[name][0] = min(best[name][0], (time.perf_counter() - w) / n * 1e6)
            best[name][1] = min(best[name][1], (time.thread_time() - c) / n * 1e6)
    return best


loops = {}
for spelling, smiles in SPELLINGS.items():
    loops[("tessanor.parse", spelling)] = (tessanor.parse, smiles)
    loops[("tessanor.ecfp (r=2)", spelling)] = (tessanor.ecfp, smiles)

try:
    from rdkit import Chem, RDLogger
    from rdkit.Chem import rdFingerprintGenerator
except ImportError:
    Chem = None
    print("RDKit not importable; ratios skipped")
else:
    RDLogger.DisableLog("rdApp.*")
    gen = rdFingerprintGenerator.GetMorganGenerator(radius=2, fpSize=2048)
    for spelling, smiles in SPELLINGS.items():
        mols = {s: Chem.AddHs(Chem.MolFromSmiles(s)) for s in smiles}
        loops[("RDKit MolFromSmiles+AddHs", spelling)] = (lambda s: Chem.AddHs(Chem.MolFromSmiles(s)), smiles)
        loops[("RDKit Morgan r=2 from mol", spelling)] = (lambda s, mols=mols: gen.GetFingerprint(mols[s]), smiles)
        loops[("RDKit + Morgan r=2", spelling)] = (
            lambda s: gen.GetFingerprint(Chem.AddHs(Chem.MolFromSmiles(s))), smiles)

times = best_us(loops)
print(f"molecules {len(SPELLINGS['lowercase'])} per spelling; us/mol as wall / thread CPU, best of {ROUNDS} rounds")
print(f"{'':28s} {'lowercase':>17s} {'kekule':>17s}")
names = dict.fromkeys(name for name, _ in loops)
for name in names:
    cells = [f"{times[(name, sp)][0]:7.2f} / {times[(name, sp)][1]:7.2f}" for sp in SPELLINGS]
    print(f"{name:28s} {cells[0]:>17s} {cells[1]:>17s}")

cpp = {}
exe = pathlib.Path(os.environ.get("BUILD", "build")).resolve() / "smiles_bench"
if exe.exists():
    for line in subprocess.run([str(exe)], capture_output=True, text=True, check=True).stdout.splitlines():
        key, _, value = line.partition(" ")
        if key.endswith("_ns_per_mol"):
            cpp[key] = float(value) / 1000.0
    for spelling in SPELLINGS:
        print(f"C++ from_smiles ({spelling:9s})  {cpp[f'{spelling}_from_smiles_ns_per_mol']:8.2f} us/mol (CPU)")
        print(f"C++ ecfp r=2    ({spelling:9s})  {cpp[f'{spelling}_ecfp4_ns_per_mol']:8.2f} us/mol (CPU)")
else:
    print("C++ smiles_bench not built (make bench); C++ ratios skipped")


def ratio(slow, fast, spelling):
    return times[(slow, spelling)][1] / times[(fast, spelling)][1]


if Chem is not None:
    for spelling in SPELLINGS:
        print(f"-- {spelling} (CPU time ratios)")
        print(f"ratio RDKit / tessanor.parse       "
              f"{ratio('RDKit MolFromSmiles+AddHs', 'tessanor.parse', spelling):6.2f}x (goal >= 10x)")
        print(f"ratio RDKit / tessanor.ecfp        "
              f"{ratio('RDKit + Morgan r=2', 'tessanor.ecfp (r=2)', spelling):6.2f}x")
        print(f"ratio RDKit Morgan from mol / tessanor.ecfp from SMILES "
              f"{ratio('RDKit Morgan r=2 from mol', 'tessanor.ecfp (r=2)', spelling):6.2f}x (goal >= 4.5x)")
        if cpp:
            rd_parse = times[("RDKit MolFromSmiles+AddHs", spelling)][1]
            rd_ecfp = times[("RDKit + Morgan r=2", spelling)][1]
            print(f"ratio RDKit / C++ from_smiles      "
                  f"{rd_parse / cpp[f'{spelling}_from_smiles_ns_per_mol']:6.2f}x (goal >= 3x)")
            print(f"ratio RDKit / C++ ecfp             {rd_ecfp / cpp[f'{spelling}_ecfp4_ns_per_mol']:6.2f}x")


def read_cpu_s(texts):
    """Best thread CPU seconds of `parse` on each text, the texts taking turns."""
    best = [math.inf] * len(texts)
    for _ in range(GROWTH_ROUNDS):
        for k, text in enumerate(texts):
            c = time.thread_time()
            tessanor.parse(text)
            best[k] = min(best[k], time.thread_time() - c)
    return best


print("-- full reading path, dot-joined ring systems (thread CPU time, best of "
      f"{GROWTH_ROUNDS})")
for label, unit in GROWTH_UNITS.items():
    small, large = read_cpu_s([".".join([unit] * n) for n in (8000, 32000)])
    print(f"{label:24s} 8000: {small * 1e3:7.1f} ms  32000: {large * 1e3:7.1f} ms  "
          f"ratio {large / small:5.2f}x (goal <= 5x)")
