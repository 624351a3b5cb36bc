"""The whole graph the module reads equals RDKit's, on molecules the project
has not used before, in three spellings.

Molecules: the first 2000 distinct molecules with an aromatic ring of the
WEHI PAINS test set that ships with RDKit (Data/Pains/test_data/wehi_mols.csv,
read in place), each as its largest fragment (kekule_parity_measure's rule).
Each is written three times by RDKit:
  - lowercase: Chem.MolToSmiles, aromatic atoms in lowercase;
  - Kekulé: Chem.Kekulize + MolToSmiles(kekuleSmiles=True);
  - mixed: some rings and part of one ring in Kekulé form, the rest lowercase
    (mixed_spelling_measure's generator, seeded per molecule), and in every
    ring left wholly lowercase one bond that is single in the Kekulé structure
    written as an explicit '-', so the ring is split as RDKit writes a ring
    whose bond is no aromatic bond (`c1cc-ccc1`);
  - split: all lowercase, with such a '-' in every ring.
For each spelling the module's reading is mapped back to RDKit's atoms and
compared with RDKit's reading of the molecule: per heavy atom its element,
formal charge, hydrogen count and aromatic flag; per bond between heavy atoms
its order, AROMATIC included (from the bond list of `embed_batch`, which is
filled whether or not the embedding succeeds). Molecules with a radical atom
are counted apart and not compared.

Run: PYTHONPATH=build/python .reference-env/bin/python scripts/measure/reading_parity_measure.py [--count 2000]
(3.3 min with the default count on an 8-core machine at load average 60-80)
"""
import collections
import csv
import pathlib
import random
import sys

from rdkit import Chem, RDConfig, RDLogger, rdBase

import tessanor

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "reference"))
from kekule_parity_measure import largest_fragment, output_order  # noqa: E402
from mixed_spelling_measure import SEED, graph, kekule_atoms, mixed_spelling, written  # noqa: E402

RDLogger.DisableLog("rdApp.*")
WEHI = pathlib.Path(RDConfig.RDDataDir) / "Pains" / "test_data" / "wehi_mols.csv"


def molecules(count):
    """(molecules, radical molecules left out): the first `count` distinct
    molecules with an aromatic ring, radicals not counted among them."""
    seen, out, radicals = set(), [], 0
    with open(WEHI, newline="") as handle:
        for row in csv.reader(handle):
            mol = Chem.MolFromSmiles(row[0]) if row else None
            mol = largest_fragment(mol) if mol is not None else None
            if mol is None or not any(a.GetIsAromatic() for a in mol.GetAtoms()):
                continue
            key = Chem.MolToSmiles(mol)
            if key in seen:
                continue
            seen.add(key)
            if any(a.GetNumRadicalElectrons() for a in mol.GetAtoms()):
                radicals += 1
                continue
            out.append(mol)
            if len(out) == count:
                break
    return out, radicals


def lowercase_spelling(mol):
    lower = Chem.Mol(mol)
    return Chem.MolToSmiles(lower), output_order(lower, "_smilesAtomOutputOrder")


def kekule_spelling(mol):
    kek = Chem.Mol(mol)
    Chem.Kekulize(kek, clearAromaticFlags=True)
    return Chem.MolToSmiles(kek, kekuleSmiles=True), output_order(kek, "_smilesAtomOutputOrder")


def split_bonds(mol, upper, rng):
    """One bond per ring left wholly lowercase, single in the Kekulé structure."""
    kek = Chem.Mol(mol)
    Chem.Kekulize(kek)
    chosen = set()
    for ring in mol.GetRingInfo().BondRings():
        atoms = {i for b in ring for i in (mol.GetBondWithIdx(b).GetBeginAtomIdx(), mol.GetBondWithIdx(b).GetEndAtomIdx())}
        if atoms & upper or not all(mol.GetBondWithIdx(b).GetIsAromatic() for b in ring):
            continue
        singles = [b for b in ring if kek.GetBondWithIdx(b).GetBondType() == Chem.BondType.SINGLE]
        if singles and not chosen & set(ring):
            chosen.add(rng.choice(sorted(singles)))
    return chosen


def mixed_split_spelling(mol, k, mixed=True):
    """The mixed spelling (or, when not `mixed`, the lowercase one) with an
    explicit '-' inside the rings left lowercase, its atom order, and how many
    such '-' it writes."""
    rng = random.Random(SEED + k)
    upper = kekule_atoms(mol, rng) if mixed else set()
    split = split_bonds(mol, upper, rng)
    smiles, order, _ = mixed_spelling(mol, upper, split)
    return smiles, order, len(split)


def rdkit_graph(mol):
    atoms = {a.GetIdx(): (a.GetAtomicNum(), a.GetFormalCharge(), a.GetTotalNumHs(), a.GetIsAromatic())
             for a in mol.GetAtoms()}
    bonds = {tuple(sorted((b.GetBeginAtomIdx(), b.GetEndAtomIdx()))): str(b.GetBondType()) for b in mol.GetBonds()}
    return atoms, bonds


def module_graph(smiles, order, embedded):
    parsed = tessanor.parse(smiles)
    hydrogens, bonds = graph(embedded, order)
    aromatic = {i for pair in bonds for i in pair if bonds[pair] == "AROMATIC"}
    atoms = {order[i]: (a["element"], a["formal_charge"], hydrogens[order[i]], order[i] in aromatic)
             for i, a in enumerate(parsed["atoms"][:len(order)])}
    return atoms, bonds


def differences(expected, got):
    (ea, eb), (ga, gb) = expected, got
    classes = []
    for what, pick in (("element", 0), ("formal charge", 1), ("hydrogen count", 2), ("aromatic atom", 3)):
        if {k: v[pick] for k, v in ea.items()} != {k: v[pick] for k, v in ga.items()}:
            classes.append(what)
    if eb.keys() != gb.keys():
        classes.append("bonds")
    elif eb != gb:
        classes.append("bond order")
    return classes


def main():
    count = int(sys.argv[sys.argv.index("--count") + 1]) if "--count" in sys.argv else 2000
    mols, radicals = molecules(count)
    print(f"RDKit {rdBase.rdkitVersion}; {len(mols)} molecules with an aromatic ring from {WEHI.name} "
          f"({radicals} with a radical atom left out)")
    spellings = collections.defaultdict(list)
    splits = 0
    for k, mol in enumerate(mols):
        spellings["lowercase"].append(lowercase_spelling(mol))
        spellings["Kekulé"].append(kekule_spelling(mol))
        smiles, order, n_split = mixed_split_spelling(mol, k)
        spellings["mixed with '-' in split rings"].append((smiles, order))
        splits += n_split > 0
        smiles, order, _ = mixed_split_spelling(mol, k, mixed=False)
        spellings["lowercase with '-' in every ring"].append((smiles, order))
    print(f"mixed spellings with an explicit '-' inside a ring: {splits}")
    for name, rows in spellings.items():
        embedded = tessanor.embed_batch([s for s, _ in rows], 1, 3)
        fails = []
        for mol, (smiles, order), result in zip(mols, rows, embedded):
            try:
                classes = differences(rdkit_graph(mol), module_graph(smiles, order, result))
            except ValueError as exc:
                classes = [f"refused: {exc}"]
            if classes:
                fails.append((smiles, ", ".join(classes)))
        print(f"== {name}: whole graph equals RDKit's on {len(rows) - len(fails)}/{len(rows)}")
        for why, n in collections.Counter(w for _, w in fails).most_common():
            print(f"  {n:5d}  {why}")
        for smiles, why in fails:
            print(f"    {smiles}  |  {why}")


if __name__ == "__main__":
    main()
