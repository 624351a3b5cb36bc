#!/usr/bin/env python3
"""tblite GFN1-xTB reference data for the tests of the library's GFN1-xTB.

Molecules: the first 200 of tests/data/druglike_200.smi, the first 40 of
tests/data/drug_like_smiles.txt and the first 20 SMILES of RDKit's bundled
NCI/first_200.props.sdf, with hand-picked small molecules, ions (carboxylates,
ammoniums, zwitterions, phosphates, halides, metal salts), radicals, triplets
and heavier main-group and metal compounds (H–Rn). Geometries: RDKit ETKDG
(seed 7), then MMFF or, where MMFF has no parameters, UFF; stored in the data,
so that the tests do not embed. Per molecule: charge, uhf (tblite's: 0 for
an even and 1 for an odd electron count, 2 for the triplets), tblite's total
energy (Eh), gradient (Eh/bohr), Mulliken charges (e), the HOMO index (the
highest orbital holding more than half an electron, 0-based) and its energy
(eV). tblite runs at accuracy 0.01 (SCF to 1e-8 Eh), positions in bohr with
the factor 1.8897259886. A molecule tblite does not converge is left out.

Reactions C2H4 + H2 → C2H6, N2 + 3 H2 → 2 NH3, CO + 3 H2 → CH4 + H2O at the
tblite GFN1-xTB minima of tests/data/gfn1_tblite.json (written by
gfn1_tblite_reference.py): tblite's reaction energies (kcal/mol).

Water's harmonic frequencies at its tblite minimum (the H2O of
gfn1_tblite.json): the central-difference Hessian of tblite's gradient (step
0.005 Å, vibrational_analysis's), masses O 15.999 and H 1.008, the three
largest eigenvalues of the mass-weighted Hessian (cm⁻¹).

Writes tests/data/gfn1_xtb_tblite.json.
Run: .reference-env/bin/python scripts/reference/gfn1_xtb_tblite_reference.py
"""
import json
import os
import pathlib

import numpy as np
from rdkit import Chem, RDConfig
from rdkit.Chem import AllChem
from tblite.interface import Calculator

AA2BOHR = 1.8897259886
HARTREE_EV = 27.21138505
KCAL_PER_HARTREE = 627.509474
ROOT = pathlib.Path(__file__).resolve().parents[2]

SMALL = [
    "[H][H]", "O", "C", "N", "F", "CO", "CCO", "C=O", "CC=O", "CC(=O)O", "CC#N", "c1ccccc1", "c1ccncc1",
    "Oc1ccccc1", "CCl", "ClC(Cl)Cl", "CS(C)=O", "c1ccsc1", "OCC(F)(F)F", "COP(=O)(OC)OC", "C[Si](C)(C)C",
    "C=C", "C#C", "CC", "N#N", "[C-]#[O+]", "O=C=O", "S", "P", "B(O)(O)O", "FB(F)F", "CN(C)C", "NC(N)=O",
    "c1ccc2ccccc2c1", "O=S(=O)(O)O", "CSSC", "C1CC1", "C1CCC1", "OO", "NN", "CNO", "ClCCBr", "CBr", "CI",
    "BrC#N", "FC(F)F", "O=[N+]([O-])c1ccccc1", "CC(C)(C)Br", "Ic1ccccc1", "Brc1ccccc1",
]
IONS = [
    ("CC(=O)[O-]", -1), ("O=C([O-])c1ccccc1", -1), ("[O-]C(=O)CCC(=O)[O-]", -2), ("C[NH3+]", 1),
    ("C[N+](C)(C)C", 1), ("[NH4+]", 1), ("NCC(=O)O", 0), ("[NH3+]CC(=O)[O-]", 0), ("C[C@H]([NH3+])C(=O)[O-]", 0),
    ("[NH3+]CCCC[C@H]([NH3+])C(=O)[O-]", 1), ("OP(=O)([O-])[O-]", -2), ("COP(=O)([O-])OC", -1),
    ("OP(=O)(O)OP(=O)([O-])O", -1), ("[O-]S(=O)(=O)C", -1), ("[OH-]", -1), ("[Cl-]", -1), ("[Br-]", -1),
    ("C[O-]", -1), ("c1cc[nH+]cc1", 1), ("C[S+](C)C", 1), ("[O-][N+](=O)[O-]", -1), ("[O-]Cl(=O)(=O)=O", -1),
    ("C1=CC=C[CH-]1", -1), ("[H+].O", 1), ("CC(=O)[O-].[Na+]", 0), ("[Li+].[F-]", 0), ("[K+].[Cl-]", 0),
    ("NC(=[NH2+])N", 1), ("C[NH+]1CCCC1", 1), ("[O-]C(=O)c1ccccc1O", -1),
]
RADICALS = ["[CH3]", "[OH]", "[NH2]", "C[CH2]", "C[O]", "[O]c1ccccc1", "[CH2]c1ccccc1", "CC(C)(C)[O]",
            "[NH]C", "O=[N]", "[O][N+](=O)[O-]", "C=C[CH2]", "[Cl]", "FC(F)(F)[CH2]", "CC(=O)[O]"]
TRIPLETS = ["O=O", "[CH2]", "C=C", "c1ccccc1", "C=O", "[NH]", "O", "CC(C)=O", "N#N", "S=O"]
HEAVY = [
    "[Li]C", "F[Be]F", "[Na+].[Cl-]", "Cl[Mg]Cl", "Cl[Al](Cl)Cl", "[SiH4]", "Cl[Si](Cl)(Cl)Cl", "P(Cl)(Cl)Cl",
    "[K]F", "Cl[Ca]Cl", "C[Ga](C)C", "[GeH4]", "[AsH3]", "[SeH2]", "[Kr]", "Br", "[Rb]Cl", "Cl[Sr]Cl",
    "C[Sn](C)(C)C", "[SbH3]", "[TeH2]", "II", "F[Xe]F", "[Cs]F", "Cl[Ba]Cl", "C[Pb](C)(C)C", "[BiH3]",
    "Cl[Hg]Cl", "Cl[Tl]", "C[Zn]C", "Cl[Cd]Cl", "[Cu]Cl", "[Ag]Cl", "Cl[Au]", "O=[Ti](Cl)Cl",
    "Cl[Ti](Cl)(Cl)Cl", "[Rn]", "Cl[In](Cl)Cl", "C[Se]C", "CSc1ccc(Br)cc1", "IC(I)I", "BrC(Br)(Br)Br",
]


def embed(smiles):
    mol = Chem.MolFromSmiles(smiles)
    if mol is None:
        return None
    mol = Chem.AddHs(mol)
    if AllChem.EmbedMolecule(mol, randomSeed=7) != 0:
        if AllChem.EmbedMolecule(mol, randomSeed=7, useRandomCoords=True) != 0:
            return None
    if AllChem.MMFFHasAllMoleculeParams(mol):
        AllChem.MMFFOptimizeMolecule(mol, maxIters=2000)
    elif AllChem.UFFHasAllMoleculeParams(mol):
        AllChem.UFFOptimizeMolecule(mol, maxIters=2000)
    z = [a.GetAtomicNum() for a in mol.GetAtoms()]
    x = mol.GetConformer().GetPositions()
    return z, x, Chem.GetFormalCharge(mol)


def run(z, x, charge, uhf):
    calc = Calculator("GFN1-xTB", np.array(z), np.asarray(x).reshape(-1, 3) * AA2BOHR, charge=charge, uhf=uhf)
    calc.set("verbosity", 0)
    calc.set("accuracy", 0.01)
    calc.set("max-iter", 500)
    return calc.singlepoint()


def record(kind, smiles, z, x, charge, uhf):
    try:
        res = run(z, x, charge, uhf)
    except Exception:  # tblite's SCF did not converge: leave the molecule out
        return None
    eps = res.get("orbital-energies")
    occ = res.get("orbital-occupations")
    homo = max(i for i, o in enumerate(occ) if o > 0.5)
    return {
        "kind": kind, "smiles": smiles, "elements": [int(v) for v in z], "charge": charge, "uhf": uhf,
        "coords": [round(float(v), 10) for v in np.asarray(x).reshape(-1)],
        "energy_hartree": float(res.get("energy")),
        "gradient_hartree_bohr": [round(float(v), 12) for v in res.get("gradient").reshape(-1)],
        "charges": [round(float(q), 10) for q in res.get("charges")],
        "homo_index": homo, "homo_ev": float(eps[homo] * HARTREE_EV),
    }


def water_frequencies(species):
    z, x = species["elements"], np.array(species["coords"]).reshape(-1)
    h = 0.005
    n = x.size
    hess = np.zeros((n, n))
    for k in range(n):
        plus, minus = x.copy(), x.copy()
        plus[k] += h
        minus[k] -= h
        hess[k] = (run(z, plus, 0, 0).get("gradient").reshape(-1) -
                   run(z, minus, 0, 0).get("gradient").reshape(-1)) / (2 * h * AA2BOHR)
    hess = 0.5 * (hess + hess.T)
    mass = np.repeat([15.999 if a == 8 else 1.008 for a in z], 3) * 1822.888486
    w = np.linalg.eigvalsh(hess / np.sqrt(np.outer(mass, mass)))[-3:]
    return [round(float(np.sqrt(v) * 219474.63), 3) for v in w]


def electrons(z, charge):
    return sum(z) - charge


def main():
    entries = []
    druglike = (ROOT / "tests" / "data" / "druglike_200.smi").read_text().split()[:200]
    extra = [s.split()[0] for s in (ROOT / "tests" / "data" / "drug_like_smiles.txt").read_text().splitlines()
             if s.strip()][:40]
    nci = [Chem.MolToSmiles(m) for m in Chem.SDMolSupplier(os.path.join(RDConfig.RDDataDir, "NCI",
                                                                          "first_200.props.sdf")) if m][:20]
    seen = set()
    for kind, items in [("neutral", [(s, None) for s in SMALL + druglike + extra + nci]),
                        ("ion", IONS), ("radical", [(s, None) for s in RADICALS]),
                        ("triplet", [(s, "triplet") for s in TRIPLETS]), ("heavy", [(s, None) for s in HEAVY])]:
        for smiles, tag in items:
            key = (smiles, tag)
            if key in seen:
                continue
            seen.add(key)
            made = embed(smiles)
            if made is None:
                continue
            z, x, charge = made
            if tag == "triplet":
                uhf = 2
            else:
                uhf = electrons(z, charge) % 2
            rec = record(kind, smiles, z, x, charge, uhf)
            if rec is not None:
                entries.append(rec)
    species = json.loads((ROOT / "tests" / "data" / "gfn1_tblite.json").read_text())["reaction_species"]
    energies = {name: float(run(s["elements"], s["coords"], 0, 0).get("energy")) for name, s in species.items()}
    reactions = {
        "C2H4 + H2 -> C2H6": ({"C2H4": 1, "H2": 1}, {"C2H6": 1}),
        "N2 + 3 H2 -> 2 NH3": ({"N2": 1, "H2": 3}, {"NH3": 2}),
        "CO + 3 H2 -> CH4 + H2O": ({"CO": 1, "H2": 3}, {"CH4": 1, "H2O": 1}),
    }
    out_reactions = []
    for name, (left, right) in reactions.items():
        de = sum(n * energies[k] for k, n in right.items()) - sum(n * energies[k] for k, n in left.items())
        out_reactions.append({"name": name, "reactants": left, "products": right,
                              "energy_kcal_mol": de * KCAL_PER_HARTREE})
    out = {"source": "tblite 0.8 GFN1-xTB, accuracy 0.01", "molecules": entries,
           "reaction_geometries": "reaction_species of gfn1_tblite.json", "reactions": out_reactions,
           "water_frequencies_cm1": water_frequencies(species["H2O"])}
    (ROOT / "tests" / "data" / "gfn1_xtb_tblite.json").write_text(json.dumps(out, separators=(",", ":")) + "\n")
    kinds = {}
    for e in entries:
        kinds[e["kind"]] = kinds.get(e["kind"], 0) + 1
    print(len(entries), kinds)


if __name__ == "__main__":
    main()
