#!/usr/bin/env python3
"""MMFF94 and GFN2-xTB minima of the small molecules behind the angles of a
sulfonamide's NH and of an N-alkyl-N-aryl sulfonamide's N, an aryl ester's
C-O-P, a 1,3-dioxole's ring, a trigonal four-ring N, a ring sulfide, an acyl
chloride's or a chloroformate's C (crowded ones and Z isomers among them), an
O on a Si, a sulfoxonium ylide's CH2 and a sulfur diimide's N
(src/geometry/distgeom/bounds/geometry.hpp, src/chem/graph/shape.cpp),
printed per molecule (MMFF94 types the last two as other groups, so only
their GFN2-xTB column is a reference):

    OMP_NUM_THREADS=1 .reference-env/bin/python scripts/reference/angle_class_minima.py \
        [--json tests/data/angle_class_minima.json]

(a few minutes; --json also writes the angles, which tests/python/test_embed.py
reads). Per molecule: RDKit's ETKDG v3 conformers of seed 7 (ten),
each relaxed with MMFF94 (maxIters 10000), the lowest of them relaxed with
GFN2-xTB (tblite through ASE, BFGS to 0.01 eV/A). A "centre" row prints every
angle at each atom its SMARTS's first atom matches, with the angle sum; a
"ring" row every angle round the ring of the given size through that atom.
"""
import argparse
import json
import math
import pathlib

import numpy as np
from ase import Atoms
from ase.optimize import BFGS
from rdkit import Chem
from rdkit.Chem import AllChem
from tblite.ase import TBLite

SULFONAMIDE_NH = "[NX3;H1]S(=O)=O"
TERTIARY_SULFONAMIDE_N = "[NX3;H0;!R]([#6])([#6])S(=O)=O"
ARYL_PHOSPHORUS_O = "[OX2](c)P"
ACYL_CHLORIDE = "[CX3](=O)Cl"
SILYL_OXYGEN = "[$([OX2][Si])]"
MOLECULES = [
    ("centre", "N-phenylmethanesulfonamide", "CS(=O)(=O)Nc1ccccc1", SULFONAMIDE_NH),
    ("centre", "N-phenylbenzenesulfonamide", "O=S(=O)(Nc1ccccc1)c1ccccc1", SULFONAMIDE_NH),
    ("centre", "N-(2-pyridyl)benzenesulfonamide", "O=S(=O)(Nc1ccccn1)c1ccccc1", SULFONAMIDE_NH),
    ("centre", "sulfadiazine", "Nc1ccc(cc1)S(=O)(=O)Nc1ncccn1", SULFONAMIDE_NH),
    ("centre", "N-methylmethanesulfonamide", "CS(=O)(=O)NC", SULFONAMIDE_NH),
    ("centre", "acetone tosylhydrazone", "Cc1ccc(cc1)S(=O)(=O)NN=C(C)C", SULFONAMIDE_NH),
    ("centre", "N-acetylbenzenesulfonamide", "CC(=O)NS(=O)(=O)c1ccccc1", SULFONAMIDE_NH),
    ("centre", "N-methyl-N'-tosylurea", "CNC(=O)NS(=O)(=O)c1ccc(C)cc1", SULFONAMIDE_NH),
    ("centre", "N-benzoylmethanesulfonamide", "CS(=O)(=O)NC(=O)c1ccccc1", SULFONAMIDE_NH),
    ("centre", "sulfapyridine", "Nc1ccc(cc1)S(=O)(=O)Nc1ccccn1", SULFONAMIDE_NH),
    ("centre", "N-(2,4-dimethylphenyl)-p-toluenesulfonamide", "Cc1ccc(cc1)S(=O)(=O)Nc1ccc(C)cc1C", SULFONAMIDE_NH),
    ("centre", "N-methyl-N-phenylmethanesulfonamide", "CN(c1ccccc1)S(C)(=O)=O", TERTIARY_SULFONAMIDE_N),
    ("centre", "N-methyl-N-phenyl-p-toluenesulfonamide", "CN(c1ccccc1)S(=O)(=O)c1ccc(C)cc1", TERTIARY_SULFONAMIDE_N),
    ("centre", "dimethyl phenyl phosphate", "COP(=O)(OC)Oc1ccccc1", ARYL_PHOSPHORUS_O),
    ("centre", "triphenyl phosphate", "O=P(Oc1ccccc1)(Oc1ccccc1)Oc1ccccc1", ARYL_PHOSPHORUS_O),
    ("centre", "diphenyl phosphate", "OP(=O)(Oc1ccccc1)Oc1ccccc1", ARYL_PHOSPHORUS_O),
    ("centre", "O,O-dimethyl O-phenyl thiophosphate", "COP(=S)(OC)Oc1ccccc1", ARYL_PHOSPHORUS_O),
    ("centre", "parathion", "CCOP(=S)(OCC)Oc1ccc(cc1)[N+](=O)[O-]", ARYL_PHOSPHORUS_O),
    ("centre", "methyl phenyl methylphosphonate", "CP(=O)(OC)Oc1ccccc1", ARYL_PHOSPHORUS_O),
    ("centre", "triphenyl phosphite", "P(Oc1ccccc1)(Oc1ccccc1)Oc1ccccc1", ARYL_PHOSPHORUS_O),
    ("centre", "diphenyl phosphoramidate", "NP(=O)(Oc1ccccc1)Oc1ccccc1", ARYL_PHOSPHORUS_O),
    ("centre", "dichlorvos", "COP(=O)(OC)OC=C(Cl)Cl", "[OX2](C=C)P"),
    ("ring", "1,3-benzodioxole", "c1ccc2OCOc2c1", "[CH2](O)O", 5),
    ("ring", "N-methyl-1,3-benzodioxole-5-carboxamide", "O=C(NC)c1ccc2OCOc2c1", "[CH2](O)O", 5),
    ("ring", "1-acetylazetidine", "CC(=O)N1CCC1", "[NX3;R]", 4),
    ("ring", "1-benzoylazetidine", "O=C(c1ccccc1)N1CCC1", "[NX3;R]", 4),
    ("ring", "1-benzoylazetidin-3-ol", "O=C(c1ccccc1)N1CC(O)C1", "[NX3;R]", 4),
    ("ring", "1-phenylazetidine", "c1ccccc1N1CCC1", "[NX3;R]", 4),
    ("ring", "1-methylazetidin-2-one", "CN1CCC1=O", "[NX3;R]", 4),
    ("ring", "thiane", "C1CCSCC1", "[SX2]", 6),
    ("ring", "4-acetylthiomorpholine", "CC(=O)N1CCSCC1", "[SX2]", 6),
    ("ring", "1,3-dithiane", "C1CSCSC1", "[SX2]", 6),
    ("ring", "1,3,5-trithiane", "C1SCSCS1", "[SX2]", 6),
    ("ring", "thiolane", "C1CCSC1", "[SX2]", 5),
    ("ring", "thiazolidine-2-thione", "S=C1NCCS1", "[SX2;R]", 5),
    ("ring", "rhodanine", "O=C1CSC(=S)N1", "[SX2;R]", 5),
    ("ring", "2-methylthiolane", "CC1CCCS1", "[SX2]", 5),
    ("centre", "acetyl chloride", "CC(=O)Cl", ACYL_CHLORIDE),
    ("centre", "butanoyl chloride", "CCCC(=O)Cl", ACYL_CHLORIDE),
    ("centre", "benzoyl chloride", "O=C(Cl)c1ccccc1", ACYL_CHLORIDE),
    ("centre", "fumaryl chloride", "O=C(Cl)/C=C/C(=O)Cl", ACYL_CHLORIDE),
    ("centre", "cinnamoyl chloride", "O=C(Cl)/C=C/c1ccccc1", ACYL_CHLORIDE),
    ("centre", "pivaloyl chloride", "CC(C)(C)C(=O)Cl", ACYL_CHLORIDE),
    ("centre", "2,2-dimethylbutanoyl chloride", "CCC(C)(C)C(=O)Cl", ACYL_CHLORIDE),
    ("centre", "1-methylcyclohexanecarbonyl chloride", "CC1(CCCCC1)C(=O)Cl", ACYL_CHLORIDE),
    ("centre", "1-adamantanecarbonyl chloride", "O=C(Cl)C12CC3CC(CC(C3)C1)C2", ACYL_CHLORIDE),
    ("centre", "2,2-diphenylacetyl chloride", "O=C(Cl)C(c1ccccc1)c1ccccc1", ACYL_CHLORIDE),
    ("centre", "1-naphthoyl chloride", "O=C(Cl)c1cccc2ccccc12", ACYL_CHLORIDE),
    ("centre", "maleoyl chloride", "O=C(Cl)/C=C\\C(=O)Cl", ACYL_CHLORIDE),
    ("centre", "(Z)-cinnamoyl chloride", "O=C(Cl)/C=C\\c1ccccc1", ACYL_CHLORIDE),
    ("centre", "methyl chloroformate", "COC(=O)Cl", ACYL_CHLORIDE),
    ("centre", "ethyl chloroformate", "CCOC(=O)Cl", ACYL_CHLORIDE),
    ("centre", "benzyl chloroformate", "ClC(=O)OCc1ccccc1", ACYL_CHLORIDE),
    ("centre", "methoxytrimethylsilane", "CO[Si](C)(C)C", SILYL_OXYGEN),
    ("centre", "tetraethyl orthosilicate", "CCO[Si](OCC)(OCC)OCC", SILYL_OXYGEN),
    ("centre", "tert-butyldimethylsilyl ethyl ether", "CCO[Si](C)(C)C(C)(C)C", SILYL_OXYGEN),
    ("centre", "hexamethyldisiloxane", "C[Si](C)(C)O[Si](C)(C)C", SILYL_OXYGEN),
    ("centre", "dimethylsulfoxonium methylide", "C=S(C)(C)=O", "[CH2]=S"),
    ("centre", "N,N'-diphenylsulfur diimide", "c1ccc(cc1)N=S=Nc1ccccc1", "[NX2]=S"),
]


def angle(p, a, c, b):
    u, v = p[a] - p[c], p[b] - p[c]
    return math.degrees(math.acos(max(-1.0, min(1.0, np.dot(u, v) / (np.linalg.norm(u) * np.linalg.norm(v))))))


def minima(smiles):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    ids = list(AllChem.EmbedMultipleConfs(mol, 10, randomSeed=7))
    energies = AllChem.MMFFOptimizeMoleculeConfs(mol, maxIters=10000)
    best = min(range(len(ids)), key=lambda k: energies[k][1])
    mmff = mol.GetConformer(ids[best]).GetPositions()
    atoms = Atoms([a.GetSymbol() for a in mol.GetAtoms()], positions=mmff)
    atoms.calc = TBLite(method="GFN2-xTB", verbosity=0, charge=Chem.GetFormalCharge(mol))
    BFGS(atoms, logfile=None).run(fmax=0.01, steps=2000)
    return mol, mmff, atoms.get_positions()


def label(mol, i):
    return f"{mol.GetAtomWithIdx(i).GetSymbol()}{i}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--json", type=pathlib.Path,
                        help="also write every printed angle as [x, c, y, MMFF94, GFN2-xTB] per molecule")
    args = parser.parse_args()
    rows = []
    for kind, name, smiles, smarts, *size in MOLECULES:
        mol, mmff, gfn2 = minima(smiles)
        row = {"name": name, "smiles": smiles, "method": "mmff94/gfn2-xtb minima", "angles": []}
        rows.append(row)
        for match in mol.GetSubstructMatches(Chem.MolFromSmarts(smarts)):
            c = match[0]
            if kind == "centre":
                n = sorted(x.GetIdx() for x in mol.GetAtomWithIdx(c).GetNeighbors())
                triples = [(a, c, b) for i, a in enumerate(n) for b in n[i + 1:]]
            else:
                ring = next(r for r in mol.GetRingInfo().AtomRings() if c in r and len(r) == size[0])
                triples = [(ring[k - 1], ring[k], ring[(k + 1) % len(ring)]) for k in range(len(ring))]
            cells = [f"{label(mol, a)}-{label(mol, c)}-{label(mol, b)} "
                     f"{angle(mmff, a, c, b):.1f}/{angle(gfn2, a, c, b):.1f}" for a, c, b in triples]
            total = ""
            if kind == "centre" and len(triples) >= 3:
                total = (f"  sum {sum(angle(mmff, *t) for t in triples):.1f}/"
                         f"{sum(angle(gfn2, *t) for t in triples):.1f}")
            print(f"{name} (MMFF94/GFN2-xTB): " + "  ".join(cells) + total, flush=True)
            row["angles"] += [[a, c, b, round(angle(mmff, a, c, b), 2), round(angle(gfn2, a, c, b), 2)]
                              for a, c, b in triples]
            if kind == "ring":
                break
    if args.json:
        args.json.write_text("[\n" + ",\n".join("  " + json.dumps(r) for r in rows) + "\n]\n")


if __name__ == "__main__":
    main()
