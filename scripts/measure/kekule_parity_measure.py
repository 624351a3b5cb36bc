"""Kekulé and lowercase spellings of the same molecule read as one graph.

For every molecule of the test data with an aromatic ring (RDKit's reading),
and of the NCI sample RDKit ships (Data/NCI/first_5K.smi) when it is there,
writes it twice with RDKit, once with lowercase aromatic atoms and once in
Kekulé form (Chem.Kekulize + MolToSmiles(kekuleSmiles=True)), and compares what
the module returns for the two:
  - ECFP bits for radii 0-4 and 6 at 2048 bits, radius 2 at 64, 512, 1024, 4096;
  - graph_features, atom and bond indices mapped back to RDKit's atoms;
  - aromatic atoms of the Kekulé spelling against RDKit's aromatic atoms;
and on a second pair written from the same atom order (canonical=False), where
RDKit writes atoms and bonds in the same order for both spellings:
  - parse output, graph_features, embed coordinates for seeds 1-3 bit for bit,
    UFF energy of both spellings at the lowercase spelling's coordinates.
Every exception is printed with the SMILES.

Every remaining difference from RDKit's aromatic atoms is listed by class at
the end (the ring systems that hold the atoms in question).

Run: PYTHONPATH=build/python .reference-env/bin/python scripts/measure/kekule_parity_measure.py [--no-embed]
(9 min with the embedding, on an 8-core machine at load average 60-90)
"""
import collections
import pathlib
import sys

from rdkit import Chem, RDConfig, RDLogger, rdBase

import tessanor

RDLogger.DisableLog("rdApp.*")
FILES = ["tests/data/drug_like_smiles.txt", "tests/data/smarts_bench_molecules.smi", "tests/data/druglike_200.smi"]
# The test data hold fewer than 2000 distinct molecules with an aromatic ring;
# the NCI sample that ships with RDKit adds more, and the other SMILES sets
# RDKit ships (ChEMBL series of its Contrib examples) take the count past 5000
# (all read in place, not copied).
NCI = pathlib.Path(RDConfig.RDDataDir) / "NCI" / "first_5K.smi"
RDKIT_SETS = [pathlib.Path(RDConfig.RDContribDir) / p for p in (
    "FreeWilson/data/CHEMBL2321810.smi", "fraggle/data/ChEMBL_11265_actives.smi", "Fastcluster/cdk2.smi",
    "mmpa/data/sample.smi")]
ECFP_SETTINGS = [(r, 2048) for r in (0, 1, 2, 3, 4, 6)] + [(2, n) for n in (64, 512, 1024, 4096)]


def largest_fragment(mol):
    """The module reads only the fragment with the most atoms, hydrogens
    included; a salt is measured as that fragment alone, and left out when two
    fragments tie (which one is kept then depends on the writing order)."""
    frags = Chem.GetMolFrags(mol, asMols=True)
    if len(frags) == 1:
        return mol
    size = lambda f: f.GetNumAtoms() + sum(a.GetTotalNumHs() for a in f.GetAtoms())
    sizes = sorted((size(f) for f in frags), reverse=True)
    if sizes[0] == sizes[1]:
        return None
    return max(frags, key=size)


def molecules(paths):
    seen, out = set(), []
    for path in paths:
        for line in open(path):
            text = line.split()[0] if line.split() else ""
            mol = Chem.MolFromSmiles(text) if text else None
            mol = largest_fragment(mol) if mol is not None else None
            if mol is None or not any(a.GetIsAromatic() for a in mol.GetAtoms()):
                continue
            key = Chem.MolToSmiles(mol)
            if key not in seen:
                seen.add(key)
                out.append((path, mol))
    return out


def output_order(mol, prop):
    return [int(i) for i in mol.GetProp(prop).strip("[]").rstrip(",").split(",") if i]


def spell(mol, canonical):
    """(lowercase, its atom order, Kekulé, its atom order, same atom and bond order)."""
    lower = Chem.Mol(mol)
    lower_smiles = Chem.MolToSmiles(lower, canonical=canonical)
    lower_order = output_order(lower, "_smilesAtomOutputOrder")
    lower_bonds = output_order(lower, "_smilesBondOutputOrder")
    kek = Chem.Mol(mol)
    Chem.Kekulize(kek, clearAromaticFlags=True)
    kek_smiles = Chem.MolToSmiles(kek, kekuleSmiles=True, canonical=canonical)
    kek_order = output_order(kek, "_smilesAtomOutputOrder")
    kek_bonds = output_order(kek, "_smilesBondOutputOrder")
    return lower_smiles, lower_order, kek_smiles, kek_order, lower_order == kek_order and lower_bonds == kek_bonds


def spell_same_order(mol):
    """Both spellings from one atom numbering: the Kekulé writer walks a ring
    from its double bond, so the molecule is first renumbered in the order the
    Kekulé spelling visits it, which the lowercase writer then follows too."""
    _, _, _, kek_order, _ = spell(mol, False)
    renumbered = Chem.RenumberAtoms(mol, kek_order)
    return spell(renumbered, False)


def mapped_features(smiles, order):
    """graph_features with heavy-atom indices mapped to RDKit's atom indices."""
    g = tessanor.graph_features(smiles)
    to_rd = lambda i: order[i] if i < len(order) else ("H", i)
    return {
        "aromatic_atoms": sorted(order[i] for i, a in enumerate(g.aromatic_atoms) if a and i < len(order)),
        "aromatic_bonds": sorted(tuple(sorted((to_rd(a), to_rd(b)), key=str)) for a, b in g.aromatic_bonds),
        "inferred": sorted(map(str, map(to_rd, g.inferred_tetrahedral_centers))),
        "tagged": sorted(map(str, map(to_rd, g.tagged_tetrahedral_centers))),
    }


def features(smiles):
    g = tessanor.graph_features(smiles)
    return (list(g.aromatic_atoms), list(g.aromatic_bonds), list(g.inferred_tetrahedral_centers),
            list(g.tagged_tetrahedral_centers))


def ring_kind(mol, atoms):
    """Names the ring systems holding the atoms RDKit and we disagree on."""
    info = mol.GetRingInfo()
    kinds = set()
    for ring in info.AtomRings():
        if not set(ring) & set(atoms):
            continue
        elems = "".join(sorted(mol.GetAtomWithIdx(i).GetSymbol() for i in ring))
        exo = any(b.GetBondType() == Chem.BondType.DOUBLE and not b.IsInRing()
                  for i in ring for b in mol.GetAtomWithIdx(i).GetBonds())
        fused = sum(1 for other in info.AtomRings() if other != ring and len(set(other) & set(ring)) >= 2)
        kinds.add(f"{len(ring)}-ring {elems}{' exocyclic C=X' if exo else ''}{' fused' if fused else ''}")
    return "; ".join(sorted(kinds))


def measure(mols, do_embed):
    fails = collections.defaultdict(list)
    counts = collections.Counter()
    for mol in mols:
        lower, lower_order, kek, kek_order, _ = spell(mol, True)
        counts["all"] += 1
        try:
            for r, n in ECFP_SETTINGS:
                if tessanor.ecfp(lower, r, n).on_bits != tessanor.ecfp(kek, r, n).on_bits:
                    fails["ecfp"].append((lower, kek, f"radius {r} n_bits {n}"))
                    break
            fl, fk = mapped_features(lower, lower_order), mapped_features(kek, kek_order)
            if fl != fk:
                diff = [k for k in fl if fl[k] != fk[k]]
                fails["graph_features"].append((lower, kek, ", ".join(diff)))
            rd = sorted(a.GetIdx() for a in mol.GetAtoms() if a.GetIsAromatic())
            if fk["aromatic_atoms"] != rd:
                odd = sorted(set(rd) ^ set(fk["aromatic_atoms"]))
                fails["rdkit_aromatic"].append((lower, kek, ring_kind(mol, odd) + f" atoms {odd}"))
        except Exception as exc:  # a spelling the module refuses is an exception too
            fails["error"].append((lower, kek, repr(exc)))
            continue

        lower0, _, kek0, _, same = spell_same_order(mol)
        if not same:
            counts["order_differs"] += 1
            continue
        counts["same_order"] += 1
        if tessanor.parse(lower0) != tessanor.parse(kek0):
            fails["parse"].append((lower0, kek0, ""))
        if features(lower0) != features(kek0):
            fails["graph_features_same_order"].append((lower0, kek0, ""))
        if not do_embed:
            continue
        bad_embed, bad_uff = [], []
        for seed in (1, 2, 3):
            a, b = tessanor.embed(lower0, seed=seed), tessanor.embed(kek0, seed=seed)
            ok_a, ok_b = a.is_ok(), b.is_ok()
            if ok_a != ok_b or list(a.coords) != list(b.coords):
                bad_embed.append(f"seed {seed}: ok {ok_a}/{ok_b}")
            if ok_a and seed == 1:
                ea, eb = tessanor.uff_energy(lower0, list(a.coords)), tessanor.uff_energy(kek0, list(a.coords))
                if ea != eb:
                    bad_uff.append(f"{ea} vs {eb}")
        counts["embedded"] += 1
        if bad_embed:
            fails["embed"].append((lower0, kek0, "; ".join(bad_embed)))
        if bad_uff:
            fails["uff"].append((lower0, kek0, "; ".join(bad_uff)))
    return counts, fails


def report(title, counts, fails):
    total, same = counts["all"], counts["same_order"]
    print(f"== {title}: {total} pairs; written in the same atom and bond order: {same}")
    for what, base in [("ecfp", total), ("graph_features", total), ("rdkit_aromatic", total), ("error", total),
                       ("parse", same), ("graph_features_same_order", same), ("embed", counts["embedded"]),
                       ("uff", counts["embedded"])]:
        bad = len(fails[what])
        share = 100.0 * (base - bad) / base if base else 0.0
        print(f"{what}: {base - bad}/{base} identical ({share:.2f} %)")
        for lower, kek, why in fails[what]:
            print(f"    {lower}  |  {kek}  |  {why}")


def main():
    do_embed = "--no-embed" not in sys.argv
    extra = [str(p) for p in RDKIT_SETS if p.exists()]
    paths = FILES + ([str(NCI)] if NCI.exists() else []) + extra
    mols = molecules(paths)
    print(f"RDKit {rdBase.rdkitVersion}; {len(mols)} distinct molecules with an aromatic ring")
    groups = [("test data", [m for p, m in mols if p in FILES]),
              ("RDKit's NCI sample", [m for p, m in mols if p == str(NCI)]),
              ("RDKit's ChEMBL examples", [m for p, m in mols if p in extra])]
    total_counts, total_fails = collections.Counter(), collections.defaultdict(list)
    for title, group in groups:
        counts, fails = measure(group, do_embed)
        report(title, counts, fails)
        total_counts.update(counts)
        for k, v in fails.items():
            total_fails[k].extend(v)
    print()
    report("all", total_counts, total_fails)
    classes = collections.Counter(why.split(" atoms [")[0] for _, _, why in total_fails["rdkit_aromatic"])
    print("aromatic-atom differences from RDKit by class:")
    for kind, n in classes.most_common():
        print(f"    {n:4d}  {kind}")


if __name__ == "__main__":
    main()
