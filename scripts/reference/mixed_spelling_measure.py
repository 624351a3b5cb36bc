"""Rings written partly in lowercase and partly in Kekulé form read as the
lowercase spelling of the same molecule.

For every molecule of the test data with an aromatic ring (RDKit's reading),
and of the NCI sample RDKit ships (Data/NCI/first_5K.smi, read in place), one
mixed spelling is generated (seeded per molecule): each aromatic ring is
written in Kekulé form with probability 1/2, and in one further aromatic ring a
random non-empty part of its atoms; the rest stays lowercase. Chem.Kekulize
gives the double bonds; atoms left lowercase keep their aromatic mark, bonds
between two of them that RDKit reads aromatic stay aromatic, every other bond
is written with its Kekulé order. Each spelling must be genuinely mixed
(both lowercase and Kekulé-written aromatic atoms). Whether RDKit reads the
mixed spelling back as the same molecule is reported beside each count: its
reader refuses many of them (a lowercase atom beside a written double bond).

Both spellings are written from the same atom numbering (canonical=False), and
the module's reading of each is mapped back to RDKit's atoms, so the
comparison holds whatever order the writer takes: per heavy atom element,
formal charge, hybridization and hydrogen count; per bond between heavy atoms
its order, AROMATIC included (from the bond list of `embed_batch`, which is
filled whether or not the embedding succeeds).

--fixture N writes N pairs that read alike and whose two spellings keep atom
and bond order to
tests/data/mixed_spellings.json for tests/cpp/chem/kekule_test.cpp.

Run: PYTHONPATH=build/python .reference-env/bin/python scripts/reference/mixed_spelling_measure.py [--fixture 48]
(8 min with --fixture 48, on an 8-core machine at load average 40-100, beside three other scripts)
"""
import collections
import json
import pathlib
import random
import sys

from rdkit import Chem, RDLogger, rdBase

import tessanor

# The molecule files and spelling helpers are the parity measurement's.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "measure"))
import kekule_parity_measure  # noqa: E402
from kekule_parity_measure import FILES, NCI  # noqa: E402

RDLogger.DisableLog("rdApp.*")
ROOT = pathlib.Path(__file__).resolve().parents[2]
SEED = 20261215


def molecules():
    """The distinct molecules with an aromatic ring of the test data and the
    NCI sample, each with the name of the file it came from."""
    paths = [str(ROOT / f) for f in FILES] + ([str(NCI)] if NCI.exists() else [])
    return [(pathlib.Path(path).name, mol) for path, mol in kekule_parity_measure.molecules(paths)]


def kekule_atoms(mol, rng):
    """Aromatic atoms to write in Kekulé form: whole rings and part of one."""
    rings = [r for r in mol.GetRingInfo().AtomRings() if all(mol.GetAtomWithIdx(i).GetIsAromatic() for i in r)]
    aromatic = {a.GetIdx() for a in mol.GetAtoms() if a.GetIsAromatic()}
    upper = set()
    for ring in rings:
        if rng.random() < 0.5:
            upper.update(ring)
    ring = rng.choice(rings)
    part = rng.sample(list(ring), rng.randint(1, len(ring) - 1))
    upper.update(part)
    if upper >= aromatic:  # keep some lowercase: drop the Kekulé form of the part's ring
        upper -= set(ring) - set(part)
    if upper >= aromatic:
        upper -= {min(aromatic)}
    return upper


def output_order(mol, prop):
    return [int(i) for i in mol.GetProp(prop).strip("[]").rstrip(",").split(",") if i]


def written(mol):
    smiles = Chem.MolToSmiles(mol, canonical=False)
    return smiles, output_order(mol, "_smilesAtomOutputOrder"), output_order(mol, "_smilesBondOutputOrder")


def mixed_spelling(mol, upper, split=frozenset()):
    """Atoms in `upper` in Kekulé form; bonds in `split` (between two atoms
    left lowercase) keep their Kekulé order, which the writer gives as '-'."""
    kek = Chem.Mol(mol)
    Chem.Kekulize(kek, clearAromaticFlags=True)
    for atom in kek.GetAtoms():
        atom.SetIsAromatic(mol.GetAtomWithIdx(atom.GetIdx()).GetIsAromatic() and atom.GetIdx() not in upper)
        # The writer drops the hydrogen of a lowercase [nH] once the ring has
        # been kekulized; fixing the count makes it write the bracket.
        hydrogens = mol.GetAtomWithIdx(atom.GetIdx()).GetTotalNumHs()
        if atom.GetIsAromatic() and atom.GetAtomicNum() != 6 and hydrogens:
            atom.SetNumExplicitHs(hydrogens)
            atom.SetNoImplicit(True)
    for bond in kek.GetBonds():
        a, b = bond.GetBeginAtom(), bond.GetEndAtom()
        if (a.GetIsAromatic() and b.GetIsAromatic() and bond.GetIdx() not in split
                and mol.GetBondWithIdx(bond.GetIdx()).GetIsAromatic()):
            bond.SetBondType(Chem.BondType.AROMATIC)
            bond.SetIsAromatic(True)
    return written(kek)


def pairs(mols):
    for k, (source, mol) in enumerate(mols):
        rng = random.Random(SEED + k)
        upper = kekule_atoms(mol, rng)
        lower, lower_order, lower_bonds = written(mol)
        mixed, mixed_order, mixed_bonds = mixed_spelling(mol, upper)
        yield source, mol, lower, lower_order, lower_bonds, mixed, mixed_order, mixed_bonds


def graph(result, order):
    """Heavy atoms and the bonds between them, in RDKit's atom numbering."""
    heavy = len(order)
    hydrogens = collections.Counter()
    bonds = {}
    for a, b, kind in result.bonds:
        if a < heavy and b < heavy:
            bonds[tuple(sorted((order[a], order[b])))] = kind
        elif a < heavy:
            hydrogens[order[a]] += 1
        elif b < heavy:
            hydrogens[order[b]] += 1
    return hydrogens, bonds


def atoms(parsed, order):
    return {order[i]: (a["element"], a["formal_charge"], a["hybridization"])
            for i, a in enumerate(parsed["atoms"][:len(order)])}


def compare(lower, lower_order, mixed, mixed_order, embedded):
    """Failure classes of one pair (empty when the two read alike)."""
    try:
        pl, pm = tessanor.parse(lower), tessanor.parse(mixed)
    except ValueError as exc:
        return [f"refused: {exc}"]
    al, am = atoms(pl, lower_order), atoms(pm, mixed_order)
    classes = []
    if {k: v[:2] for k, v in al.items()} != {k: v[:2] for k, v in am.items()}:
        classes.append("element or charge")
    if {k: v[2] for k, v in al.items()} != {k: v[2] for k, v in am.items()}:
        classes.append("hybridization")
    hl, bl = graph(embedded[0], lower_order)
    hm, bm = graph(embedded[1], mixed_order)
    if hl != hm:
        classes.append("hydrogen count")
    if bl.keys() != bm.keys():
        classes.append("bonds")
    else:
        arom = lambda b: {k for k, v in b.items() if v == "AROMATIC"}
        if arom(bl) != arom(bm):
            classes.append("aromatic bonds")
        elif bl != bm:
            classes.append("other bond orders")
    return classes


def main():
    fixture = int(sys.argv[sys.argv.index("--fixture") + 1]) if "--fixture" in sys.argv else 0
    mols = molecules()
    print(f"RDKit {rdBase.rdkitVersion}; {len(mols)} distinct molecules with an aromatic ring")
    counts, fails, same_order = collections.Counter(), collections.defaultdict(list), []
    rows = []
    for source, mol, lower, lower_order, lower_bonds, mixed, mixed_order, mixed_bonds in pairs(mols):
        group = "test data" if source != NCI.name else "NCI sample"
        back = Chem.MolFromSmiles(mixed)
        rdkit_reads = back is not None and Chem.MolToSmiles(back) == Chem.MolToSmiles(mol)
        rows.append((group, rdkit_reads, lower, lower_order, mixed, mixed_order,
                     lower_order == mixed_order and lower_bonds == mixed_bonds))
    embedded = tessanor.embed_batch([s for r in rows for s in (r[2], r[4])], 1, 3)
    for k, (group, rdkit_reads, lower, lower_order, mixed, mixed_order, same) in enumerate(rows):
        kind = (group, "RDKit reads it as the molecule" if rdkit_reads else "RDKit refuses it or reads another molecule")
        counts[kind] += 1
        classes = compare(lower, lower_order, mixed, mixed_order, embedded[2 * k:2 * k + 2])
        if classes:
            fails[kind].append((lower, mixed, ", ".join(classes)))
        elif same:
            same_order.append((lower, mixed))
    total = 0
    for kind in sorted(counts):
        n, bad = counts[kind], len(fails[kind])
        total += n - bad
        print(f"== {kind[0]}, mixed spellings {kind[1]}: same graph as the lowercase spelling {n - bad}/{n}")
        by_class = collections.Counter(why for _, _, why in fails[kind])
        for why, c in by_class.most_common():
            print(f"  {c:5d}  {why}")
        for lower, mixed, why in fails[kind]:
            print(f"    {lower}  |  {mixed}  |  {why}")
    print(f"same graph: {total} of {sum(counts.values())}; "
          f"of these written in the same atom and bond order: {len(same_order)}")
    if fixture:
        step = max(1, len(same_order) // fixture)
        chosen = same_order[::step][:fixture]
        out = {"rdkit": rdBase.rdkitVersion, "seed": SEED,
               "pairs": [{"mixed": m, "lowercase": l} for l, m in chosen]}
        path = ROOT / "tests" / "data" / "mixed_spellings.json"
        path.write_text(json.dumps(out, indent=1, ensure_ascii=False) + "\n")
        print(f"wrote {len(chosen)} pairs to {path.relative_to(ROOT)}")


if __name__ == "__main__":
    main()
