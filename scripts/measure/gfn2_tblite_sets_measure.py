#!/usr/bin/env python3
"""GFN2-xTB against tblite on the sets of tests/data/gfn2_tblite_sets.json
(scripts/reference/gfn2_tblite_sets_reference.py): per set and over all rows,
the largest differences of the total energy (Eh), the gradient (Eh/bohr), the
Mulliken charges (e) and the HOMO-LUMO gap (eV), from gfn2_calculate with
gradient=True (the tight cycle) and, for energies, charges and gaps, from the
single point. Writes nothing:

    PYTHONPATH=build/python python3 scripts/measure/gfn2_tblite_sets_measure.py
"""
import json
import pathlib

import tessanor

DATA = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "gfn2_tblite_sets.json"
GFN1_DATA = DATA.parent / "gfn1_xtb_tblite.json"
HARTREE_EV = 27.21138505
EV_PER_EH_BOHR = HARTREE_EV * 1.8897259886
KEYS = ("energy", "gradient", "charges", "gap", "sp_energy", "sp_charges", "sp_gap")


def differences(row):
    state = {"charge": row["charge"]}
    if row["uhf"] is not None:
        state["uhf"] = row["uhf"]
    g = tessanor.gfn2_calculate(row["elements"], row["coords"], gradient=True, **state)
    s = tessanor.gfn2_calculate(row["elements"], row["coords"], **state)
    gap = row["gap_ev"]
    return {
        "energy": abs(g.total_energy / HARTREE_EV - row["energy"]),
        "gradient": max(abs(a / EV_PER_EH_BOHR - b) for a, b in zip(g.gradient, row["gradient"])),
        "charges": max(abs(a - b) for a, b in zip(g.mulliken_charges, row["charges"])),
        "gap": 0.0 if gap is None else abs(g.gap - gap),
        "sp_energy": abs(s.total_energy / HARTREE_EV - row["energy"]),
        "sp_charges": max(abs(a - b) for a, b in zip(s.mulliken_charges, row["charges"])),
        "sp_gap": 0.0 if gap is None else abs(s.gap - gap),
    }


def line(label, count, worst):
    return (f"{label}: {count} rows, energy within {worst['energy'][0]:.1e} Eh, gradient within "
            f"{worst['gradient'][0]:.1e} Eh/bohr, charges within {worst['charges'][0]:.1e} e, gap within "
            f"{worst['gap'][0]:.1e} eV; single point: energy within {worst['sp_energy'][0]:.1e} Eh, charges within "
            f"{worst['sp_charges'][0]:.1e} e ({worst['sp_charges'][1]}), gap within {worst['sp_gap'][0]:.1e} eV")


def main():
    rows = json.loads(DATA.read_text())
    # Rows of the GFN1-xTB comparison's molecules name their geometry there.
    gfn1 = json.loads(GFN1_DATA.read_text())["molecules"]
    for row in rows:
        if "source_index" in row:
            row["elements"] = gfn1[row["source_index"]]["elements"]
            row["coords"] = gfn1[row["source_index"]]["coords"]
    per_set, overall = {}, {k: (0.0, "") for k in KEYS}
    counts = {}
    for row in rows:
        d = differences(row)
        worst = per_set.setdefault(row["set"], {k: (0.0, "") for k in KEYS})
        counts[row["set"]] = counts.get(row["set"], 0) + 1
        for k in KEYS:
            if d[k] > worst[k][0]:
                worst[k] = (d[k], row["name"])
            if d[k] > overall[k][0]:
                overall[k] = (d[k], row["name"])
    for name, worst in per_set.items():
        print(line(f"set {name}", counts[name], worst))
    print(line("all sets", len(rows), overall))


if __name__ == "__main__":
    main()
