"""Reference distance bounds from RDKit (reference values only).

Writes tests/data/rdkit_bounds_12_13.json: for each SMILES the atom count and,
for every bonded pair and every pair two bonds apart (one shared neighbour),
the unsmoothed lower and upper bound of RDKit's distance-geometry bounds
matrix; and tests/data/rdkit_bounds_full.json: the whole unsmoothed matrix
(upper bounds above the diagonal, lower below) with and without the 1–5
bounds for a smaller set, E/Z-marked double bonds included. Atoms are numbered as RDKit's AddHs numbers them: heavy atoms in SMILES
order, then the hydrogens of each heavy atom in turn, which is also tessanor's
order.

Needs RDKit 2023.09 (numpy < 2): later releases derive the 1–3 windows from the
1–2 windows and an angle tolerance instead of the fixed ±0.04 Å (doubled for
heavy sp2 atoms) that tessanor uses. Its own environment, pinned in
scripts/tools/reference-requirements-rdkit2023.txt, from the repository's top folder:
    make reference-env-rdkit2023
    .reference-env-rdkit2023/bin/python scripts/reference/rdkit_bounds_reference.py
"""

import json
import pathlib

from rdkit import Chem, rdBase
from rdkit.Chem import rdDistGeom

SMILES = [
    "CC",  # ethane
    "CCC",  # propane
    "CCCC",  # butane
    "CCO",  # ethanol
    "COC",  # dimethyl ether
    "CN",  # methylamine
    "CC(C)(C)C",  # neopentane
    "C1CCCCC1",  # cyclohexane
    "C1CCCC1",  # cyclopentane
    "c1ccccc1",  # benzene
    "Cc1ccccc1",  # toluene
    "c1ccncc1",  # pyridine
    "C=O",  # formaldehyde
    "CC=O",  # acetaldehyde
    "CC(C)=O",  # acetone
    "C=C",  # ethylene
    "CC=CC",  # 2-butene
    "C#C",  # acetylene
    "CC#N",  # acetonitrile
    "C=CC=C",  # butadiene
    "OCCN",  # ethanolamine
    "C1CCOC1",  # tetrahydrofuran
    "CC(=O)OC",  # methyl acetate
    "CC(=O)N",  # acetamide
    "Oc1ccccc1",  # phenol
    "Nc1ccccc1",  # aniline
    "CC(=O)O",  # acetic acid
    "C1CC1",  # cyclopropane
    "C1CCC1",  # cyclobutane
    "c1ccc2ccccc2c1",  # naphthalene
    "c1cc[nH]c1",  # pyrrole
    "c1ccoc1",  # furan
    "c1ccc(cc1)-c1ccccc1",  # biphenyl: the link is a single bond
]


FULL_SMILES = [
    "CCCCC",
    "CC(=O)OC",
    "Cc1ccccc1",
    "CCOCCN",
    "C1CCCCC1CC",
    "CC(=O)NC",
    "C=CC=CC=C",
    "C/C=C/C",
    "C/C=C\\C",
    "C(/F)=C/F",
    "F/C(Cl)=C/F",
    "C/C=C/C=C/C",
    "OC(=O)/C=C/C(=O)O",
    "c1cscc1",
    "c1ccc(cc1)-c1ccccc1",
]


def pairs(mol):
    bonded = sorted(tuple(sorted((b.GetBeginAtomIdx(), b.GetEndAtomIdx()))) for b in mol.GetBonds())
    bonded_set = set(bonded)
    angle = set()
    for atom in mol.GetAtoms():
        nbrs = [n.GetIdx() for n in atom.GetNeighbors()]
        for p in range(len(nbrs)):
            for q in range(p + 1, len(nbrs)):
                pair = tuple(sorted((nbrs[p], nbrs[q])))
                if pair not in bonded_set:
                    angle.add(pair)
    return bonded, sorted(angle)


def write_full(path):
    lines = ["{", f' "rdkit_version": {json.dumps(rdBase.rdkitVersion)},', ' "molecules": [']
    for m, smiles in enumerate(FULL_SMILES):
        mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
        n = mol.GetNumAtoms()
        lines.append(f'  {{"smiles": {json.dumps(smiles)}, "atoms": {n},')
        for key, one_five in (("one_five", True), ("no_one_five", False)):
            bm = rdDistGeom.GetMoleculeBoundsMatrix(mol, set15bounds=one_five, doTriangleSmoothing=False)
            rows = ",\n    ".join(json.dumps([round(float(bm[i][j]), 6) for j in range(n)]) for i in range(n))
            end = "]," if one_five else "]}"
            lines.append(f'   "{key}": [\n    {rows}{end}')
        lines[-1] += "," if m + 1 < len(FULL_SMILES) else ""
    lines += [" ]", "}"]
    path.write_text("\n".join(lines) + "\n")


def main():
    out = {"rdkit_version": rdBase.rdkitVersion, "molecules": []}
    for smiles in SMILES:
        mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
        bm = rdDistGeom.GetMoleculeBoundsMatrix(mol, doTriangleSmoothing=False)
        bonded, angle = pairs(mol)
        entry = {"smiles": smiles, "atoms": mol.GetNumAtoms(), "one_two": [], "one_three": []}
        for key, plist in (("one_two", bonded), ("one_three", angle)):
            for i, j in plist:
                entry[key].append([i, j, round(float(bm[j][i]), 6), round(float(bm[i][j]), 6)])
        out["molecules"].append(entry)
    path = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "rdkit_bounds_12_13.json"
    # One molecule per block and one pair per line keeps the file readable and diffable.
    lines = ["{", f' "rdkit_version": {json.dumps(out["rdkit_version"])},', ' "molecules": [']
    for m, entry in enumerate(out["molecules"]):
        lines.append(f'  {{"smiles": {json.dumps(entry["smiles"])}, "atoms": {entry["atoms"]},')
        for key in ("one_two", "one_three"):
            rows = ",\n    ".join(json.dumps(row) for row in entry[key])
            end = "]," if key == "one_two" else "]}"
            lines.append(f'   "{key}": [\n    {rows}{end}')
        lines[-1] += "," if m + 1 < len(out["molecules"]) else ""
    lines += [" ]", "}"]
    path.write_text("\n".join(lines) + "\n")
    write_full(path.with_name("rdkit_bounds_full.json"))


if __name__ == "__main__":
    main()
