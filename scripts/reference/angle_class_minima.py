#!/usr/bin/env python3
"""MMFF94 and GFN2-xTB minima of the small molecules behind the angles of a
sulfonamide's NH and of an N-alkyl-N-aryl sulfonamide's N, an aryl ester's
C-O-P, a 1,3-dioxole's ring, a trigonal four-ring N, a ring sulfide, an acyl
chloride's or a chloroformate's C (crowded ones and Z isomers among them), an
O on a Si, a sulfoxonium ylide's CH2 and a sulfur diimide's N
(src/geometry/distgeom/bounds/geometry.hpp, src/chem/graph/shape.cpp),
and of the group angle rows of the angle survey's split classes
(scripts/reference/data/group-rules/angles.tsv: a substituent or H beside a
furan's O or a thiophene's S, an azole's NH, a dithiocarbamate's and a
thiosemicarbazide's C, an imine's NH, a hydrazone's and a nitrosamine's N,
the O of a phosphorus acid's OH and of a sulfonyl ester, an azoxy N, an enol
ether's CH, a benzo-fused seven-ring's arene C and the rings of
2-pyrazolin-5-ones, 2-imidazolines and 4-thiazolidinones, a six-ring
lactam's or imide's C and an acyl hydrazide's NH), printed per
molecule (MMFF94 types the ylide and the sulfur diimide as other groups, so
only their GFN2-xTB column is a reference):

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
FURAN_C = "[c;$(c(-[!#1])o)]"
THIOPHENE_CH = "[cH;$(cs)]"
DITHIOCARBAMATE_C = "[CX3](=S)S"
THIOUREA_C = "[CX3](N)(N)=S"
IMINE_NH = "[NX2;H1]"
ENOL_ETHER_CH = "[CX3;H1;!$(C=O)]O"
SIX_RING_LACTAM_C = "[CX3;r6](=O)([#6X4;r6])[#7;r6]"
HYDRAZIDE_NH = "[NX3H1](N)C=O"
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
    ("centre", "2-methylfuran", "Cc1ccco1", FURAN_C),
    ("centre", "furfural", "O=Cc1ccco1", FURAN_C),
    ("centre", "methyl 2-furoate", "COC(=O)c1ccco1", FURAN_C),
    ("centre", "2-nitrofuran", "[O-][N+](=O)c1ccco1", FURAN_C),
    ("centre", "2-acetylfuran", "CC(=O)c1ccco1", FURAN_C),
    ("centre", "N-methylfuran-2-carboxamide", "CNC(=O)c1ccco1", FURAN_C),
    ("centre", "2-methylbenzoxazole", "Cc1nc2ccccc2o1", FURAN_C),
    ("centre", "2-methyloxazole", "Cc1ncco1", FURAN_C),
    ("centre", "thiophene", "c1ccsc1", THIOPHENE_CH),
    ("centre", "2-methylthiophene", "Cc1cccs1", THIOPHENE_CH),
    ("centre", "2-acetylthiophene", "CC(=O)c1cccs1", THIOPHENE_CH),
    ("centre", "thiazole", "c1cscn1", THIOPHENE_CH),
    ("centre", "benzothiophene", "c1ccc2sccc2c1", THIOPHENE_CH),
    ("centre", "pyrazole", "c1cn[nH]c1", "[nH]"),
    ("centre", "3-methylpyrazole", "Cc1cc[nH]n1", "[nH]"),
    ("centre", "indazole", "c1ccc2[nH]ncc2c1", "[nH]"),
    ("centre", "1,2,4-triazole", "c1nc[nH]n1", "[nH]"),
    ("centre", "benzotriazole", "c1ccc2[nH]nnc2c1", "[nH]"),
    ("centre", "methyl N-methyldithiocarbamate", "CNC(=S)SC", DITHIOCARBAMATE_C),
    ("centre", "methyl dithiocarbamate", "NC(=S)SC", DITHIOCARBAMATE_C),
    ("centre", "methyl N,N-dimethyldithiocarbamate", "CN(C)C(=S)SC", DITHIOCARBAMATE_C),
    ("centre", "N-methyldithiocarbamic acid", "CNC(S)=S", DITHIOCARBAMATE_C),
    ("centre", "thiosemicarbazide", "NNC(N)=S", THIOUREA_C),
    ("centre", "acetone thiosemicarbazone", "CC(C)=NNC(N)=S", THIOUREA_C),
    ("centre", "benzaldehyde thiosemicarbazone", "NC(=S)N/N=C/c1ccccc1", THIOUREA_C),
    ("centre", "4-methylthiosemicarbazide", "CNC(=S)NN", THIOUREA_C),
    ("centre", "thiocarbohydrazide", "NNC(=S)NN", THIOUREA_C),
    ("centre", "acetone imine", "CC(C)=N", IMINE_NH),
    ("centre", "acetaldimine", "CC=N", IMINE_NH),
    ("centre", "guanidine", "NC(N)=N", IMINE_NH),
    ("centre", "acetamidine", "CC(N)=N", IMINE_NH),
    ("centre", "methyl carbamimidate", "COC(N)=N", IMINE_NH),
    ("centre", "2-iminothiazolidine", "N=C1NCCS1", IMINE_NH),
    ("centre", "acetone semicarbazone", "CC(C)=NNC(N)=O", "[NX2]=C"),
    ("centre", "acetaldehyde hydrazone", "CC=NN", "[NX2]=C"),
    ("centre", "acetone phenylhydrazone", "CC(C)=NNc1ccccc1", "[NX2]=C"),
    ("centre", "N-nitrosodimethylamine", "CN(C)N=O", "[NX2]=O"),
    ("centre", "N-nitrosopiperidine", "O=NN1CCCCC1", "[NX2]=O"),
    ("centre", "N-methyl-N-nitrosoaniline", "CN(N=O)c1ccccc1", "[NX2]=O"),
    ("centre", "dimethyl phosphate", "COP(=O)(O)OC", "[OX2H]P"),
    ("centre", "methylphosphonic acid", "CP(=O)(O)O", "[OX2H]P"),
    ("centre", "phenylphosphonic acid", "OP(=O)(O)c1ccccc1", "[OX2H]P"),
    ("centre", "methyl methanesulfonate", "COS(C)(=O)=O", "[OX2](C)S"),
    ("centre", "methyl benzenesulfonate", "COS(=O)(=O)c1ccccc1", "[OX2](C)S"),
    ("centre", "dimethyl sulfate", "COS(=O)(=O)OC", "[OX2](C)S"),
    ("centre", "propyl hydrogen sulfate", "CCCOS(=O)(=O)O", "[OX2](C)S"),
    ("centre", "azoxymethane", "CN=[N+]([O-])C", "[NX3+]"),
    ("centre", "trans-azoxybenzene", "[O-]/[N+](=N\\c1ccccc1)c1ccccc1", "[NX3+]"),
    ("centre", "methyl vinyl ether", "C=COC", ENOL_ETHER_CH),
    ("centre", "vinyl acetate", "C=COC(C)=O", ENOL_ETHER_CH),
    ("centre", "2,3-dihydro-1,4-dioxine", "C1COC=CO1", ENOL_ETHER_CH),
    ("centre", "benzosuberane", "C1CCc2ccccc2CC1", "[c;$(c-[CH2])]"),
    ("ring", "3-methyl-2-pyrazolin-5-one", "CC1=NNC(=O)C1", "[NX2;R]", 5),
    ("ring", "1,3-dimethyl-2-pyrazolin-5-one", "CC1=NN(C)C(=O)C1", "[NX2;R]", 5),
    ("ring", "2-imidazoline", "C1CN=CN1", "[NX2;R]", 5),
    ("ring", "2-methyl-2-imidazoline", "CC1=NCCN1", "[NX2;R]", 5),
    ("ring", "2-iminothiazolidin-4-one", "N=C1NC(=O)CS1", "[SX2;R]", 5),
    ("ring", "thiazolidine-2,4-dione", "O=C1CSC(=O)N1", "[SX2;R]", 5),
    ("centre", "2-piperidinone", "O=C1CCCCN1", SIX_RING_LACTAM_C),
    ("centre", "1-methyl-2-piperidinone", "CN1CCCCC1=O", SIX_RING_LACTAM_C),
    ("centre", "glutarimide", "O=C1CCCC(=O)N1", SIX_RING_LACTAM_C),
    ("centre", "barbital", "CCC1(CC)C(=O)NC(=O)NC1=O", SIX_RING_LACTAM_C),
    ("centre", "2,5-piperazinedione", "O=C1CNC(=O)CN1", SIX_RING_LACTAM_C),
    ("centre", "tetrahydropyridazine-3,6-dione", "O=C1CCC(=O)NN1", SIX_RING_LACTAM_C),
    ("centre", "acetohydrazide", "CC(=O)NN", HYDRAZIDE_NH),
    ("centre", "semicarbazide", "NNC(N)=O", HYDRAZIDE_NH),
    ("centre", "N,N'-diacetylhydrazine", "CC(=O)NNC(C)=O", HYDRAZIDE_NH),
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
