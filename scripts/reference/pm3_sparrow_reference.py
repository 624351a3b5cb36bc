#!/usr/bin/env python3
"""PM3 heats of formation from SCINE Sparrow at fixed geometries, for the
PM3 tests.

Geometries: RDKit (ETKDG, seed 7, then MMFF94 minimised), except two built
by hand: CCl4 as a tetrahedron with C-Cl 1.766 A, and CO2 linear with C=O
1.16 A (MMFF puts its bonds at 1.40 A). Both programs see the same
Cartesian coordinates in angstrom (Sparrow gets them times its own
bohr-per-angstrom factor).

Sparrow reports the total energy (electronic plus core-core, hartree) of a
closed-shell restricted PM3 calculation. It is turned into a heat of
formation the way PM3 defines it (J. J. P. Stewart, J. Comput. Chem. 10, 209
(1989)):

    dHf = sum over atoms of dHf(atom) + (E_total - sum over atoms of E_isol) * 23.061

with E_total in eV (hartree times Sparrow's own eV-per-hartree factor, the one
it converts the eV parameters with, so the published eV scale comes back
exactly), dHf(atom) the free-atom heats of formation of the PM3 papers
(kcal/mol) and E_isol the isolated-atom electronic energies of the
parameter set, from the published one-centre parameters by the NDDO formula
of M. J. S. Dewar and W. Thiel, J. Am. Chem. Soc. 99, 4899 (1977) (the
energy of the ground-state configuration s^2 p^n, exchange included, e.g.
C -111.229917 eV, H -13.073321 eV). The atom terms are the same constants a
PM3 program adds to its own total energy, so the comparison of heats is a
comparison of total energies.

Writes tests/data/pm3_sparrow_heats.json.

usage: .reference-env/bin/python scripts/reference/pm3_sparrow_reference.py
       (needs scine_sparrow, scine_utilities, rdkit, numpy)
"""
import json
from importlib import metadata
import math
import pathlib

import numpy as np
import scine_sparrow  # noqa: F401  (registers the PM3 calculator)
import scine_utilities as su
from rdkit import Chem
from rdkit.Chem import AllChem

KCAL_PER_EV = 23.061

# Stewart 1989 (J. Comput. Chem. 10, 209): z: (symbol, Uss, Upp, gss, gsp, gpp,
# gp2, hsp, valence electrons, free-atom heat of formation in kcal/mol).
PM3 = {
    1: ("H", -13.073321, 0.0, 14.794208, 0.0, 0.0, 0.0, 0.0, 1, 52.102),
    6: ("C", -47.270320, -36.266918, 11.200708, 10.265027, 10.796292, 9.042566, 2.290980, 4, 170.89),
    7: ("N", -49.335672, -47.509736, 11.904787, 7.348565, 11.754672, 10.807277, 1.136713, 5, 113.0),
    8: ("O", -86.993002, -71.879580, 15.755760, 10.621160, 13.654016, 12.406095, 0.593883, 6, 59.559),
    17: ("Cl", -100.626747, -53.614396, 16.013601, 8.048115, 7.522215, 7.504154, 3.481153, 7, 28.99),
}

# Ground-state p^n exchange-corrected pp energies as multiples of gpp and gp2
# (Hund's rule: p^2 and p^4 triplet, p^3 quartet).
PP_GPP = [0.0, 0.0, -0.5, -1.5, -0.5, 0.0, 0.0]
PP_GP2 = [0.0, 0.0, 1.5, 4.5, 6.5, 10.0, 15.0]


def isolated_atom_energy(z):
    sym, uss, upp, gss, gsp, gpp, gp2, hsp, nval, _ = PM3[z]
    if z == 1:
        return uss
    ns, npp = 2, nval - 2
    return (ns * uss + npp * upp + gss + npp * (ns * gsp - ns * 0.5 * hsp)
            + PP_GPP[npp] * gpp + PP_GP2[npp] * gp2)


MOLECULES = [
    # name, SMILES, group
    ("CCl4", None, "chlorine"),
    ("CH2Cl2", "ClCCl", "chlorine"),
    ("CH3Cl", "CCl", "chlorine"),
    ("chlorobenzene", "Clc1ccccc1", "chlorine"),
    ("tetrachloroethylene", "ClC(Cl)=C(Cl)Cl", "chlorine"),
    ("acetyl chloride", "CC(=O)Cl", "chlorine"),
    ("H2O", "O", "other"),
    ("CH4", "C", "other"),
    ("NH3", "N", "other"),
    ("C2H6", "CC", "other"),
    ("C2H4", "C=C", "other"),
    ("C6H6", "c1ccccc1", "other"),
    ("CH3OH", "CO", "other"),
    ("H2CO", "C=O", "other"),
    ("CO2", None, "other"),
    ("HCN", "C#N", "other"),
]


def ccl4():
    d = 1.766 / math.sqrt(3.0)
    coords = [[0.0, 0.0, 0.0], [d, d, d], [d, -d, -d], [-d, d, -d], [-d, -d, d]]
    return [6, 17, 17, 17, 17], coords


def co2():
    return [8, 6, 8], [[-1.16, 0.0, 0.0], [0.0, 0.0, 0.0], [1.16, 0.0, 0.0]]


BY_HAND = {"CCl4": ccl4, "CO2": co2}


def mmff_geometry(smiles):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    params = AllChem.ETKDGv3()
    params.randomSeed = 7
    assert AllChem.EmbedMolecule(mol, params) == 0
    assert AllChem.MMFFOptimizeMolecule(mol, maxIters=5000) == 0
    pos = mol.GetConformer().GetPositions()
    return [a.GetAtomicNum() for a in mol.GetAtoms()], [[float(round(v, 6)) for v in p] for p in pos]


def sparrow_total_energy_ev(elements, coords, symbols=None):
    calc = su.core.ModuleManager.get_instance().get("calculator", "PM3")
    calc.log = su.core.Log.silent()
    calc.settings["spin_multiplicity"] = 1
    calc.settings["spin_mode"] = "restricted"
    calc.settings["self_consistence_criterion"] = 1e-10
    calc.settings["density_rmsd_criterion"] = 1e-8
    calc.settings["max_scf_iterations"] = 1000
    symbols = symbols or {z: row[0] for z, row in PM3.items()}
    types = [su.ElementInfo.element_from_symbol(symbols[z]) for z in elements]
    calc.structure = su.AtomCollection(types, np.array(coords) * su.BOHR_PER_ANGSTROM)
    calc.set_required_properties([su.Property.Energy])
    res = calc.calculate()
    assert res.successful_calculation
    return res.energy * su.EV_PER_HARTREE


def heat_of_formation(elements, total_ev):
    atoms_hf = sum(PM3[z][9] for z in elements)
    atoms_e = sum(isolated_atom_energy(z) for z in elements)
    return atoms_hf + (total_ev - atoms_e) * KCAL_PER_EV


def main():
    out = {
        "source": "SCINE Sparrow " + metadata.version("scine_sparrow") + " PM3, restricted closed shell, "
                  "SCF energy change < 1e-10 Eh; heat of formation from its total energy with the PM3 free-atom "
                  "heats and isolated-atom energies (scripts/reference/pm3_sparrow_reference.py)",
        "isolated_atom_energies_ev": {PM3[z][0]: isolated_atom_energy(z) for z in sorted(PM3)},
        "molecules": [],
    }
    for name, smiles, group in MOLECULES:
        elements, coords = BY_HAND[name]() if smiles is None else mmff_geometry(smiles)
        total = sparrow_total_energy_ev(elements, coords)
        out["molecules"].append({
            "name": name, "group": group, "elements": elements, "coords_angstrom": coords,
            "sparrow_total_energy_ev": total, "sparrow_heat_kcal_mol": heat_of_formation(elements, total),
        })
        print(f"{name:22s} {heat_of_formation(elements, total):10.3f}")
    path = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "pm3_sparrow_heats.json"
    path.write_text(json.dumps(out, indent=1) + "\n")


if __name__ == "__main__":
    main()
