#!/usr/bin/env python3
"""The figures of docs/accuracy.md#ions-and-radicals from the committed reference data.

Reads tests/data/gfn2_ions_tblite.json (tblite GFN2-xTB), gfn1_ions_tblite.json
(tblite GFN1-xTB) and charged_scf_reference.json (SCINE Sparrow PM3, PySCF
RHF and RKS), runs the library on the same atoms, charge and uhf, and prints
the agreement.

Run: PYTHONPATH=build/python python3 scripts/measure/charge_spin_measure.py
"""
import json
import pathlib

import tessanor

DATA = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data"
HARTREE_EV = 27.21138505
DFT_HARTREE_EV = 27.211386245988  # the factor dft_calculate converts with (tests/python/test_dft.py)
KCAL_PER_EV = 23.061
METALS = (28, 29, 30, 46, 47, 78, 79)


def spin(entry):
    return {} if entry["uhf"] is None else {"uhf": entry["uhf"]}


def gfn2():
    rows = json.loads((DATA / "gfn2_ions_tblite.json").read_text())
    groups = {"H-Cl": [], "Br/I": [], "metal": []}
    for e in rows:
        r = tessanor.gfn2_calculate(e["elements"], e["coords"], charge=e["charge"], **spin(e))
        d = (r.total_energy - r.halogen_bond_energy) / HARTREE_EV - e["energy"]
        dq = max(abs(a - b) for a, b in zip(r.mulliken_charges, e["charges"]))
        dhomo = abs(r.homo_energy - e["homo_ev"])
        group = ("metal" if any(z in METALS for z in e["elements"])
                 else "Br/I" if any(z in (35, 53) for z in e["elements"]) else "H-Cl")
        groups[group].append((d, dq, dhomo, e["name"]))
        print(f"  {e['name']:28s} charge {e['charge']:+d} uhf {e['uhf']!s:4s} dE {d:+.2e} Eh  max dq {dq:.1e} e  "
              f"dHOMO {dhomo:.4f} eV  n_el {r.n_electrons} (tblite {round(sum(e['occupations']))})")
    for group, values in groups.items():
        print(f"GFN2 - tblite, {group} ({len(values)}): dE {min(v[0] for v in values):+.1e} to "
              f"{max(v[0] for v in values):+.1e} Eh, charges within {max(v[1] for v in values):.1e} e, "
              f"HOMO within {max(v[2] for v in values):.4f} eV")


def gfn1():
    # The library's GFN1 is GFN1-style, not GFN1-xTB: the energies differ by
    # Eh; what must agree is the electron count and which orbitals hold the
    # unpaired electrons (the HOMO's index: the highest orbital an alpha
    # electron fills, tblite's highest orbital holding more than half an electron).
    # Within a degenerate set (the hydroxyl radical's pi pair) which orbital
    # is the HOMO is the eigen-solver's choice, and round-off picks it: on
    # one BLAS kernel the half-filled pi orbital comes first, on another the
    # second. The index agrees when tblite's lies in the set of orbitals
    # within 1e-6 eV of the HOMO's energy.
    rows = json.loads((DATA / "gfn1_ions_tblite.json").read_text())
    same = 0
    for e in rows:
        r = tessanor.gfn1_calculate(e["elements"], e["coords"], charge=e["charge"], model="style", **spin(e))
        ours = r.orbital_energies.index(r.homo_energy)
        degenerate = {k for k, x in enumerate(r.orbital_energies) if abs(x - r.homo_energy) <= 1e-6}
        theirs = max(k for k, f in enumerate(e["occupations"]) if f > 0.5)
        same += r.n_electrons == round(e["n_electrons"]) and theirs in degenerate
        print(f"  GFN1 {e['name']:28s} charge {e['charge']:+d} uhf {e['uhf']!s:4s} n_el {r.n_electrons} "
              f"(tblite {e['n_electrons']:.0f}) HOMO index {ours} ({theirs})  E {r.total_energy / HARTREE_EV:9.3f} Eh "
              f"(GFN1-xTB {e['energy']:9.3f})")
    print(f"GFN1: electron count and HOMO index as tblite's GFN1-xTB on {same} of {len(rows)} species")


def scf():
    data = json.loads((DATA / "charged_scf_reference.json").read_text())
    pm3 = []
    for row in data["pm3"]:
        r = tessanor.pm3_calculate(row["elements"], row["coords"], charge=row["charge"])
        pm3.append(((r.total_energy - row["sparrow_total_energy_ev"]) * KCAL_PER_EV, row["name"]))
    print(f"PM3 total energy - Sparrow's, {len(pm3)} ions: {min(pm3)[0]:+.3f} ({min(pm3)[1]}) to "
          f"{max(pm3)[0]:+.3f} kcal/mol ({max(pm3)[1]})")
    rhf = []
    for row in data["rhf"]:
        r = tessanor.hf3c_calculate(row["elements"], row["coords"], n_cis_states=0, corrections=False,
                                    charge=row["charge"])
        rhf.append((abs(r.energy - row["rhf_energy"]), row["name"]))
    print(f"HF-3c's Hartree-Fock part - PySCF RHF, {len(rhf)} ions: within {max(rhf)[0]:.1e} Eh ({max(rhf)[1]})")
    for method in ("svwn", "pbe"):
        dft = []
        for row in data["dft"]:
            r = tessanor.alpha.dft_calculate(row["elements"], row["coords"], method=method, charge=row["charge"])
            dft.append((abs(r.energy / DFT_HARTREE_EV - row[method]), row["name"]))
        print(f"KS-DFT {method} - PySCF RKS on the same grid, {len(dft)} ions: within {max(dft)[0]:.1e} Eh "
              f"({max(dft)[1]})")


if __name__ == "__main__":
    gfn2()
    scf()
    gfn1()
