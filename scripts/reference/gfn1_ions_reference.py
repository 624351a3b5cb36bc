#!/usr/bin/env python3
"""tblite's GFN1-xTB on the ions, zwitterions and radicals of the GFN2 set.

Reads the species of tests/data/gfn2_ions_tblite.json (made by
gfn2_ions_reference.py: elements, coordinates in Å, charge, uhf) whose elements
all have this library's GFN1-style parameters, runs tblite's GFN1-xTB with the
same charge and uhf (positions in bohr by 1.8897259886) and writes
tests/data/gfn1_ions_tblite.json: per species the total energy (Eh), the
electron count (sum of tblite's occupations), the occupations of the orbitals
(0 to 2) and the HOMO (eV; the highest orbital holding more than half an
electron). The library's GFN1 is GFN1-style, not GFN1-xTB: the energies
differ by Eh, the electron counts and occupations do not.

Run: PYTHONPATH=build/python .reference-env/bin/python scripts/reference/gfn1_ions_reference.py
"""
import json
import pathlib

import numpy as np
from tblite.interface import Calculator

import tessanor

AA2BOHR = 1.8897259886
HARTREE_EV = 27.21138505
DATA = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data"


def has_gfn1_parameters(entry):
    # The library's own refusal decides (an element without a record raises).
    try:
        tessanor.gfn1_calculate(entry["elements"], entry["coords"], charge=entry["charge"], model="style",
                                **({} if entry["uhf"] is None else {"uhf": entry["uhf"]}))
    except RuntimeError as error:
        if "not supported" in str(error):
            return False
    return True


def main():
    out = []
    for entry in json.loads((DATA / "gfn2_ions_tblite.json").read_text()):
        if not has_gfn1_parameters(entry):
            continue
        kwargs = {"charge": float(entry["charge"])}
        if entry["uhf"] is not None:
            kwargs["uhf"] = entry["uhf"]
        calc = Calculator("GFN1-xTB", np.array(entry["elements"]),
                          np.array(entry["coords"]).reshape(-1, 3) * AA2BOHR, **kwargs)
        calc.set("verbosity", 0)
        res = calc.singlepoint()
        eps = res.get("orbital-energies")
        occ = res.get("orbital-occupations")
        out.append({"name": entry["name"], "elements": entry["elements"], "coords": entry["coords"],
                    "charge": entry["charge"], "uhf": entry["uhf"], "energy": float(res.get("energy")),
                    "n_electrons": float(sum(occ)), "occupations": [float(f) for f in occ],
                    "homo_ev": float(max(e for e, f in zip(eps, occ) if f > 0.5) * HARTREE_EV)})
        print(entry["name"], out[-1]["energy"], out[-1]["n_electrons"])
    (DATA / "gfn1_ions_tblite.json").write_text(json.dumps(out, indent=1) + "\n")


if __name__ == "__main__":
    main()
