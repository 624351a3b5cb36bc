#!/usr/bin/env python3
"""Reference geometry of sulfonyl, sulfinyl and phosphoryl groups
(tests/data/hypervalent_mmff.json), from RDKit (needed here only; the tests
never import it): one ETKDGv3 conformer per molecule relaxed with MMFF94, then
every S=O and P=O bond length (Å) and every O=S=O / O=P-O angle (degrees) at
the hypervalent centre. Heavy atoms keep the SMILES order in RDKit and in
tessanor, so the indices are the same in both. Run from the repository root:

    .reference-env/bin/python scripts/reference/hypervalent_reference.py
"""
import json
import math
import pathlib

from rdkit import Chem
from rdkit.Chem import AllChem

ROOT = pathlib.Path(__file__).resolve().parents[2]
OUT = ROOT / "tests" / "data" / "hypervalent_mmff.json"

MOLECULES = [
    ("methanesulfonamide", "CS(=O)(=O)N"),
    ("dimethyl_sulfone", "CS(=O)(=O)C"),
    ("methanesulfonic_acid", "CS(=O)(=O)O"),
    ("methyl_phenyl_sulfone", "CS(=O)(=O)c1ccccc1"),
    ("sulfanilamide", "Nc1ccc(cc1)S(N)(=O)=O"),
    ("hydrochlorothiazide", "NS(=O)(=O)c1cc2c(cc1Cl)NCNS2(=O)=O"),
    ("furosemide", "NS(=O)(=O)c1cc(C(=O)O)c(NCc2ccco2)cc1Cl"),
    ("dimethyl_sulfoxide", "CS(=O)C"),
    ("phosphoric_acid", "OP(=O)(O)O"),
    ("trimethyl_phosphate", "COP(=O)(OC)OC"),
    ("methylphosphonic_acid", "CP(=O)(O)O"),
    ("trimethylphosphine_oxide", "CP(=O)(C)C"),
]


def angle_deg(conf, a, b, c):
    pa, pb, pc = (conf.GetAtomPosition(i) for i in (a, b, c))
    u, v = pa - pb, pc - pb
    return math.degrees(math.acos(max(-1.0, min(1.0, u.DotProduct(v) / (u.Length() * v.Length())))))


def reference(name, smiles):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles, sanitize=True))
    # RDKit keeps the written heavy-atom order; the test reads indices of the SMILES.
    assert [a.GetSymbol() for a in Chem.MolFromSmiles(smiles).GetAtoms()] == \
        [a.GetSymbol() for a in mol.GetAtoms()][: Chem.MolFromSmiles(smiles).GetNumAtoms()]
    params = AllChem.ETKDGv3()
    params.randomSeed = 42
    assert AllChem.EmbedMolecule(mol, params) == 0, name
    assert AllChem.MMFFHasAllMoleculeParams(mol), name
    assert AllChem.MMFFOptimizeMolecule(mol, maxIters=10000) == 0, name
    conf = mol.GetConformer()
    bonds, angles = [], []
    for atom in mol.GetAtoms():
        if atom.GetSymbol() not in ("S", "P"):
            continue
        c = atom.GetIdx()
        oxo = [b.GetOtherAtomIdx(c) for b in atom.GetBonds()
               if b.GetBondType() == Chem.BondType.DOUBLE and b.GetOtherAtom(atom).GetSymbol() == "O"]
        for o in oxo:
            d = (conf.GetAtomPosition(c) - conf.GetAtomPosition(o)).Length()
            bonds.append([c, o, round(d, 4)])
        for k, o1 in enumerate(oxo):
            for o2 in oxo[k + 1:]:
                angles.append([o1, c, o2, round(angle_deg(conf, o1, c, o2), 2)])
    return {"name": name, "smiles": smiles, "double_bonds": bonds, "oxo_angles": angles}


def main():
    rows = [reference(n, s) for n, s in MOLECULES]
    with open(OUT, "w") as f:
        f.write("[\n")
        f.write(",\n".join("  " + json.dumps(r) for r in rows))
        f.write("\n]\n")


if __name__ == "__main__":
    main()
