#!/usr/bin/env python3
"""RDKit's aromatic atoms of rings written in Kekulé form, for
tests/cpp/chem/aromaticity_test.cpp, written to tests/data/kekule_aromatic_rdkit.json.

Each row names a molecule, a Kekulé spelling and the lowercase spelling RDKit
writes for the same molecule in the same atom and bond order, and RDKit's
aromatic atoms (indices in that order) after Chem.MolFromSmiles of the Kekulé
spelling. Both spellings come from one RDKit molecule: Chem.Kekulize +
MolToSmiles(kekuleSmiles=True, canonical=False) and MolToSmiles(canonical=False),
the molecule first renumbered in the order the Kekulé writer visits it and
written from the first root atom where the two writers walk it alike. The last
rows are written by hand (mixed lowercase and Kekulé input, a fused system
RDKit writes in another order).

Run: .reference-env/bin/python scripts/kekule_aromatic_reference.py
"""
import json
import pathlib

from rdkit import Chem, rdBase

DATA = pathlib.Path(__file__).resolve().parent.parent / "tests" / "data"

MOLECULES = [
    ("phenol", "Oc1ccccc1"),
    ("pyridine", "c1ccncc1"),
    ("pyrrole", "c1cc[nH]c1"),
    ("N-methylpyrrole", "Cn1cccc1"),
    ("furan", "c1ccoc1"),
    ("thiophene", "c1ccsc1"),
    ("imidazole", "c1c[nH]cn1"),
    ("indole", "c1ccc2[nH]ccc2c1"),
    ("quinoline", "c1ccc2ncccc2c1"),
    ("caffeine", "Cn1cnc2c1c(=O)n(C)c(=O)n2C"),
    ("2-pyridone", "O=c1cccc[nH]1"),
    ("uracil", "O=c1cc[nH]c(=O)[nH]1"),
    ("azulene", "c1ccc2cccc-2cc1"),
    ("tropone", "O=c1cccccc1"),
    ("p-benzoquinone", "O=C1C=CC(=O)C=C1"),
    ("1,4-naphthoquinone", "O=C1C=CC(=O)c2ccccc21"),
    ("indenone", "O=C1C=Cc2ccccc21"),
    ("cyclooctatetraene", "C1=CC=CC=CC=C1"),
    ("cyclobutadiene", "C1=CC=C1"),
    ("biphenyl", "c1ccc(-c2ccccc2)cc1"),
    ("fluorene", "c1ccc2c(c1)Cc1ccccc1-2"),
    ("biphenylene", "c1ccc2c(c1)-c1ccccc1-2"),
    ("carbazole", "c1ccc2c(c1)[nH]c1ccccc12"),
    ("acenaphthylene", "C1=Cc2cccc3cccc1c23"),
    # the five-membered rings are aromatic only with all seven rings together
    ("dinaphthothiophene", "c1cc2cccc3c2c(c1)c1sc2c4cccc5cccc(c54)c2c31"),
    # the pyrroles share two bonds with the macrocycle: counted alone, the
    # two with N= are not aromatic
    ("porphine", "C1=CC2=NC1=CC1=CC=C(N1)C=C1C=CC(=N1)C=C1C=CC(=C2)N1"),
    ("pyridinium", "c1cc[nH+]cc1"),
    ("pyridine N-oxide", "[O-][n+]1ccccc1"),
    ("cyclopentadienyl anion", "c1cc[cH-]c1"),
    ("tropylium", "c1ccc[cH+]cc1"),
    ("p-xylylene", "C=C1C=CC(=C)C=C1"),
    ("methylenecycloheptatriene", "C=C1C=CC=CC=C1"),
    ("thiophene S,S-dioxide", "O=S1(=O)C=CC=C1"),
    ("1,6-methano[10]annulene", "C1=CC2=CC=CC(=C1)C2"),
    ("benzophenone anil", "c1ccc(N=C(c2ccccc2)c2ccccc2)cc1"),
    ("phenyl benzoate", "O=C(Oc1ccccc1)c1ccccc1"),
]

# Written by hand, the lowercase spelling in the same atom and bond order;
# checked to be the same molecule as RDKit reads both.
AS_WRITTEN = [
    ("lowercase and Kekulé rings", "c1ccccc1C1=CC=CC=C1", "c1ccccc1-c1ccccc1"),
    ("Kekulé ring fused to a lowercase one", "c1ccc2c(c1)C=CC=C2", "c1ccc2c(c1)cccc2"),
    # aromatic only as a whole: the bond the two rings share stays double
    ("dioxin-fused quinone", "O=C1C=CC(=O)C2=C1OC=CO2", "O=c1ccc(=O)c2=c1occo2"),
]


def order(mol, prop):
    return [int(i) for i in mol.GetProp(prop).strip("[]").rstrip(",").split(",") if i]


def same_order_spellings(mol):
    """The first numbering (the Kekulé writer's own order, renumbered, from
    each root atom in turn) in which both writers visit atoms and bonds alike."""
    kek = Chem.Mol(mol)
    Chem.Kekulize(kek, clearAromaticFlags=True)
    Chem.MolToSmiles(kek, kekuleSmiles=True, canonical=False)
    mol = Chem.RenumberAtoms(mol, order(kek, "_smilesAtomOutputOrder"))
    for root in range(mol.GetNumAtoms()):
        kek = Chem.Mol(mol)
        Chem.Kekulize(kek, clearAromaticFlags=True)
        kekule = Chem.MolToSmiles(kek, kekuleSmiles=True, canonical=False, rootedAtAtom=root)
        lower = Chem.Mol(mol)
        lowercase = Chem.MolToSmiles(lower, canonical=False, rootedAtAtom=root)
        if all(order(kek, p) == order(lower, p) for p in ("_smilesAtomOutputOrder", "_smilesBondOutputOrder")):
            return kekule, lowercase
    raise ValueError(f"no common writing order for {Chem.MolToSmiles(mol)}")


def row(name, kekule, lowercase):
    mol = Chem.MolFromSmiles(kekule)
    aromatic = [a.GetIdx() for a in mol.GetAtoms() if a.GetIsAromatic()]
    return {"name": name, "kekule": kekule, "lowercase": lowercase, "aromatic_atoms": aromatic}


def main():
    rows = []
    for name, smiles in MOLECULES:
        rows.append(row(name, *same_order_spellings(Chem.MolFromSmiles(smiles))))
    for name, kekule, lowercase in AS_WRITTEN:
        assert Chem.MolToSmiles(Chem.MolFromSmiles(kekule)) == Chem.MolToSmiles(Chem.MolFromSmiles(lowercase)), name
        rows.append(row(name, kekule, lowercase))
    out = {"rdkit": rdBase.rdkitVersion, "molecules": rows}
    (DATA / "kekule_aromatic_rdkit.json").write_text(json.dumps(out, indent=1) + "\n")
    print(len(rows), "molecules")


if __name__ == "__main__":
    main()
