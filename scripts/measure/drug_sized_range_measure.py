#!/usr/bin/env python3
"""PM3, GFN2, GFN1 and the GFN2 dipole recipe against SCINE Sparrow and
tblite on drug-sized molecules beyond the ones the figures were first measured
on, so that the ranges stated in README.md and docs/accuracy.md hold beyond
their sample.

The molecules, each embedded once (`embed`, seed 42) and handed unchanged to
every program:
- "NCI": the first 120 molecules of tests/data/smarts_bench_molecules.smi
  (NCI Open Database structures shipped with RDKit) of 21-60 atoms with their
  hydrogens, neutral and closed-shell, that hold S, Cl, Br or I, and every
  other such one with I (iodine is rare there);
- "hold-out": the drug-sized molecule an outside check found past the earlier
  GFN2 range (an aryl thioether), and "small hold-out" the small one it found
  past the dipole range (bromobenzene);
- "earlier": the set of scripts/reference/drug_sized_reference.py (every 8th molecule of
  21-52 atoms of tests/data/druglike_200.smi and every one with Cl or Br).
The small molecules of the other reference scripts are read from their
committed data (tests/data/gfn2_tblite.json, gfn1_tblite.json,
pm3_sparrow_heats.json, gfn2_dipole_tblite.json) and recomputed here, so each
stated range covers every set.

Prints, per method, the range and worst molecule of each set, of the
drug-sized ones together (NCI, hold-out, earlier) and of all:
- PM3: total energy minus Sparrow's as kcal/mol (the heats of formation differ
  by the same amount, see scripts/reference/drug_sized_reference.py);
- GFN2: total energy without the halogen-bond term minus tblite's, Eh;
- GFN1: total energy minus tblite's GFN1-xTB, Eh;
- dipole: length of the difference between the recipe of docs/functions.md
  (Mulliken charges and atomic dipoles of `gfn2_calculate`) and tblite's
  GFN2-xTB dipole, debye.

usage: OMP_NUM_THREADS=2 PYTHONPATH=build/python .reference-env/bin/python scripts/measure/drug_sized_range_measure.py
       (about 10 minutes)
"""
import collections
import json
import pathlib
import sys

import numpy as np

import tessanor

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "reference"))
from drug_sized_reference import GFN1_HARTREE_EV, HARTREE_EV, SEED, selection, tblite_energy  # noqa: E402
from gfn2_dipole_reference import EBOHR_DEBYE, recipe, tblite_dipole  # noqa: E402
from pm3_sparrow_reference import KCAL_PER_EV, sparrow_total_energy_ev  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = ROOT / "tests" / "data"
SYMBOLS = {1: "H", 6: "C", 7: "N", 8: "O", 9: "F", 15: "P", 16: "S", 17: "Cl", 35: "Br", 53: "I"}
MARKED = {16: "S", 17: "Cl", 35: "Br", 53: "I"}
NCI_COUNT = 120
HOLD_OUT = ["CCOc1ccc(-c2cn(-c3cccc(SC)c3)c(=O)[nH]2)cc1"]
SMALL_HOLD_OUT = ["Brc1ccccc1"]
DRUG_SIZED = ("NCI", "hold-out", "earlier")


def nci_molecules():
    chosen, iodine = [], []
    for line in (DATA / "smarts_bench_molecules.smi").read_text().splitlines():
        smiles = line.split()[0]
        mol = tessanor.embed(smiles, seed=SEED)
        if not mol.is_ok() or not 21 <= len(mol.elements) <= 60 or not set(mol.elements) & set(MARKED):
            continue
        # Every program here takes a neutral closed shell.
        if sum(a["formal_charge"] for a in tessanor.parse(smiles)["atoms"]) != 0 or sum(mol.elements) % 2:
            continue
        if len(chosen) < NCI_COUNT:
            chosen.append((smiles, mol))
        elif 53 in mol.elements:
            iodine.append((smiles, mol))
    return chosen + iodine


def molecule_sets():
    sample, halogen = selection()
    hold_out = [(s, tessanor.embed(s, seed=SEED)) for s in HOLD_OUT]
    return {"NCI": nci_molecules(), "hold-out": hold_out,
            "earlier": [(smiles, mol) for _, smiles, mol in sample + halogen],
            "small hold-out": [(s, tessanor.embed(s, seed=SEED)) for s in SMALL_HOLD_OUT]}


def pm3(elements, coords):
    ours = tessanor.pm3_calculate(elements, coords)
    sparrow = sparrow_total_energy_ev(elements, np.array(coords).reshape(-1, 3).tolist(), SYMBOLS)
    return (ours.total_energy - sparrow) * KCAL_PER_EV


def gfn2(elements, coords):
    ours = tessanor.gfn2_calculate(elements, coords)
    return (ours.total_energy - ours.halogen_bond_energy) / HARTREE_EV - tblite_energy("GFN2-xTB", elements, coords)


def gfn1(elements, coords):
    ours = tessanor.gfn1_calculate(elements, coords, model="style")
    return ours.total_energy / GFN1_HARTREE_EV - tblite_energy("GFN1-xTB", elements, coords)


def dipole(elements, coords):
    _, full = recipe(elements, coords)
    return float(np.linalg.norm(full - tblite_dipole(elements, coords) * EBOHR_DEBYE))


METHODS = {"PM3 (kcal/mol)": pm3, "GFN2 (Eh)": gfn2, "GFN1 (Eh)": gfn1, "dipole (D)": dipole}


def small_molecules():
    """(set, label, elements, coords in Å, methods) of the committed small-molecule data, each with the
    methods its script compares. The NH4 radical is left out: tblite smears its odd electron, which adds
    2kT ln 2 to its energy (docs/accuracy.md)."""
    out = []
    for row in json.loads((DATA / "gfn2_tblite.json").read_text()):
        if row["name"] != "ammonium_radical":
            out.append(("gfn2_tblite", row["name"], row["elements"], row["coords"], ["GFN2 (Eh)", "dipole (D)"]))
    for row in json.loads((DATA / "gfn1_tblite.json").read_text())["molecules"]:
        out.append(("gfn1_tblite", row["name"], row["elements"], row["coords"], ["GFN1 (Eh)"]))
    for row in json.loads((DATA / "pm3_sparrow_heats.json").read_text())["molecules"]:
        out.append(("pm3_sparrow", row["name"], row["elements"],
                    [c for xyz in row["coords_angstrom"] for c in xyz], ["PM3 (kcal/mol)"]))
    for name, row in json.loads((DATA / "gfn2_dipole_tblite.json").read_text()).items():
        out.append(("gfn2_dipole", name, row["elements"], row["coords"], ["dipole (D)"]))
    return out


def run(name, elements, coords, methods):
    row = {}
    for method in methods:
        if method == "PM3 (kcal/mol)" and not set(elements) <= set(SYMBOLS):
            continue
        row[method] = METHODS[method](list(elements), list(coords))
    return row


def summary(label, values):
    worst = max(values, key=lambda t: abs(t[0]))
    print(f"  {label:14s} {len(values):4d} molecules: {min(v for v, *_ in values):+.3g} .. "
          f"{max(v for v, *_ in values):+.3g}; largest |value| {abs(worst[0]):.3g} ({', '.join(worst[1:])})")


def report(rows):
    for method in METHODS:
        print(method)
        values = [(r[method], label, group) for group, label, r in rows if method in r]
        for group in dict.fromkeys(g for _, _, g in values):
            summary(group, [(v, label) for v, label, g in values if g == group])
        summary("drug-sized", [v for v in values if v[2] in DRUG_SIZED])
        summary("all", values)


def main():
    rows = []
    for group, molecules in molecule_sets().items():
        counts = collections.Counter(sym for _, mol in molecules for sym in
                                     {MARKED[z] for z in mol.elements if z in MARKED})
        print(f"{group}: {len(molecules)} molecules, "
              f"{', '.join(f'{counts[s]} with {s}' for s in ('S', 'Cl', 'Br', 'I'))}, "
              f"{min(len(m.elements) for _, m in molecules)}-{max(len(m.elements) for _, m in molecules)} atoms",
              flush=True)
        for smiles, mol in molecules:
            rows.append((group, smiles, run(smiles, mol.elements, mol.coords, METHODS)))
            print(f"  {len(mol.elements):3d} atoms {smiles} " +
                  " ".join(f"{k.split()[0]} {v:+.3g}" for k, v in rows[-1][2].items()), file=sys.stderr, flush=True)
    for group, label, elements, coords, methods in small_molecules():
        rows.append((group, label, run(label, elements, coords, methods)))
    report(rows)


if __name__ == "__main__":
    main()
