"""Reference UFF pair parameters from RDKit, written to tests/data/uff_rdkit_reference.json.

RDKit is used here only to produce numbers; the tests read the JSON file.
For every bond of a few small molecules the file records the two atom-type
labels (element, plus hybridization or aromaticity as RDKit perceives it), the
bond-order value and RDKit's UFF bond parameters (force constant kcal/mol/A^2,
rest length A); for homonuclear non-bonded pairs RDKit's van der Waals minimum
distance and well depth; for each angle centre RDKit's natural angle.

Run: .reference-env/bin/python scripts/reference/uff_rdkit_reference.py
"""

import json
import pathlib

from rdkit import Chem, rdBase
from rdkit.Chem import rdForceFieldHelpers as ffh

MOLECULES = [
    "CC", "C=C", "C#C", "c1ccccc1", "c1ccncc1", "c1ccoc1", "c1ccsc1", "CO", "C=O", "CC#N", "CN", "C=N",
    "CF", "CCl", "CBr", "CI", "C[SiH3]", "C[GeH3]", "CS", "C=S", "CP", "CCC=C", "CCCC", "NCCN", "OCCO", "FCCF", "[SiH3]CC[SiH3]",
]

FIXED = {1: "H_", 9: "F_", 14: "Si3", 15: "P_3", 17: "Cl", 32: "Ge3", 35: "Br", 53: "I_"}
HYB = {Chem.HybridizationType.SP: "1", Chem.HybridizationType.SP2: "2", Chem.HybridizationType.SP3: "3"}
ORDER = {1.0: 1.0, 2.0: 2.0, 3.0: 3.0, 1.5: 1.5}


def label(atom):
    z = atom.GetAtomicNum()
    if z in FIXED:
        return FIXED[z]
    if atom.GetIsAromatic():
        return f"{atom.GetSymbol()}_R"
    return f"{atom.GetSymbol()}_{HYB[atom.GetHybridization()]}"


def main():
    bonds, vdw, angles = {}, {}, {}
    for smi in MOLECULES:
        mol = Chem.AddHs(Chem.MolFromSmiles(smi))
        for b in mol.GetBonds():
            i, j = b.GetBeginAtomIdx(), b.GetEndAtomIdx()
            key = (label(mol.GetAtomWithIdx(i)), label(mol.GetAtomWithIdx(j)), b.GetBondTypeAsDouble())
            kb, r0 = ffh.GetUFFBondStretchParams(mol, i, j)
            bonds[key] = {"a": key[0], "b": key[1], "bond_order": ORDER[key[2]], "k": kb, "r0": r0, "smiles": smi}
        for a in mol.GetAtoms():
            nbrs = [n.GetIdx() for n in a.GetNeighbors()]
            if len(nbrs) >= 2:
                params = ffh.GetUFFAngleBendParams(mol, nbrs[0], a.GetIdx(), nbrs[1])
                if params is not None:
                    angles[label(a)] = {"label": label(a), "theta0_deg": params[1], "smiles": smi}
        dm = Chem.GetDistanceMatrix(mol)
        for i in range(mol.GetNumAtoms()):
            for j in range(i + 1, mol.GetNumAtoms()):
                li, lj = label(mol.GetAtomWithIdx(i)), label(mol.GetAtomWithIdx(j))
                if li != lj or dm[i][j] < 3:
                    continue
                params = ffh.GetUFFVdWParams(mol, i, j)
                if params is not None:
                    vdw[li] = {"label": li, "x": params[0], "d": params[1], "smiles": smi}
    out = {
        "source": f"RDKit {rdBase.rdkitVersion} UFF (GetUFFBondStretchParams, GetUFFVdWParams, GetUFFAngleBendParams)",
        "bonds": sorted(bonds.values(), key=lambda r: (r["a"], r["b"], r["bond_order"])),
        "vdw": sorted(vdw.values(), key=lambda r: r["label"]),
        "angles": sorted(angles.values(), key=lambda r: r["label"]),
    }
    path = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "uff_rdkit_reference.json"
    path.write_text(json.dumps(out, indent=1) + "\n")


if __name__ == "__main__":
    main()
