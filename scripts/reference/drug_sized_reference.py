#!/usr/bin/env python3
"""PM3, GFN2 and GFN1 on drug-sized molecules and n-alkanes against SCINE
Sparrow's PM3 and tblite's GFN2-xTB and GFN1-xTB, at the library's own `embed`
geometries (seed 42).

The molecules: every 8th of the molecules of tests/data/druglike_200.smi that
have 21-52 atoms with their hydrogens (20 of 158), every molecule of that range
with chlorine or bromine (the halogen-bond term's donors; 26), and the n-alkanes
C2H6 to C16H34 (PM3 only). Coordinates are embedded once and then handed
unchanged to every program: tessanor gets them in angstrom, Sparrow times its
own bohr-per-angstrom factor, tblite times 1.8897259886 (the library's).

Prints, per method, each molecule's difference and the range over the set:

- PM3: heat of formation minus Sparrow's (kcal/mol; Sparrow's total energy is
  turned into a heat exactly as in scripts/reference/pm3_sparrow_reference.py), and that
  difference as a fraction of the total energy;
- GFN2: total energy minus tblite's (Eh), with and without the halogen-bond term
  (an addition tblite does not have);
- GFN1: total energy minus tblite's GFN1-xTB (Eh).

With --write, also writes tests/data/drug_sized_reference.json: the coordinates
and reference values of the few molecules the tests read (TEST_ROWS).

usage: OMP_NUM_THREADS=2 PYTHONPATH=build/python .reference-env/bin/python scripts/reference/drug_sized_reference.py [--write]
       (needs scine_sparrow, scine_utilities, rdkit, tblite, numpy; about 3 minutes; without a
       thread limit tblite's and Sparrow's OpenMP threads crawl on a busy machine)
"""
import argparse
import json
import pathlib
import sys
from importlib import metadata

import numpy as np
from tblite.interface import Calculator

import tessanor
from pm3_sparrow_reference import KCAL_PER_EV, sparrow_total_energy_ev

ROOT = pathlib.Path(__file__).resolve().parents[2]
SEED = 42
AA2BOHR = 1.8897259886
HARTREE_EV = 27.21138505  # the library's tight-binding factor
GFN1_HARTREE_EV = 27.2114  # gfn1_calculate reports its energies with this factor
ELEMENT_SYMBOLS = {1: "H", 6: "C", 7: "N", 8: "O", 16: "S", 17: "Cl", 35: "Br"}

# The rows the tests read: PM3 the largest difference (line 107), the largest
# molecule (line 60), sulfur (39), bromine (85) and two alkanes; GFN2 three
# molecules with a halogen-bond term (4, 97, 113) and one without (60); GFN1
# the smallest and the largest difference (177, 107).
TEST_ROWS = {
    "pm3": ["druglike_200 line 107", "druglike_200 line 60", "druglike_200 line 39", "druglike_200 line 85",
            "C8H18", "C16H34"],
    "gfn2": ["druglike_200 line 4", "druglike_200 line 97", "druglike_200 line 113", "druglike_200 line 60"],
    "gfn1": ["druglike_200 line 177", "druglike_200 line 107"],
}


def rows_for_tests(table):
    """The rows of each method the tests read, coordinates rounded to 1e-10 Å."""
    out = {}
    for method, names in TEST_ROWS.items():
        rows = {r["name"]: dict(r) for r in table[method]}
        out[method] = [rows[n] | {"coords": [round(float(v), 10) for v in rows[n]["coords"]]} for n in names]
    return out


def drug_sized():
    """(line index, SMILES, atom count) of druglike_200.smi with 21-52 atoms."""
    out = []
    for i, line in enumerate((ROOT / "tests" / "data" / "druglike_200.smi").read_text().splitlines()):
        smiles = line.split()[0]
        mol = tessanor.embed(smiles, seed=SEED)
        if mol.is_ok() and 21 <= len(mol.elements) <= 52:
            out.append((i, smiles, mol))
    return out


def selection():
    every = drug_sized()
    sample = [m for k, m in enumerate(every) if k % 8 == 0]
    halogen = [m for m in every if any(z in (17, 35) for z in m[2].elements) and m not in sample]
    return sample, halogen


def tblite_energy(method, elements, coords):
    calc = Calculator(method, np.array(elements), np.array(coords).reshape(-1, 3) * AA2BOHR)
    calc.set("verbosity", 0)
    return float(calc.singlepoint().get("energy"))


def pm3_row(name, elements, coords):
    ours = tessanor.pm3_calculate(elements, coords)
    sparrow = sparrow_total_energy_ev(elements, np.array(coords).reshape(-1, 3).tolist(), ELEMENT_SYMBOLS)
    # Both heats add the same atom terms to the total energy (PM3's free-atom
    # heats and isolated-atom energies), so their difference is that of the
    # total energies.
    diff = (ours.total_energy - sparrow) * KCAL_PER_EV
    return {"name": name, "atoms": len(elements), "elements": list(elements), "coords": list(coords),
            "sparrow_total_energy_ev": sparrow, "converged": ours.converged,
            "difference_kcal_mol": diff, "relative_to_total": diff / KCAL_PER_EV / ours.total_energy}


def gfn2_row(name, elements, coords):
    ours = tessanor.gfn2_calculate(elements, coords)
    ref = tblite_energy("GFN2-xTB", elements, coords)
    total = ours.total_energy / HARTREE_EV
    xb = ours.halogen_bond_energy / HARTREE_EV
    return {"name": name, "atoms": len(elements), "elements": list(elements), "coords": list(coords),
            "tblite_energy_eh": ref, "energy_eh": total, "halogen_bond_eh": xb,
            "difference_eh": total - ref, "difference_without_halogen_bond_eh": total - xb - ref}


def gfn1_row(name, elements, coords):
    ours = tessanor.gfn1_calculate(elements, coords, model="style")
    ref = tblite_energy("GFN1-xTB", elements, coords)
    total = ours.total_energy / GFN1_HARTREE_EV
    return {"name": name, "atoms": len(elements), "elements": list(elements), "coords": list(coords),
            "tblite_energy_eh": ref, "energy_eh": total, "converged": ours.converged,
            "difference_eh": total - ref, "per_atom_eh": (total - ref) / len(elements)}


def span(rows, key):
    values = [r[key] for r in rows]
    return f"{min(values):+.4g} .. {max(values):+.4g}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--write", action="store_true", help="write tests/data/drug_sized_reference.json")
    args = parser.parse_args()

    sample, halogen = selection()
    pm3_rows, gfn2_rows, gfn1_rows = [], [], []
    for index, smiles, mol in sample + halogen:
        name = f"druglike_200 line {index + 1}"
        elements, coords = list(mol.elements), list(mol.coords)
        if set(elements) <= set(ELEMENT_SYMBOLS):
            pm3_rows.append(pm3_row(name, elements, coords) | {"smiles": smiles})
        gfn2_rows.append(gfn2_row(name, elements, coords) | {"smiles": smiles})
        if (index, smiles, mol) in sample:
            gfn1_rows.append(gfn1_row(name, elements, coords) | {"smiles": smiles})
        print(f"{name:24s} {len(elements):3d} atoms {smiles}", file=sys.stderr)
    alkanes = []
    for n in range(2, 17):
        smiles = "C" * n
        mol = tessanor.embed(smiles, seed=SEED)
        alkanes.append(pm3_row(f"C{n}H{2 * n + 2}", list(mol.elements), list(mol.coords)) | {"smiles": smiles})

    print("PM3 heat of formation minus Sparrow's (kcal/mol), fraction of the total energy")
    for r in pm3_rows + alkanes:
        print(f"  {r['name']:24s} {r['atoms']:3d} atoms {r['difference_kcal_mol']:+8.3f}  "
              f"{r['relative_to_total']:+.2e}  {r['smiles']}")
    print(f"  drug-sized ({len(pm3_rows)}): {span(pm3_rows, 'difference_kcal_mol')} kcal/mol, "
          f"|largest| {max(abs(r['difference_kcal_mol']) for r in pm3_rows):.3f}")
    print(f"  n-alkanes C2-C16: {alkanes[0]['difference_kcal_mol']:+.3f} -> {alkanes[-1]['difference_kcal_mol']:+.3f}"
          f" kcal/mol, fraction of the total energy {span(alkanes, 'relative_to_total')}")

    print("GFN2 total energy minus tblite's (Eh): as reported, and without the halogen-bond term")
    for r in gfn2_rows:
        print(f"  {r['name']:24s} {r['atoms']:3d} atoms {r['difference_eh']:+.2e} {r['difference_without_halogen_bond_eh']:+.2e}"
              f"  {r['smiles']}")
    with_xb = [r for r in gfn2_rows if r["halogen_bond_eh"] != 0.0]
    print(f"  {len(gfn2_rows)} molecules: {span(gfn2_rows, 'difference_eh')} Eh; without the halogen-bond term "
          f"{span(gfn2_rows, 'difference_without_halogen_bond_eh')} Eh; {len(with_xb)} with a halogen-bond term "
          f"({', '.join(format(r['halogen_bond_eh'], '+.1e') for r in with_xb)} Eh)")

    print("GFN1 total energy minus tblite's GFN1-xTB (Eh)")
    for r in gfn1_rows:
        print(f"  {r['name']:24s} {r['atoms']:3d} atoms {r['difference_eh']:+8.2f} ({r['per_atom_eh']:+.3f} per atom)"
              f"  {r['smiles']}")
    print(f"  {len(gfn1_rows)} molecules: {span(gfn1_rows, 'difference_eh')} Eh, per atom "
          f"{span(gfn1_rows, 'per_atom_eh')}")

    if args.write:
        out = {
            "source": f"SCINE Sparrow {metadata.version('scine_sparrow')} PM3 and tblite {metadata.version('tblite')} "
                      "GFN2-xTB and GFN1-xTB at tessanor embed geometries, seed 42 (scripts/reference/drug_sized_reference.py)",
        } | rows_for_tests({"pm3": pm3_rows + alkanes, "gfn2": gfn2_rows, "gfn1": gfn1_rows})
        (ROOT / "tests" / "data" / "drug_sized_reference.json").write_text(json.dumps(out, indent=1) + "\n")


if __name__ == "__main__":
    main()
