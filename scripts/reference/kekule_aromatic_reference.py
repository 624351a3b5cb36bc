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

The second table holds rings RDKit's model reads in ways a simpler search
misses: annulenes above 24 atoms, a long acene ending in a quinone with a
phenyl written after it, rylene imides and anhydrides (only the naphthalene or
perylene core aromatic), borazine (none), and benzenoid flakes whose every
carbon is a carbanion. RDKit reads the 5x5 flake in reasonable time and
finds no aromatic atom; it does not finish the 30x30 flake (it tries every
set of up to six of its 900 rings), whose row carries the 5x5 reading: a
search cap must not change the answer with the flake's size.

Run: PYTHONPATH=build/python .reference-env/bin/python scripts/reference/kekule_aromatic_reference.py
"""
import json
import pathlib
import sys

from rdkit import Chem, rdBase

ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = ROOT / "tests" / "data"
sys.path.insert(0, str(ROOT / "bench"))
from kekule_flakes import flake  # noqa: E402


def annulene(n):
    return "C1=C" + "C=C" * ((n - 2) // 2) + "1"


def ring_label(i):
    return str(i) if i < 10 else f"%{i}"


def acene_quinone_phenyl(k=15):
    """A k-ring acene whose last ring is a 1,4-quinone carrying a phenyl."""
    t = ["c" + ring_label(1), "c", "c", "c" + ring_label(2)]
    for i in range(3, k + 1):
        t += ["c", "c" + ring_label(i)]
    t += ["C(=O)", "C", "=C(C%99=CC=CC=C%99)", "C(=O)", "c" + ring_label(k)]
    for i in range(k - 1, 1, -1):
        t += ["c", "c" + ring_label(i)]
    return "".join(t + ["c" + ring_label(1)])


# Rows of the second table: (name, SMILES as RDKit reads it).
LARGE_AND_FUSED = [(f"[{n}]annulene", annulene(n)) for n in (26, 30, 34, 38)] + [
    ("15-ring acene 1,4-quinone with phenyl", acene_quinone_phenyl()),
    ("perylene diimide", "O=C1NC(=O)c2ccc3c4ccc5c6c(ccc(c7ccc1c2c73)c64)C(=O)NC5=O"),
    ("naphthalene diimide", "O=C1NC(=O)c2ccc3C(=O)NC(=O)c4ccc1c2c34"),
    ("naphthalene dianhydride", "O=C1OC(=O)c2ccc3C(=O)OC(=O)c4ccc1c2c34"),
    ("perylene dianhydride", "O=C1OC(=O)c2ccc3c4ccc5c6c(ccc(c7ccc1c2c73)c64)C(=O)OC5=O"),
    ("naphthalimide", "O=C1NC(=O)c2cccc3cccc1c23"),
    ("borazine", "B1NBNBN1"),
    ("fused nine-ring bis-quinone", "O=C1c2ccccc2-c2ccc3c4ccc5c6c(ccc(c7ccc1c2c73)c64)C(=O)c1ccccc1-5"),
    ("carbanion flake 5x5", flake(5, 5, carbanion=True)),
]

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
    ("phosphinine", "c1ccpcc1"),
    ("borinine", "b1ccccc1"),
    # a wildcard with a ring double bond lends one electron, without one two
    ("wildcard benzene", "*1ccccc1"),
    ("wildcard cyclopentadienyl", "*1cccc1"),
]

# Lowercase rings split by an explicit '-' as RDKit writes a ring whose bond
# it does not read aromatic; the Kekulé spelling is written from each in its
# own atom and bond order (kekule_as_written).
SPLIT = [
    ("benzene split by '-'", "c1cc-ccc1"),
    ("chlorobenzimidazole split by '-'", "Clc1cc-c2[nH]c(C3CCCCC3)nc2-c1"),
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


def kekule_as_written(smiles):
    """The Kekulé spelling of `smiles` in its own atom and bond order: each
    lowercase atom upper-cased and each bond RDKit's kekulization makes double
    written "=" (for inputs of organic-subset and bracket atoms, ring numbers,
    branches and bond symbols)."""
    mol = Chem.MolFromSmiles(smiles)
    Chem.Kekulize(mol, clearAromaticFlags=True)
    double = lambda a, b: mol.GetBondBetweenAtoms(a, b).GetBondType() == Chem.BondType.DOUBLE
    out, atom, prev, branches, rings, bond, i = [], -1, None, [], {}, "", 0
    while i < len(smiles):
        c = smiles[i]
        if c in "-=#:":
            bond = c
            i += 1
            continue
        if c == "(":
            branches.append(prev)
            out.append(c)
        elif c == ")":
            prev = branches.pop()
            out.append(c)
        elif c.isdigit() or c == "%":
            label = smiles[i:i + 3] if c == "%" else c
            i += len(label) - 1
            if label in rings:
                other, written = rings.pop(label)
                out.append((written or bond or ("=" if double(prev, other) else "")) + label)
            else:
                rings[label] = (prev, bond)
                out.append(bond + label)
            bond = ""
        else:
            end = smiles.index("]", i) + 1 if c == "[" else i + (2 if smiles[i:i + 2] in ("Cl", "Br") else 1)
            text = smiles[i:end]
            atom += 1
            if prev is not None:
                out.append(bond or ("=" if double(prev, atom) else ""))
            bond = ""
            out.append(text[0] + text[1].upper() + text[2:] if text[0] == "[" else text[0].upper() + text[1:])
            prev = atom
            i = end
            continue
        i += 1
    return "".join(out)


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
    for name, lowercase in SPLIT:
        kekule = kekule_as_written(lowercase)
        assert Chem.MolToSmiles(Chem.MolFromSmiles(kekule)) == Chem.MolToSmiles(Chem.MolFromSmiles(lowercase)), name
        rows.append(row(name, kekule, lowercase))
    for name, smiles in LARGE_AND_FUSED:
        try:
            rows.append(row(name, *same_order_spellings(Chem.MolFromSmiles(smiles))))
        except ValueError:  # RDKit's two writers walk it differently: the input's own order
            kekule = kekule_as_written(smiles)
            assert Chem.MolToSmiles(Chem.MolFromSmiles(kekule)) == Chem.MolToSmiles(Chem.MolFromSmiles(smiles)), name
            rows.append(row(name, kekule, smiles))
    # The same acene quinone with its phenyl written first: the reading must
    # not depend on which ring system comes first.
    mol = Chem.MolFromSmiles(acene_quinone_phenyl())
    info = mol.GetRingInfo()
    phenyl = next(r for r in info.AtomRings() if all(info.NumAtomRings(i) == 1 for i in r))
    root = next(i for i in phenyl if mol.GetAtomWithIdx(i).GetDegree() == 2)
    lowercase = Chem.MolToSmiles(mol, rootedAtAtom=root, canonical=False)
    rows.append(row("15-ring acene 1,4-quinone, phenyl written first", kekule_as_written(lowercase), lowercase))
    # RDKit's reading of the 5x5 flake (none aromatic) for the 30x30 one.
    big = flake(30, 30, carbanion=True)
    small = next(r for r in rows if r["name"] == "carbanion flake 5x5")
    rows.append({"name": "carbanion flake 30x30 (the 5x5 reading)", "kekule": big, "lowercase": big,
                 "aromatic_atoms": small["aromatic_atoms"]})
    assert rows[-1]["aromatic_atoms"] == []
    out = {"rdkit": rdBase.rdkitVersion, "molecules": rows}
    (DATA / "kekule_aromatic_rdkit.json").write_text(json.dumps(out, indent=1) + "\n")
    print(len(rows), "molecules")


if __name__ == "__main__":
    main()
