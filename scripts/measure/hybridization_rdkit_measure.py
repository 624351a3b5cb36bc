#!/usr/bin/env python3
"""Every heavy atom's hybridization from tessanor's `parse` next to RDKit's,
on the SMILES sets under tests/data and on the NCI sample RDKit ships
(Data/NCI/first_5K.smi, read in place, not copied). Needs RDKit and tessanor;
it runs outside the test suite:

    PYTHONPATH=build/python .reference-env/bin/python scripts/measure/hybridization_rdkit_measure.py [--examples 3]

Atoms are matched by index: both toolkits number the atoms in the order the
SMILES writes them (RDKit keeps written [H] atoms here, as tessanor does). A
SMILES of several fragments is split at its dots and each fragment is read on
its own; a text RDKit cannot sanitise, or whose fragments cannot be read alone,
is skipped and counted. Each molecule is counted once per set (first
occurrence of its canonical SMILES).

Printed per set: atoms compared and atoms that agree, then every class of
disagreement with its count, the number of molecules it occurs in and a few
example SMILES with the atom index, after a summary by reason (metal centres,
N or O beside a hypervalent S=O or P=O, ammonium N beside a pi system, ...). A class is the atom's element and charge,
its neighbour count, its bond orders, the two hybridizations and what its
neighbours hold (a C=O, an S=O, an aromatic ring ...), which is what both
toolkits read.
"""
import argparse
import collections
import pathlib
import sys

from rdkit import Chem, RDConfig, RDLogger

import tessanor

RDLogger.DisableLog("rdApp.*")
DATA = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data"
SETS = (
    ("test data", ("druglike_200.smi", "drug_like_smiles.txt", "drug_like_smiles_kekule.txt",
                   "smarts_bench_molecules.smi", "embed_stereo_set.smi")),
    ("NCI sample", (pathlib.Path(RDConfig.RDDataDir) / "NCI" / "first_5K.smi",)),
)
BOND = {Chem.BondType.SINGLE: "-", Chem.BondType.DOUBLE: "=", Chem.BondType.TRIPLE: "#",
        Chem.BondType.AROMATIC: ":"}


def read_smiles(source):
    path = source if isinstance(source, pathlib.Path) else DATA / source
    for line in path.read_text().splitlines():
        fields = line.split()
        if fields and not fields[0].startswith("#"):
            yield fields[0]


def rdkit_molecule(smiles):
    params = Chem.SmilesParserParams()
    params.removeHs = False
    return Chem.MolFromSmiles(smiles, params)


def neighbour_context(atom):
    """What the neighbours of an atom hold, as the conjugation rules read it."""
    held = set()
    for n in atom.GetNeighbors():
        for b in n.GetBonds():
            other = b.GetOtherAtom(n)
            if other.GetIdx() == atom.GetIdx():
                continue
            kind = BOND.get(b.GetBondType(), "?")
            if kind in "=#:":
                held.add(f"{n.GetSymbol()}{kind}{other.GetSymbol()}" if kind != ":" else f"{n.GetSymbol()} aromatic")
    return ",".join(sorted(held)) or "none"


def atom_class(atom, ours, theirs):
    bonds = "".join(sorted(BOND.get(b.GetBondType(), "?") for b in atom.GetBonds()))
    charge = atom.GetFormalCharge()
    charged = f"{charge:+d}" if charge else ""
    return (f"{atom.GetSymbol()}{charged} degree {atom.GetDegree()} bonds '{bonds}' ours {ours} rdkit {theirs}"
            f" | neighbours hold {neighbour_context(atom)}")


METALS = {3, 4, 11, 12, 13} | set(range(19, 32)) | set(range(37, 51)) | set(range(55, 85))
HYPERVALENT = {15, 16, 33, 34, 52}  # P, S, As, Se, Te with a double bond beside more than two neighbours


def family(atom, ours, theirs):
    """The reason a class differs, for the summary; None when not foreseen."""
    z, charge, degree = atom.GetAtomicNum(), atom.GetFormalCharge(), atom.GetDegree()
    neighbours = list(atom.GetNeighbors())
    if z in METALS or any(n.GetAtomicNum() in METALS for n in neighbours):
        return "metal centre or an atom bonded to one"
    mol = atom.GetOwningMol()
    metals = [a.GetIdx() for a in mol.GetAtoms() if a.GetAtomicNum() in METALS]
    if metals and min(Chem.GetDistanceMatrix(mol)[atom.GetIdx()][m] for m in metals) <= 3:
        return "ligand atom of a metal chelate (the dithiocarbamate N of C=[S+]-M)"
    if ours == "SP2" and theirs == "SP3" and z in (7, 8) and any(
            n.GetAtomicNum() in HYPERVALENT and (n.GetDegree() >= 3 or n.GetAtomicNum() == 33)
            and any(b.GetBondType() == Chem.BondType.DOUBLE for b in n.GetBonds()) for n in neighbours):
        return "N or O beside a hypervalent S, P, As or Se double bond"
    if z == 7 and charge == 1 and degree + atom.GetTotalNumHs() == 4 and ours == "SP2":
        return "ammonium N beside a pi system"
    if z == 7 and ours == "SP3" and atom.IsInRingSize(3):
        return "aziridine N beside a pi system"
    if z == 7 and ours == "SP3" and any(b.GetBondType() == Chem.BondType.TRIPLE
                                        for n in neighbours for b in n.GetBonds()):
        return "N beside a triple bond (cyanamide)"
    if z == 8 and any(n.GetAtomicNum() in (17, 35, 53) for n in neighbours):
        return "O on a hypervalent halogen (RDKit separates the charges)"
    if theirs in ("SP3D", "SP3D2") or degree >= 5:
        return "five- or six-coordinate main-group atom"
    return None


def fragments(smiles):
    """The (text, RDKit molecule) of each fragment, or None when one cannot be read."""
    pieces = smiles.split(".")
    out = []
    for piece in pieces:
        mol = rdkit_molecule(piece)
        if mol is None:
            return None
        out.append((piece, mol))
    return out


def measure(name, sources, examples):
    seen = set()
    compared = agree = skipped = 0
    classes = collections.defaultdict(lambda: [0, set(), []])
    families = collections.Counter()
    for source in sources:
        for smiles in read_smiles(source):
            whole = rdkit_molecule(smiles)
            if whole is None:
                skipped += 1
                continue
            canonical = Chem.MolToSmiles(whole)
            if canonical in seen:
                continue
            seen.add(canonical)
            parts = fragments(smiles)
            if parts is None:
                skipped += 1
                continue
            for text, mol in parts:
                try:
                    atoms = tessanor.parse(text)["atoms"]
                except ValueError:
                    skipped += 1
                    continue
                for atom in mol.GetAtoms():
                    if atom.GetAtomicNum() <= 1:
                        continue
                    ours = atoms[atom.GetIdx()]["hybridization"]
                    theirs = str(atom.GetHybridization())
                    compared += 1
                    if ours == theirs:
                        agree += 1
                        continue
                    families[family(atom, ours, theirs) or "other"] += 1
                    row = classes[atom_class(atom, ours, theirs)]
                    row[0] += 1
                    row[1].add(canonical)
                    if len(row[2]) < examples:
                        row[2].append(f"{text} (atom {atom.GetIdx()})")
    print(f"== {name}: {len(seen)} molecules, {compared} heavy atoms, {agree} agree, "
          f"{compared - agree} differ; {skipped} texts skipped")
    for name_, count in families.most_common():
        print(f"{count:6d} atoms  {name_}")
    print("by class:")
    for key, (count, molecules, shown) in sorted(classes.items(), key=lambda kv: (-kv[1][0], kv[0])):
        print(f"{count:6d} atoms {len(molecules):5d} molecules  {key}")
        for example in shown:
            print(f"{'':26s}{example}")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--examples", type=int, default=2, help="example SMILES shown per class")
    args = p.parse_args()
    for name, sources in SETS:
        if isinstance(sources[0], pathlib.Path) and not sources[0].exists():
            print(f"== {name}: {sources[0]} not found, skipped")
            continue
        measure(name, sources, args.examples)
    return 0


if __name__ == "__main__":
    sys.exit(main())
