#!/usr/bin/env python3
"""The agreement the documentation quotes between tessanor's methods and the
outside programs whose results are committed in tests/data/, measured in
one run. Prints one block per method; writes nothing. Needs tessanor only
(the reference values were written by the scripts named below):

    PYTHONPATH=build/python python3 scripts/measure/reference_agreement_measure.py

- EHT against RDKit's EHT (tests/data/eht_rdkit_reference.json,
  scripts/reference/eht_rdkit_reference.py): largest HOMO and gap differences on the
  H, C, N, O, S, Cl set; LUMO differences on the sigma* set, against RDKit's
  own (weighted) constant and against the plain one;
- PM3 against SCINE Sparrow (pm3_sparrow_heats.json,
  scripts/reference/pm3_sparrow_reference.py): heats of formation at fixed geometries;
- GFN2-xTB against tblite (gfn2_tblite.json, scripts/reference/gfn2_tblite_reference.py):
  total energy (the halogen-bond term, which tblite lacks, taken out),
  Mulliken charges and gap, closed-shell molecules of H to Cl and the rest
  apart;
- GFN1 against tblite's GFN1-xTB (gfn1_tblite.json,
  scripts/reference/gfn1_tblite_reference.py): energies, charges, gaps, the passes of
  the charge cycle, and the three hydrogenations at tblite's geometries;
- HF-3c's CIS against PySCF's TDA (hf3c_cis_reference.json,
  scripts/reference/hf3c_cis_reference.py);
- KS-DFT against PySCF RKS on the library's grid re-implemented in NumPy
  (dft_reference.json, scripts/reference/dft_reference.py), per functional, molecules
  with a single converged state (closed-shell O2 has several);
- GFN2 harmonic frequencies of water against a difference Hessian of tblite
  (xtb_vibrations_reference.json, scripts/reference/xtb_vibrations_reference.py).
"""
import json
import pathlib
import statistics

import tessanor
from tessanor import alpha

DATA = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data"
EV_PER_HARTREE_TB = 27.21138505
EV_PER_HARTREE_SCF = 27.211386245988
EV_PER_HARTREE_HF3C = 27.21138602
KCAL_PER_HARTREE = 627.509474


def load(name):
    return json.loads((DATA / name).read_text())


def eht():
    ref = load("eht_rdkit_reference.json")
    homo = gap = 0.0
    for m in ref["main"]:
        r = tessanor.eht_calculate(m["elements"], m["coords"])
        homo = max(homo, abs(r.homo_energy - m["homo_ev"]))
        gap = max(gap, abs(r.gap - (m["lumo_ev"] - m["homo_ev"])))
    print(f"EHT vs RDKit, {len(ref['main'])} molecules: HOMO within {homo:.3f} eV, gap within {gap:.3f} eV")
    for m in ref["sigma_star"]:
        r = tessanor.eht_calculate(m["elements"], m["coords"])
        print(f"  {m['name']:18s} LUMO - RDKit {r.lumo_energy - m['lumo_ev']:+.2f} eV, "
              f"- plain-constant RDKit {r.lumo_energy - m['plain_lumo_ev']:+.3f} eV")


def pm3():
    ref = load("pm3_sparrow_heats.json")["molecules"]
    rows = []
    for m in ref:
        r = tessanor.pm3_calculate(m["elements"], [c for p in m["coords_angstrom"] for c in p])
        rows.append((abs(r.heat_of_formation - m["sparrow_heat_kcal_mol"]), m["name"]))
    worst = max(rows)
    print(f"PM3 vs Sparrow, {len(rows)} molecules: heats within {worst[0]:.3f} kcal/mol (largest: {worst[1]})")


def gfn2():
    organic, other = [], []
    for m in load("gfn2_tblite.json"):
        r = tessanor.gfn2_calculate(m["elements"], m["coords"])
        de = (r.total_energy - r.halogen_bond_energy) / EV_PER_HARTREE_TB - m["energy"]
        dq = max(abs(a - b) for a, b in zip(r.mulliken_charges, m["charges"]))
        row = (m["name"], de, dq, r.gap - m["gap_ev"])
        closed = sum(m["elements"]) % 2 == 0
        (organic if closed and max(m["elements"]) <= 17 else other).append(row)
    print(f"GFN2 vs tblite, {len(organic)} closed-shell molecules of H-Cl: energy within "
          f"{max(abs(x[1]) for x in organic):.1e} Eh (median {statistics.median(abs(x[1]) for x in organic):.0e}), "
          f"charges within {max(x[2] for x in organic):.1e} e, gap within {max(abs(x[3]) for x in organic):.1e} eV")
    for name, de, dq, dg in other:
        print(f"  {name:18s} energy {de:+.1e} Eh, charges {dq:.1e} e, gap {dg:+.1e} eV")


def gfn1():
    ref = load("gfn1_tblite.json")
    de, per_atom, dq, dg, passes, atoms = [], [], [], [], [], []
    for m in ref["molecules"]:
        r = tessanor.gfn1_calculate(m["elements"], m["coords"], model="style")
        assert r.converged, m["name"]
        passes.append(r.scc_iterations)
        atoms.append(len(m["elements"]))
        d = r.total_energy / EV_PER_HARTREE_TB - m["energy_hartree"]
        de.append(d)
        per_atom.append(d / len(m["elements"]))
        dq.append(statistics.mean(abs(a - b) for a, b in zip(r.mulliken_charges, m["charges"])))
        dg.append(r.gap - m["gap_ev"])
    print(f"GFN1 vs tblite GFN1-xTB, {len(de)} molecules: energy {min(de):+.1f} to {max(de):+.1f} Eh "
          f"({min(per_atom):.2f}-{max(per_atom):.2f} Eh per atom), charges {statistics.mean(dq):.2f} e apart on "
          f"average, gaps {statistics.mean(abs(x) for x in dg):.1f} eV apart on average ({min(dg):+.1f} to "
          f"{max(dg):+.1f} eV)")
    print(f"  {min(atoms)}-{max(atoms)} atoms, converged in {min(passes)}-{max(passes)} passes")
    species = ref["reaction_species"]
    ours = {k: tessanor.gfn1_calculate(v["elements"], v["coords"], model="style").total_energy / EV_PER_HARTREE_TB
            for k, v in species.items()}
    for name, lhs, rhs in (("C2H4 + H2 -> C2H6", {"C2H4": 1, "H2": 1}, {"C2H6": 1}),
                           ("N2 + 3 H2 -> 2 NH3", {"N2": 1, "H2": 3}, {"NH3": 2}),
                           ("CO + 3 H2 -> CH4 + H2O", {"CO": 1, "H2": 3}, {"CH4": 1, "H2O": 1})):
        change = [KCAL_PER_HARTREE * (sum(c * e[k] for k, c in rhs.items()) - sum(c * e[k] for k, c in lhs.items()))
                  for e in (ours, {k: v["energy_hartree"] for k, v in species.items()})]
        print(f"  {name:24s} {change[0]:+.0f} kcal/mol (tblite {change[1]:+.0f})")


def cis():
    worst = 0.0
    for name, m in load("hf3c_cis_reference.json").items():
        r = tessanor.hf3c_calculate(m["elements"], m["coords"], n_cis_states=len(m["roots"]))
        for x, root in zip(r.excitations, m["roots"]):
            worst = max(worst, abs(x.energy_ev / EV_PER_HARTREE_HF3C - root["energy_hartree"]))
    print(f"CIS vs PySCF TDA (water, formaldehyde, pyridine): within {worst:.1e} Eh")


def dft():
    ref = load("dft_reference.json")["molecules"]
    for functional in ("svwn", "pbe"):
        worst, name = 0.0, None
        for key, m in ref.items():
            want = m[functional]
            if len(want["stationary_energies"]) > 1:
                continue
            r = alpha.dft_calculate(m["elements"], [c for p in m["positions_angstrom"] for c in p], functional)
            d = abs(r.energy / EV_PER_HARTREE_SCF - want["energy_hartree"])
            if d > worst:
                worst, name = d, key
        print(f"KS-DFT {functional} vs PySCF RKS on the library's grid: within {worst:.1e} Eh (largest: {name})")


def frequencies():
    w = load("xtb_vibrations_reference.json")["water"]
    a = tessanor.vibrational_analysis(w["elements"], w["coords"], method="xtb")
    got = sorted(m.frequency_cm1 for m in a.modes if m.is_real)
    print("GFN2 water frequencies - tblite: " + ", ".join(f"{g - t:+.2f}" for g, t in zip(got, w["frequencies_cm1"]))
          + " cm-1")


def main():
    for measure in (eht, pm3, gfn2, gfn1, cis, dft, frequencies):
        measure()


if __name__ == "__main__":
    main()
