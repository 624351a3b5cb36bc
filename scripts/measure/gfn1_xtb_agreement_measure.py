#!/usr/bin/env python3
"""GFN1-xTB against tblite on tests/data/gfn1_xtb_tblite.json: per molecule
the energy, gradient, charge and HOMO-index differences, their maxima per
kind, and the three reaction energies; the figures of docs/accuracy.md.

Run: PYTHONPATH=build/python python3 scripts/measure/gfn1_xtb_agreement_measure.py
"""
import json
import pathlib

import tessanor

EV = 27.21138505
AA2BOHR = 1.8897259886
ROOT = pathlib.Path(__file__).resolve().parents[2]


def main():
    data = json.loads((ROOT / "tests" / "data" / "gfn1_xtb_tblite.json").read_text())
    worst = {}
    for m in data["molecules"]:
        r = tessanor.gfn1_calculate(m["elements"], m["coords"], charge=m["charge"], uhf=m["uhf"], gradient=True)
        de = abs(r.total_energy / EV - m["energy_hartree"])
        dg = max(abs(a / (EV * AA2BOHR) - b) for a, b in zip(r.gradient, m["gradient_hartree_bohr"]))
        dq = max(abs(a - b) for a, b in zip(r.mulliken_charges, m["charges"]))
        # The HOMO is the highest orbital an alpha electron fills.
        homo = (r.n_electrons + m["uhf"]) // 2 - 1
        w = worst.setdefault(m["kind"], [0, 0.0, 0.0, 0.0, 0])
        w[0] += 1
        w[1], w[2], w[3] = max(w[1], de), max(w[2], dg), max(w[3], dq)
        w[4] += homo != m["homo_index"]
        if de > 1e-5 or dg > 1e-5 or dq > 1e-4 or homo != m["homo_index"] or not r.converged:
            print(f"{m['kind']:8s} {m['smiles']:40s} dE {de:.2e} dG {dg:.2e} dq {dq:.2e} homo {homo}/{m['homo_index']}"
                  f" conv {r.converged}")
    for kind, (n, de, dg, dq, bad) in worst.items():
        print(f"{kind:8s} n={n:4d} max |dE| {de:.2e} Eh  max |dG| {dg:.2e} Eh/bohr  max |dq| {dq:.2e} e"
              f"  HOMO index differs {bad}")
    ref = json.loads((ROOT / "tests" / "data" / "gfn1_tblite.json").read_text())["reaction_species"]
    e = {k: tessanor.gfn1_calculate(s["elements"], s["coords"]).total_energy / EV for k, s in ref.items()}
    for rx in data["reactions"]:
        ours = (sum(n * e[k] for k, n in rx["products"].items()) -
                sum(n * e[k] for k, n in rx["reactants"].items())) * 627.509474
        print(f"{rx['name']:26s} ours {ours:9.3f} tblite {rx['energy_kcal_mol']:9.3f} kcal/mol"
              f"  diff {ours - rx['energy_kcal_mol']:+.2e}")


if __name__ == "__main__":
    main()
