#!/usr/bin/env python3
"""PM3 gradients from SCINE Sparrow at fixed geometries, for the PM3 gradient
tests.

Geometries: the slightly displaced molecules of
tests/data/gfn2_gradient_tblite.json (so no gradient is near zero), and two
ions made from them: the ammonium cation (charge +1) and acetate (acetic
acid without its O-H hydrogen, charge -1). Both programs see the same
Cartesian coordinates in angstrom (Sparrow gets them times its own
bohr-per-angstrom factor).

Sparrow's PM3 runs restricted closed shell with the charge set; its gradient
(hartree/bohr) is stored as it comes. Sparrow expands the Slater orbitals in
STO-6G Gaussians for its overlaps where PM3 prescribes exact Slater
overlaps, which moves its resonance integrals and so its gradient slightly.

Writes tests/data/pm3_gradient_sparrow.json.

usage: .reference-env/bin/python scripts/reference/pm3_gradient_sparrow_reference.py
       (needs scine_sparrow, scine_utilities, numpy)
"""
import json
from importlib import metadata
import math
import pathlib

import numpy as np
import scine_sparrow  # noqa: F401  (registers the PM3 calculator)
import scine_utilities as su

ROOT = pathlib.Path(__file__).resolve().parents[2]
SYMBOLS = {1: "H", 6: "C", 7: "N", 8: "O", 9: "F", 15: "P", 16: "S", 17: "Cl", 35: "Br", 53: "I"}
NEUTRAL = ["water", "hydrogen_fluoride", "ammonia", "methanol", "acetic_acid", "methanesulfonamide",
           "trifluorotoluene", "chlorobenzene", "trimethyl_phosphate", "thiophene", "bromobenzene", "iodomethane",
           "imidazole", "pyridine", "dimethyl_sulfone", "acetamide"]


def without_acidic_hydrogen(elements, coords):
    xyz = [coords[3 * i:3 * i + 3] for i in range(len(elements))]
    oxygens = [i for i, z in enumerate(elements) if z == 8]
    h = min((i for i, z in enumerate(elements) if z == 1),
            key=lambda i: min(math.dist(xyz[i], xyz[o]) for o in oxygens))
    keep = [i for i in range(len(elements)) if i != h]
    return [elements[i] for i in keep], [c for i in keep for c in xyz[i]]


def sparrow_gradient(elements, coords, charge):
    calc = su.core.ModuleManager.get_instance().get("calculator", "PM3")
    calc.log = su.core.Log.silent()
    calc.settings["molecular_charge"] = charge
    calc.settings["spin_multiplicity"] = 1
    calc.settings["spin_mode"] = "restricted"
    calc.settings["self_consistence_criterion"] = 1e-10
    calc.settings["density_rmsd_criterion"] = 1e-8
    calc.settings["max_scf_iterations"] = 1000
    types = [su.ElementInfo.element_from_symbol(SYMBOLS[z]) for z in elements]
    calc.structure = su.AtomCollection(types, np.array(coords).reshape(-1, 3) * su.BOHR_PER_ANGSTROM)
    calc.set_required_properties([su.Property.Energy, su.Property.Gradients])
    res = calc.calculate()
    assert res.successful_calculation
    return res.energy, [float(v) for v in np.asarray(res.gradients).reshape(-1)]


def main():
    geometries = {e["name"]: e for e in json.loads((ROOT / "tests/data/gfn2_gradient_tblite.json").read_text())}
    cases = [(name, geometries[name]["elements"], geometries[name]["coords"], 0) for name in NEUTRAL]
    cases.append(("ammonium_cation", geometries["ammonium_radical"]["elements"],
                  geometries["ammonium_radical"]["coords"], 1))
    cases.append(("acetate", *without_acidic_hydrogen(geometries["acetic_acid"]["elements"],
                                                      geometries["acetic_acid"]["coords"]), -1))
    out = {
        "source": "SCINE Sparrow " + metadata.version("scine_sparrow") + " PM3, restricted closed shell, "
                  "SCF energy change < 1e-10 Eh; gradient in hartree/bohr "
                  "(scripts/reference/pm3_gradient_sparrow_reference.py)",
        "molecules": [],
    }
    for name, elements, coords, charge in cases:
        energy, gradient = sparrow_gradient(elements, coords, charge)
        out["molecules"].append({"name": name, "charge": charge, "elements": elements, "coords_angstrom": coords,
                                 "sparrow_energy_hartree": energy, "sparrow_gradient_hartree_bohr": gradient})
        print(f"{name:22s} {energy:14.8f} {max(abs(g) for g in gradient):10.6f}")
    path = ROOT / "tests" / "data" / "pm3_gradient_sparrow.json"
    path.write_text(json.dumps(out, indent=1) + "\n")


if __name__ == "__main__":
    main()
