#!/usr/bin/env python3
"""Reference GFN2-xTB single points of ions, zwitterions and radicals from tblite.

Geometries: tessanor.embed (seed 7) of charged SMILES, whose formal charges
sum to the total charge; radicals and metal complexes, which the embedder
does not take, at fixed geometries (smiles null). Each row is passed to
tblite with its charge and uhf (unpaired electrons; null rows give tblite no
uhf, which it takes as 0 for an even and 1 for an odd electron count).
Writes tests/data/gfn2_ions_tblite.json: per species the elements, coordinates
(Å), charge, uhf, tblite's total energy (Eh), Mulliken charges (e), orbital
occupations (0 to 2 per orbital), HOMO and LUMO energies (eV; the HOMO is the
highest orbital holding more than half an electron).
Positions go to tblite in bohr with the factor 1.8897259886.

Run: PYTHONPATH=build/python .reference-env/bin/python scripts/reference/gfn2_ions_reference.py
"""
import json
import math
import os

import numpy as np
from tblite.interface import Calculator

import tessanor

AA2BOHR = 1.8897259886
HARTREE_EV = 27.21138505
SEED = 7

# name: (SMILES, charge, uhf)
EMBEDDED = {
    "acetate": ("CC(=O)[O-]", -1, None),
    "formate": ("C(=O)[O-]", -1, None),
    "benzoate": ("[O-]C(=O)c1ccccc1", -1, None),
    "trifluoroacetate": ("FC(F)(F)C(=O)[O-]", -1, None),
    "oxalate": ("[O-]C(=O)C(=O)[O-]", -2, None),
    "phenoxide": ("[O-]c1ccccc1", -1, None),
    "methanethiolate": ("C[S-]", -1, None),
    "methanesulfonate": ("CS(=O)(=O)[O-]", -1, None),
    "tosylate": ("Cc1ccc(cc1)S(=O)(=O)[O-]", -1, None),
    "dimethyl_phosphate": ("COP(=O)([O-])OC", -1, None),
    "methyl_phosphate": ("COP(=O)([O-])[O-]", -2, None),
    "nitrate": ("[O-][N+](=O)[O-]", -1, None),
    "bicarbonate": ("OC(=O)[O-]", -1, None),
    "chloroacetate": ("ClCC(=O)[O-]", -1, None),
    "methylammonium": ("C[NH3+]", 1, None),
    "ammonium": ("[NH4+]", 1, None),
    "tetramethylammonium": ("C[N+](C)(C)C", 1, None),
    "anilinium": ("[NH3+]c1ccccc1", 1, None),
    "guanidinium": ("NC(N)=[NH2+]", 1, None),
    "pyridinium": ("c1cc[nH+]cc1", 1, None),
    "imidazolium": ("c1c[nH+]c[nH]1", 1, None),
    "hydronium": ("[OH3+]", 1, None),
    "trimethylsulfonium": ("C[S+](C)C", 1, None),
    "tetramethylphosphonium": ("C[P+](C)(C)C", 1, None),
    "ethylenediammonium": ("[NH3+]CC[NH3+]", 2, None),
    "glycine_zwitterion": ("[NH3+]CC(=O)[O-]", 0, None),
    "alanine_zwitterion": ("C[C@H]([NH3+])C(=O)[O-]", 0, None),
    "betaine": ("C[N+](C)(C)CC(=O)[O-]", 0, None),
    "taurine_zwitterion": ("[NH3+]CCS(=O)(=O)[O-]", 0, None),
    "bromoanilinium": ("[NH3+]c1ccc(Br)cc1", 1, None),
    "iodoacetate": ("ICC(=O)[O-]", -1, None),
}


def tetrahedron(centre, ligand, bond):
    """Centre plus four ligands (elements `ligand`, list of (Z, offset Å)) on a tetrahedron."""
    d = bond / math.sqrt(3.0)
    return [(centre, [0.0, 0.0, 0.0])] + [(z, [d * s[0], d * s[1], d * s[2]])
                                           for z, s in zip(ligand, [(1, 1, 1), (1, -1, -1), (-1, 1, -1), (-1, -1, 1)])]


def ammine(direction, n_metal):
    """An NH3 ligand with N at `n_metal` Å along the unit `direction`, H pointing away."""
    u = np.array(direction, dtype=float)
    u /= np.linalg.norm(u)
    a = np.cross(u, [0.0, 0.0, 1.0] if abs(u[2]) < 0.9 else [1.0, 0.0, 0.0])
    a /= np.linalg.norm(a)
    b = np.cross(u, a)
    n = u * n_metal
    atoms = [(7, n.tolist())]
    for k in range(3):
        phi = 2.0 * math.pi * k / 3.0
        h = n + 0.34 * u + 0.955 * (math.cos(phi) * a + math.sin(phi) * b)
        atoms.append((1, h.tolist()))
    return atoms


def linear(metal, ligand_atoms, bonds):
    """metal at the origin, two ligand chains along ±z; ligand_atoms and bonds along the chain."""
    atoms = [(metal, [0.0, 0.0, 0.0])]
    for sign in (1.0, -1.0):
        z = 0.0
        for el, b in zip(ligand_atoms, bonds):
            z += b
            atoms.append((el, [0.0, 0.0, sign * z]))
    return atoms


def square_planar(metal, ligand, bond):
    atoms = [(metal, [0.0, 0.0, 0.0])]
    for v in ([1, 0, 0], [-1, 0, 0], [0, 1, 0], [0, -1, 0]):
        atoms.append((ligand, [bond * c for c in v]))
    return atoms


def square_planar_cyanide(metal, bond, cn):
    atoms = [(metal, [0.0, 0.0, 0.0])]
    for v in ([1, 0, 0], [-1, 0, 0], [0, 1, 0], [0, -1, 0]):
        atoms.append((6, [bond * c for c in v]))
        atoms.append((7, [(bond + cn) * c for c in v]))
    return atoms


def zn_tetraammine():
    atoms = [(30, [0.0, 0.0, 0.0])]
    for s in [(1, 1, 1), (1, -1, -1), (-1, 1, -1), (-1, -1, 1)]:
        atoms += ammine(s, 2.05)
    return atoms


def diammine(metal, bond):
    return [(metal, [0.0, 0.0, 0.0])] + ammine([0, 0, 1], bond) + ammine([0, 0, -1], bond)


# name: (atoms [(Z, [x, y, z] Å)], charge, uhf)
FIXED = {
    # Planar CH3, C–H 1.079 Å.
    "methyl_radical": ([(6, [0.0, 0.0, 0.0])] + [(1, [1.079 * math.cos(t), 1.079 * math.sin(t), 0.0])
                                                for t in (0.0, 2.0 * math.pi / 3.0, 4.0 * math.pi / 3.0)], 0, 1),
    # N–O 1.197 Å, O–N–O 134.3°.
    "nitrogen_dioxide": ([(7, [0.0, 0.0, 0.0]),
                          (8, [1.197 * math.sin(math.radians(67.15)), 0.0, 1.197 * math.cos(math.radians(67.15))]),
                          (8, [-1.197 * math.sin(math.radians(67.15)), 0.0, 1.197 * math.cos(math.radians(67.15))])],
                         0, 1),
    "triplet_oxygen": ([(8, [0.0, 0.0, 0.0]), (8, [0.0, 0.0, 1.208])], 0, 2),
    "singlet_oxygen_uhf0": ([(8, [0.0, 0.0, 0.0]), (8, [0.0, 0.0, 1.208])], 0, 0),
    "superoxide": ([(8, [0.0, 0.0, 0.0]), (8, [0.0, 0.0, 1.33])], -1, 1),
    "hydroxyl_radical": ([(8, [0.0, 0.0, 0.0]), (1, [0.0, 0.0, 0.97])], 0, None),
    # CH2 triplet: C–H 1.078 Å, H–C–H 136°.
    "triplet_methylene": ([(6, [0.0, 0.0, 0.0]),
                           (1, [1.078 * math.sin(math.radians(68.0)), 0.0, 1.078 * math.cos(math.radians(68.0))]),
                           (1, [-1.078 * math.sin(math.radians(68.0)), 0.0, 1.078 * math.cos(math.radians(68.0))])],
                          0, 2),
    "ammonia_cation": ([(7, [0.0, 0.0, 0.0])] + [(1, [1.02 * math.cos(t), 1.02 * math.sin(t), 0.0])
                                                 for t in (0.0, 2.0 * math.pi / 3.0, 4.0 * math.pi / 3.0)], 1, 1),
    "methyl_radical_quartet": ([(6, [0.0, 0.0, 0.0])] + [(1, [1.079 * math.cos(t), 1.079 * math.sin(t), 0.0])
                                                        for t in (0.0, 2.0 * math.pi / 3.0, 4.0 * math.pi / 3.0)],
                               0, 3),
    "zinc_tetraammine": (zn_tetraammine(), 2, 0),
    "copper_diammine": (diammine(29, 1.93), 1, 0),
    "silver_diammine": (diammine(47, 2.12), 1, None),
    "gold_dicyanide": (linear(79, [6, 7], [1.99, 1.16]), -1, None),
    "tetrachloropalladate": (square_planar(46, 17, 2.31), -2, None),
    "tetrachloroplatinate": (square_planar(78, 17, 2.31), -2, None),
    "tetracyanonickelate": (square_planar_cyanide(28, 1.86, 1.16), -2, None),
    "copper_diammine_dication": (diammine(29, 1.95), 2, 1),
}


def tblite_row(name, smiles, z, xyz, charge, uhf):
    kwargs = {"charge": float(charge)}
    if uhf is not None:
        kwargs["uhf"] = uhf
    calc = Calculator("GFN2-xTB", np.array(z), np.array(xyz).reshape(-1, 3) * AA2BOHR, **kwargs)
    calc.set("verbosity", 0)
    res = calc.singlepoint()
    eps = res.get("orbital-energies")
    occ = res.get("orbital-occupations")
    homo = max(e for e, f in zip(eps, occ) if f > 0.5)
    empty = [e for e, f in zip(eps, occ) if f < 0.5]
    lumo = min(empty) if empty else None
    return {
        "name": name,
        "smiles": smiles,
        "elements": [int(v) for v in z],
        "coords": [round(float(v), 10) for v in np.ravel(xyz)],
        "charge": charge,
        "uhf": uhf,
        "energy": float(res.get("energy")),
        "charges": [float(q) for q in res.get("charges")],
        "occupations": [float(f) for f in occ],
        "homo_ev": float(homo * HARTREE_EV),
        "lumo_ev": None if lumo is None else float(lumo * HARTREE_EV),
    }


def main():
    out = []
    for name, (smiles, charge, uhf) in EMBEDDED.items():
        mol = tessanor.embed(smiles, seed=SEED)
        assert mol.is_ok(), (name, mol.error)
        out.append(tblite_row(name, smiles, mol.elements, mol.coords, charge, uhf))
        print(name, len(mol.elements), out[-1]["energy"])
    for name, (atoms, charge, uhf) in FIXED.items():
        z = [a[0] for a in atoms]
        xyz = [c for a in atoms for c in a[1]]
        out.append(tblite_row(name, None, z, xyz, charge, uhf))
        print(name, len(z), out[-1]["energy"])
    path = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "data", "gfn2_ions_tblite.json")
    with open(path, "w") as f:
        json.dump(out, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
