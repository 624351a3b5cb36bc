#!/usr/bin/env python3
"""Reference single points of closed-shell ions and zwitterions with a total charge.

Geometries: tessanor.embed (seed 7) of charged SMILES, whose formal charges
sum to the total charge; every program below sees the same coordinates (Å)
and the same charge.
- "pm3": SCINE Sparrow PM3 total energy (eV; hartree times Sparrow's own
  eV-per-hartree factor), restricted closed shell with its molecular_charge
  setting, as scripts/reference/pm3_sparrow_reference.py runs it.
- "rhf": PySCF RHF in PySCF's "sto-3g" (Cartesian), the basis of HF-3c's
  Hartree-Fock part, with mol.charge, as scripts/reference/rhf_reference.py
  runs it (ground_state_rhf: conv_tol 1e-12, stability-followed).
- "dft": PySCF RKS ("slater,vwn5" and "pbe,pbe") on the library's level-1
  grid with mol.charge (scripts/reference/dft_reference.py's run_rks).
Writes tests/data/charged_scf_reference.json.

Run: PYTHONPATH=build/python .reference-env/bin/python scripts/reference/charged_scf_reference.py
"""
import json
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import dft_reference as dr  # noqa: E402
import pm3_sparrow_reference as ps  # noqa: E402
import rhf_reference as rr  # noqa: E402

import tessanor  # noqa: E402

SEED = 7
SYMBOL = {1: "H", 6: "C", 7: "N", 8: "O", 9: "F", 15: "P", 16: "S", 17: "Cl", 35: "Br", 53: "I"}

# name: (SMILES, charge)
PM3_SET = {
    "acetate": ("CC(=O)[O-]", -1),
    "formate": ("C(=O)[O-]", -1),
    "methoxide": ("C[O-]", -1),
    "phenoxide": ("[O-]c1ccccc1", -1),
    "cyanide": ("[C-]#N", -1),
    "hydroxide": ("[OH-]", -1),
    "methylammonium": ("C[NH3+]", 1),
    "ammonium": ("[NH4+]", 1),
    "guanidinium": ("NC(N)=[NH2+]", 1),
    "pyridinium": ("c1cc[nH+]cc1", 1),
    "hydronium": ("[OH3+]", 1),
    "tetramethylammonium": ("C[N+](C)(C)C", 1),
    "glycine_zwitterion": ("[NH3+]CC(=O)[O-]", 0),
    "chloroacetate": ("ClCC(=O)[O-]", -1),
    "oxalate": ("[O-]C(=O)C(=O)[O-]", -2),
    "ethylenediammonium": ("[NH3+]CC[NH3+]", 2),
}
RHF_SET = {
    "hydroxide": ("[OH-]", -1),
    "hydronium": ("[OH3+]", 1),
    "ammonium": ("[NH4+]", 1),
    "cyanide": ("[C-]#N", -1),
    "formate": ("C(=O)[O-]", -1),
    "acetate": ("CC(=O)[O-]", -1),
    "methylammonium": ("C[NH3+]", 1),
    "guanidinium": ("NC(N)=[NH2+]", 1),
    "glycine_zwitterion": ("[NH3+]CC(=O)[O-]", 0),
    "methanethiolate": ("C[S-]", -1),
    "dimethyl_phosphate": ("COP(=O)([O-])OC", -1),
    "trifluoroacetate": ("FC(F)(F)C(=O)[O-]", -1),
}
DFT_SET = ["hydroxide", "hydronium", "ammonium", "cyanide", "formate", "methylammonium"]


def geometry(smiles):
    mol = tessanor.embed(smiles, seed=SEED)
    assert mol.is_ok(), (smiles, mol.error)
    return list(mol.elements), [round(float(v), 10) for v in mol.coords]


def sparrow_total_energy_ev(elements, coords, charge):
    calc = ps.su.core.ModuleManager.get_instance().get("calculator", "PM3")
    calc.log = ps.su.core.Log.silent()
    calc.settings["molecular_charge"] = charge
    calc.settings["spin_multiplicity"] = 1
    calc.settings["spin_mode"] = "restricted"
    calc.settings["self_consistence_criterion"] = 1e-10
    calc.settings["density_rmsd_criterion"] = 1e-8
    calc.settings["max_scf_iterations"] = 1000
    types = [ps.su.ElementInfo.element_from_symbol(SYMBOL[z]) for z in elements]
    calc.structure = ps.su.AtomCollection(types, ps.np.array(coords).reshape(-1, 3) * ps.su.BOHR_PER_ANGSTROM)
    calc.set_required_properties([ps.su.Property.Energy])
    res = calc.calculate()
    assert res.successful_calculation
    return res.energy * ps.su.EV_PER_HARTREE


def main():
    out = {"pm3": [], "rhf": [], "dft": []}
    for name, (smiles, charge) in PM3_SET.items():
        elements, coords = geometry(smiles)
        total = sparrow_total_energy_ev(elements, coords, charge)
        out["pm3"].append({"name": name, "smiles": smiles, "charge": charge, "elements": elements, "coords": coords,
                           "sparrow_total_energy_ev": total})
        print("pm3", name, total)
    for name, (smiles, charge) in RHF_SET.items():
        elements, coords = geometry(smiles)
        symbols = [SYMBOL[z] for z in elements]
        xyz = [coords[3 * i:3 * i + 3] for i in range(len(elements))]
        mf = rr.ground_state_rhf(rr.make_mol(symbols, xyz, charge))
        row = {"name": name, "smiles": smiles, "charge": charge, "elements": elements, "coords": coords,
               "rhf_energy": float(mf.e_tot)}
        out["rhf"].append(row)
        print("rhf", name, row["rhf_energy"])
        if name in DFT_SET:
            dft_row = {"name": name, "smiles": smiles, "charge": charge, "elements": elements, "coords": coords}
            for key, xc in (("svwn", "slater,vwn5"), ("pbe", "pbe,pbe")):
                dft_row[key] = dr.run_rks(symbols, xyz, xc, charge)["energy_hartree"]
            out["dft"].append(dft_row)
            print("dft", name, dft_row["svwn"], dft_row["pbe"])
    path = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "charged_scf_reference.json"
    path.write_text(json.dumps(out, indent=1) + "\n")


if __name__ == "__main__":
    main()
