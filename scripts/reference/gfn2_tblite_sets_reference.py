#!/usr/bin/env python3
"""tblite GFN2-xTB energies, gradients, Mulliken charges and gaps on four sets.

Sets:
- "neutral", "displaced", "ions": the geometries, charges and uhf of
  tests/data/gfn2_tblite.json, gfn2_gradient_tblite.json and
  gfn2_ions_tblite.json (their scripts: gfn2_tblite_reference.py,
  gfn2_gradient_tblite_reference.py, gfn2_ions_reference.py);
- "five_ring": five-membered heteroaromatics (thiophenes, thiazoles,
  imidazoles, imidazolium and pyrazolium ions, oxazoles, tetrazoles) and
  S-adenosylmethionine, RDKit ETKDG (seed 7) + MMFF from SMILES, the total
  charge the sum of the formal charges;
- "metal": complexes of Zn, Cu, Ni, Co, Fe, Pd, Pt, Ag and Au, charged and
  neutral, 2- to 6-coordinate, built here from ideal coordination shapes and
  typical metal-donor distances (not minima, so every atom feels a force);
- "gfn1_molecules": every molecule of tests/data/gfn1_xtb_tblite.json (its
  script: gfn1_xtb_tblite_reference.py), H–Rn, with its charge and uhf. These
  rows keep no geometry of their own: "source_index" is the molecule's place
  in that file, whose elements and coordinates the tests read;
- "cutoff_window": haloperidol (molecule 285 of that file) scaled so that
  its two ring carbons 2 and 20 lie within the last 0.05 bohr before D4's
  three-body cutoff of 25 bohr, where tblite switches the terms off
  smoothly (scales 0.9985, 0.9990, 0.9995: 24.956, 24.968 and 24.981 bohr).

tblite runs with accuracy 0.01 (tight convergence) and the row's charge and
uhf (null: tblite's default, 0 for an even and 1 for an odd electron count).
Writes tests/data/gfn2_tblite_sets.json: per row the set, name, SMILES (or
null), elements, coordinates (Å, rounded to 1e-10), charge, uhf, energy (Eh),
gradient (Eh/bohr, x, y, z per atom), Mulliken charges (e), HOMO, LUMO and
gap (eV; the HOMO is the highest orbital holding more than half an electron,
the LUMO the lowest holding less). Positions go to tblite in bohr with the
factor 1.8897259886.

Run: PYTHONPATH=build/python .reference-env/bin/python scripts/reference/gfn2_tblite_sets_reference.py
"""
import json
import math
import os

import numpy as np
from rdkit import Chem
from rdkit.Chem import AllChem
from tblite.interface import Calculator

AA2BOHR = 1.8897259886
HARTREE_EV = 27.21138505
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "data")

FIVE_RINGS = {
    "thiophene": "c1ccsc1",
    "2_methylthiophene": "Cc1cccs1",
    "3_methylthiophene": "Cc1ccsc1",
    "2_acetylthiophene": "CC(=O)c1cccs1",
    "thiophene_2_carboxylic_acid": "OC(=O)c1cccs1",
    "2_5_dimethylthiophene": "Cc1ccc(C)s1",
    "3_bromothiophene": "Brc1ccsc1",
    "2_chlorothiophene": "Clc1cccs1",
    "benzothiophene": "c1ccc2sccc2c1",
    "2_aminothiophene": "Nc1cccs1",
    "thiazole": "c1cscn1",
    "2_aminothiazole": "Nc1nccs1",
    "4_methylthiazole": "Cc1cscn1",
    "2_methylthiazole": "Cc1nccs1",
    "benzothiazole": "c1ccc2scnc2c1",
    "isothiazole": "c1cnsc1",
    "1_3_4_thiadiazole": "c1nncs1",
    "imidazole": "c1cnc[nH]1",
    "1_methylimidazole": "Cn1ccnc1",
    "2_methylimidazole": "Cc1ncc[nH]1",
    "4_nitroimidazole": "O=[N+]([O-])c1c[nH]cn1",
    "benzimidazole": "c1ccc2[nH]cnc2c1",
    "histamine": "NCCc1c[nH]cn1",
    "pyrazole": "c1cn[nH]c1",
    "1_2_4_triazole": "c1nc[nH]n1",
    "imidazolium": "c1c[nH+]c[nH]1",
    "1_ethyl_3_methylimidazolium": "CC[n+]1ccn(C)c1",
    "1_3_dimethylimidazolium": "C[n+]1ccn(C)c1",
    "1_butyl_3_methylimidazolium": "CCCC[n+]1ccn(C)c1",
    "benzimidazolium": "c1ccc2[nH+]c[nH]c2c1",
    "4_methylimidazolium": "Cc1c[nH+]c[nH]1",
    "pyrazolium": "c1cc[nH+][nH]1",
    "1_2_dimethylpyrazolium": "C[n+]1cccn1C",
    "3_5_dimethylpyrazolium": "Cc1cc(C)[nH+][nH]1",
    "oxazole": "c1cocn1",
    "isoxazole": "c1cnoc1",
    "2_methyloxazole": "Cc1ncco1",
    "benzoxazole": "c1ccc2ocnc2c1",
    "1_3_4_oxadiazole": "c1nnco1",
    "1h_tetrazole": "c1nnn[nH]1",
    "5_methyltetrazole": "Cc1nnn[nH]1",
    "5_phenyltetrazole": "c1ccc(cc1)-c1nnn[nH]1",
    "tetrazolate": "c1nnn[n-]1",
    "5_aminotetrazole": "Nc1nnn[nH]1",
    "s_adenosylmethionine": "C[S+](CC[C@H](N)C(=O)O)C[C@H]1O[C@@H](n2cnc3c(N)ncnc32)[C@H](O)[C@@H]1O",
}

# Ligands in a local frame: the donor at the origin, the metal along −u.
# Each atom: (Z, distance along u, distance off the axis, azimuth in degrees).
LIGANDS = {
    "NH3": [(7, 0.0, 0.0, 0.0), (1, 0.34, 0.955, 0.0), (1, 0.34, 0.955, 120.0), (1, 0.34, 0.955, 240.0)],
    "PH3": [(15, 0.0, 0.0, 0.0), (1, 0.667, 1.254, 0.0), (1, 0.667, 1.254, 120.0), (1, 0.667, 1.254, 240.0)],
    "H2O": [(8, 0.0, 0.0, 0.0), (1, 0.588, 0.759, 0.0), (1, 0.588, 0.759, 180.0)],
    "OH": [(8, 0.0, 0.0, 0.0), (1, 0.33, 0.91, 0.0)],
    "SH": [(16, 0.0, 0.0, 0.0), (1, 0.35, 1.29, 0.0)],
    "CN": [(6, 0.0, 0.0, 0.0), (7, 1.16, 0.0, 0.0)],
    "CO": [(6, 0.0, 0.0, 0.0), (8, 1.14, 0.0, 0.0)],
    "CH3": [(6, 0.0, 0.0, 0.0), (1, 0.36, 1.03, 0.0), (1, 0.36, 1.03, 120.0), (1, 0.36, 1.03, 240.0)],
    "Cl": [(17, 0.0, 0.0, 0.0)],
    "Br": [(35, 0.0, 0.0, 0.0)],
    "F": [(9, 0.0, 0.0, 0.0)],
}

S3 = 1.0 / math.sqrt(3.0)
SHAPES = {
    "linear": [(0, 0, 1), (0, 0, -1)],
    "trigonal": [(1, 0, 0), (-0.5, math.sqrt(3) / 2, 0), (-0.5, -math.sqrt(3) / 2, 0)],
    "tetrahedral": [(S3, S3, S3), (S3, -S3, -S3), (-S3, S3, -S3), (-S3, -S3, S3)],
    "square": [(1, 0, 0), (0, 1, 0), (-1, 0, 0), (0, -1, 0)],
    "bipyramid": [(0, 0, 1), (0, 0, -1), (1, 0, 0), (-0.5, math.sqrt(3) / 2, 0), (-0.5, -math.sqrt(3) / 2, 0)],
    "octahedral": [(1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1)],
}

# name: (metal Z, shape, [(ligand, metal-donor Å)] in the shape's order, charge, uhf)
METAL_COMPLEXES = {
    "zinc_tetraammine": (30, "tetrahedral", [("NH3", 2.05)] * 4, 2, None),
    "zinc_dichloride": (30, "linear", [("Cl", 2.07)] * 2, 0, None),
    "tetrachlorozincate": (30, "tetrahedral", [("Cl", 2.28)] * 4, -2, None),
    "zinc_hexaaqua": (30, "octahedral", [("H2O", 2.10)] * 6, 2, None),
    "dimethylzinc": (30, "linear", [("CH3", 1.93)] * 2, 0, None),
    "zinc_dichloride_diammine": (30, "tetrahedral", [("Cl", 2.25), ("Cl", 2.25), ("NH3", 2.07), ("NH3", 2.07)], 0,
                                 None),
    "copper_diammine": (29, "linear", [("NH3", 1.93)] * 2, 1, None),
    "dichlorocuprate": (29, "linear", [("Cl", 2.10)] * 2, -1, None),
    "dicyanocuprate": (29, "linear", [("CN", 1.90)] * 2, -1, None),
    "copper_tetraammine": (29, "square", [("NH3", 2.02)] * 4, 2, 1),
    "tetrachlorocuprate": (29, "tetrahedral", [("Cl", 2.25)] * 4, -2, 1),
    "tetracyanonickelate": (28, "square", [("CN", 1.86)] * 4, -2, None),
    "nickel_tetracarbonyl": (28, "tetrahedral", [("CO", 1.84)] * 4, 0, None),
    "nickel_tetrakisphosphine": (28, "tetrahedral", [("PH3", 2.20)] * 4, 0, None),
    "nickel_dichloride_diphosphine": (28, "square", [("Cl", 2.22), ("PH3", 2.24), ("Cl", 2.22), ("PH3", 2.24)],
                                      0, None),
    "cobalt_hexaammine": (27, "octahedral", [("NH3", 1.97)] * 6, 3, None),
    "hexacyanocobaltate": (27, "octahedral", [("CN", 1.89)] * 6, -3, None),
    "cobalt_tetracarbonylate": (27, "tetrahedral", [("CO", 1.78)] * 4, -1, None),
    "cobalt_trichloride_triammine": (27, "octahedral", [("Cl", 2.25), ("NH3", 1.98), ("Cl", 2.25), ("NH3", 1.98),
                                                         ("Cl", 2.25), ("NH3", 1.98)], 0, None),
    "ferrocyanide": (26, "octahedral", [("CN", 1.92)] * 6, -4, None),
    "ferricyanide": (26, "octahedral", [("CN", 1.94)] * 6, -3, 1),
    "iron_pentacarbonyl": (26, "bipyramid", [("CO", 1.81)] * 5, 0, None),
    "tetrachloroferrate": (26, "tetrahedral", [("Cl", 2.19)] * 4, -1, 5),
    "iron_tetracarbonyl_dicyanide": (26, "octahedral", [("CN", 1.93), ("CN", 1.93), ("CO", 1.80), ("CO", 1.80),
                                                         ("CO", 1.80), ("CO", 1.80)], -2, None),
    "tetrachloropalladate": (46, "square", [("Cl", 2.31)] * 4, -2, None),
    "palladium_tetraammine": (46, "square", [("NH3", 2.05)] * 4, 2, None),
    "trans_dichlorodiammine_palladium": (46, "square", [("Cl", 2.30), ("NH3", 2.05), ("Cl", 2.30), ("NH3", 2.05)],
                                         0, None),
    "palladium_bisphosphine": (46, "linear", [("PH3", 2.28)] * 2, 0, None),
    "palladium_tetrakisphosphine": (46, "tetrahedral", [("PH3", 2.33)] * 4, 0, None),
    "tetracyanopalladate": (46, "square", [("CN", 1.99)] * 4, -2, None),
    "tetrachloroplatinate": (78, "square", [("Cl", 2.31)] * 4, -2, None),
    "cisplatin": (78, "square", [("Cl", 2.31), ("Cl", 2.31), ("NH3", 2.05), ("NH3", 2.05)], 0, None),
    "transplatin": (78, "square", [("Cl", 2.31), ("NH3", 2.05), ("Cl", 2.31), ("NH3", 2.05)], 0, None),
    "platinum_tetraammine": (78, "square", [("NH3", 2.05)] * 4, 2, None),
    "hexachloroplatinate": (78, "octahedral", [("Cl", 2.33)] * 6, -2, None),
    "platinum_bisphosphine": (78, "linear", [("PH3", 2.25)] * 2, 0, None),
    "silver_diammine": (47, "linear", [("NH3", 2.12)] * 2, 1, None),
    "dicyanoargentate": (47, "linear", [("CN", 2.05)] * 2, -1, None),
    "dichloroargentate": (47, "linear", [("Cl", 2.35)] * 2, -1, None),
    "silver_tetrakisphosphine": (47, "tetrahedral", [("PH3", 2.55)] * 4, 1, None),
    "silver_trisphosphine": (47, "trigonal", [("PH3", 2.50)] * 3, 1, None),
    "dicyanoaurate": (79, "linear", [("CN", 1.99)] * 2, -1, None),
    "dichloroaurate": (79, "linear", [("Cl", 2.28)] * 2, -1, None),
    "tetrachloroaurate": (79, "square", [("Cl", 2.28)] * 4, -1, None),
    "chloro_phosphine_gold": (79, "linear", [("Cl", 2.28), ("PH3", 2.23)], 0, None),
    "gold_bisphosphine": (79, "linear", [("PH3", 2.30)] * 2, 1, None),
    "dibromoaurate": (79, "linear", [("Br", 2.40)] * 2, -1, None),
}


def frame(u):
    u = np.array(u, dtype=float)
    u /= np.linalg.norm(u)
    a = np.cross(u, [0.0, 0.0, 1.0] if abs(u[2]) < 0.9 else [1.0, 0.0, 0.0])
    a /= np.linalg.norm(a)
    return u, a, np.cross(u, a)


def build_complex(metal, shape, ligands):
    z, xyz = [metal], [[0.0, 0.0, 0.0]]
    for direction, (ligand, bond) in zip(SHAPES[shape], ligands):
        u, a, b = frame(direction)
        donor = u * bond
        for el, along, off, phi in LIGANDS[ligand]:
            t = math.radians(phi)
            p = donor + along * u + off * (math.cos(t) * a + math.sin(t) * b)
            z.append(el)
            xyz.append(p.tolist())
    return z, np.array(xyz)


def embed(smiles):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    assert AllChem.EmbedMolecule(mol, randomSeed=7) == 0, smiles
    AllChem.MMFFOptimizeMolecule(mol)
    charge = sum(a.GetFormalCharge() for a in mol.GetAtoms())
    return [a.GetAtomicNum() for a in mol.GetAtoms()], mol.GetConformer().GetPositions(), charge


def tblite_row(set_name, name, smiles, z, xyz, charge, uhf, source_index=None):
    xyz = np.round(np.asarray(xyz, dtype=float).reshape(-1, 3), 10)
    kwargs = {"charge": float(charge)}
    if uhf is not None:
        kwargs["uhf"] = uhf
    calc = Calculator("GFN2-xTB", np.array(z), xyz * AA2BOHR, **kwargs)
    calc.set("verbosity", 0)
    calc.set("accuracy", 0.01)
    res = calc.singlepoint()
    eps = res.get("orbital-energies")
    occ = res.get("orbital-occupations")
    homo = max(e for e, f in zip(eps, occ) if f > 0.5)
    empty = [e for e, f in zip(eps, occ) if f < 0.5]
    lumo = min(empty) if empty else None
    row = {
        "set": set_name,
        "name": name,
        "smiles": smiles,
        "elements": [int(v) for v in z],
        "coords": [float(v) for v in np.ravel(xyz)],
        "charge": int(charge),
        "uhf": uhf,
        "energy": float(res.get("energy")),
        "gradient": [float(v) for v in np.ravel(res.get("gradient"))],
        "charges": [float(q) for q in res.get("charges")],
        "homo_ev": float(homo * HARTREE_EV),
        "lumo_ev": None if lumo is None else float(lumo * HARTREE_EV),
        "gap_ev": None if lumo is None else float((lumo - homo) * HARTREE_EV),
    }
    if source_index is not None:
        del row["elements"], row["coords"]
        row["source_index"] = source_index
    return row


def main():
    rows = []
    for set_name, path in (("neutral", "gfn2_tblite.json"), ("displaced", "gfn2_gradient_tblite.json"),
                           ("ions", "gfn2_ions_tblite.json")):
        for e in json.load(open(os.path.join(DATA, path))):
            rows.append(tblite_row(set_name, e["name"], e.get("smiles"), e["elements"], e["coords"],
                                   e.get("charge", 0), e.get("uhf")))
    for name, smiles in FIVE_RINGS.items():
        z, xyz, charge = embed(smiles)
        rows.append(tblite_row("five_ring", name, smiles, z, xyz, charge, None))
    for name, (metal, shape, ligands, charge, uhf) in METAL_COMPLEXES.items():
        z, xyz = build_complex(metal, shape, ligands)
        rows.append(tblite_row("metal", name, None, z, xyz, charge, uhf))
    gfn1_set = json.load(open(os.path.join(DATA, "gfn1_xtb_tblite.json")))["molecules"]
    for i, m in enumerate(gfn1_set):
        rows.append(tblite_row("gfn1_molecules", f"{m['kind']}-{i}", m["smiles"], m["elements"], m["coords"],
                               m["charge"], m["uhf"], source_index=i))
    halo = gfn1_set[285]
    for scale in (0.9985, 0.9990, 0.9995):
        rows.append(tblite_row("cutoff_window", f"haloperidol-x{scale}", halo["smiles"], halo["elements"],
                               np.array(halo["coords"]) * scale, halo["charge"], halo["uhf"]))
    for r in rows:
        print(r["set"], r["name"], r["energy"], r["gap_ev"])
    with open(os.path.join(DATA, "gfn2_tblite_sets.json"), "w") as f:
        json.dump(rows, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
