#!/usr/bin/env python3
"""Bond lengths of embedded molecules against their MMFF-relaxed lengths, from
RDKit, for tests/python/test_embed.py, written to
tests/data/fused_ring_bonds_rdkit.json.

Sets:
- "fused": molecules in which a five-membered ring shares a bond between two
  sp2 atoms (RDKit's hybridization) with another ring: a planar ring fusion
  (indoles, benzodioxoles, purines, carbazoles, phthalimides, indanes …),
  from tests/data/druglike_200.smi, tests/data/drug_like_smiles.txt and
  tests/data/smarts_bench_molecules.smi (the NCI-derived set), in that order,
  first occurrence of each canonical SMILES kept, MMFF parameters required.
  The drug-like file repeats two ring systems with many side chains, so at
  most twelve molecules are kept per fused ring system (the rings that share
  bonds with the five-ring, as a SMILES fragment). Five-rings fused through
  sp3 atoms only (norbornanes, anhydro sugars, steroids) are not in it; the
  measuring script reports them beside it (saturated_fused_set).
- "druglike": tests/data/druglike_200.smi, the whole set.
- "cases": a few ring systems checked bond by bond (fluorenone C=O, the N–N of
  a pyrazole fused to an indenone, a thiophene-fused fluorenone).

For every molecule and the seeds 1 and 2: RDKit's ETKDG v3 conformer
(Chem.AddHs, which keeps the written atoms first and in order and then the
hydrogens of each atom in turn, as tessanor numbers them; randomSeed = seed),
relaxed with MMFF94 (MMFFOptimizeMolecule, maxIters 10000). Recorded per seed:
every bond as [i, j, MMFF-relaxed length] in Å (4 decimals), and the largest
|ETKDG − relaxed| over the bonds ("etkdg_worst"), RDKit's own figure on the same
seed. A seed on which RDKit does not embed or MMFF does not converge drops
the molecule.

Also writes tests/data/fused_ring_bounds_rdkit.json for
tests/cpp/geometry/distgeom_bounds_test.cpp: for fused ring systems of
first-row atoms (BOUNDS_SMILES), RDKit's unsmoothed distance bounds
(rdDistGeom.GetMoleculeBoundsMatrix, set15bounds False, no triangle smoothing)
of every pair one, two or three bonds apart, as [i, j, lower, upper] (Å, 4
decimals). RDKit 2024 and later derive the 1–3 windows from an angle tolerance,
so their widths differ from tessanor's fixed ±0.04 Å; the centres compare.

Run: .reference-env/bin/python scripts/reference/fused_ring_bond_reference.py
(3.7 min on an 8-core machine at load average 40-100, beside three other scripts)
"""
import json
import pathlib
from collections import Counter

from rdkit import Chem, RDLogger, rdBase
from rdkit.Chem import AllChem, rdDistGeom, rdMolTransforms

RDLogger.DisableLog("rdApp.*")
DATA = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data"
OUT = DATA / "fused_ring_bonds_rdkit.json"
BOUNDS_OUT = DATA / "fused_ring_bounds_rdkit.json"
SEEDS = (1, 2)
PER_RING_SYSTEM = 12
SOURCES = ("druglike_200.smi", "drug_like_smiles.txt", "smarts_bench_molecules.smi")
CASES = [
    ("O=C1c2ccccc2-c2ccccc21", "fluorenone C=O", (0, 1)),
    ("O=C1c2ccccc2c2n[nH]cc21", "fused pyrazole N-N", (9, 10)),
    ("O=C1c2ccccc2-c2sccc21", "thiophene-fused fluorenone", None),
]


BOUNDS_SMILES = [
    "c1ccc2[nH]ccc2c1",  # indole: 6–5, nine-atom rim
    "c1ccc2c(c1)[nH]c1ccccc12",  # carbazole
    "O=C1c2ccccc2-c2ccccc21",  # fluorenone
    "CN1C(=O)c2ccccc2C1=O",  # N-methylphthalimide
    "c1ccc2[nH]cnc2c1",  # benzimidazole
    "c1ncc2nc[nH]c2n1",  # purine
    "c1ccc2[nH]ncc2c1",  # indazole
    "Cn1cnc2c1c(=O)[nH]c(=O)n2C",  # theophylline
    "c1ccc2c(c1)OCO2",  # 1,3-benzodioxole
    "C1Cc2ccccc2C1",  # indane
    "c1cc2[nH]ccc2[nH]1",  # 1,4-dihydropyrrolo[3,2-b]pyrrole: 5–5, eight-atom rim
    "c1c[nH]c2[nH]ccc12",  # 1,6-dihydropyrrolo[2,3-b]pyrrole
    "c1ccn2ccnc2c1",  # imidazo[1,2-a]pyridine
]


def read_smiles(name):
    return [line.split()[0] for line in (DATA / name).read_text().splitlines() if line.strip()]


def fused_ring_systems(mol, planar):
    """SMILES fragments of the ring systems (rings joined by shared bonds) that
    hold a five-membered ring sharing a bond with another ring; with `planar`,
    only a shared bond between two sp2 atoms counts."""
    info = mol.GetRingInfo()
    bond_rings = [set(r) for r in info.BondRings()]
    atom_rings = [set(r) for r in info.AtomRings()]

    def counts(shared):
        return any(not planar or all(a.GetHybridization() == Chem.HybridizationType.SP2
                                     for a in (mol.GetBondWithIdx(b).GetBeginAtom(),
                                               mol.GetBondWithIdx(b).GetEndAtom()))
                   for b in shared)

    parent = list(range(len(bond_rings)))

    def root(x):
        while parent[x] != x:
            x = parent[x]
        return x

    fused = set()
    for i in range(len(bond_rings)):
        for j in range(i + 1, len(bond_rings)):
            shared = bond_rings[i] & bond_rings[j]
            if shared:
                parent[root(i)] = root(j)
                if 5 in (len(bond_rings[i]), len(bond_rings[j])) and counts(shared):
                    fused.add(i)
    systems = {}
    for i in range(len(bond_rings)):
        systems.setdefault(root(i), []).append(i)
    out = []
    for members in systems.values():
        if not fused.intersection(members):
            continue
        atoms = sorted(set().union(*(atom_rings[i] for i in members)))
        out.append(Chem.MolFragmentToSmiles(mol, atoms))
    return sorted(out)


def fused_set(planar=True, per_ring_system=PER_RING_SYSTEM):
    seen, per_system, out = set(), Counter(), []
    for name in SOURCES:
        for smiles in read_smiles(name):
            mol = Chem.MolFromSmiles(smiles)
            if mol is None:
                continue
            canonical = Chem.MolToSmiles(mol)
            if canonical in seen:
                continue
            seen.add(canonical)
            systems = fused_ring_systems(mol, planar)
            if not systems or not AllChem.MMFFHasAllMoleculeParams(Chem.AddHs(mol)):
                continue
            key = ".".join(systems)
            if per_system[key] >= per_ring_system:
                continue
            per_system[key] += 1
            out.append(smiles)
    return out


def saturated_fused_set():
    """Molecules whose five-rings share bonds with other rings only through sp3
    atoms, at most six per ring system."""
    planar = set(fused_set(planar=True, per_ring_system=10**9))
    return [s for s in fused_set(planar=False, per_ring_system=6) if s not in planar]


def druglike_set():
    return read_smiles("druglike_200.smi")


def relaxed(mol):
    """MMFF-relaxed copy of a molecule with one conformer, or None."""
    out = Chem.Mol(mol)
    if not AllChem.MMFFHasAllMoleculeParams(out):
        return None
    if AllChem.MMFFOptimizeMolecule(out, maxIters=10000) != 0:
        return None
    return out


def bond_lengths(mol):
    conf = mol.GetConformer()
    rows = []
    for bond in mol.GetBonds():
        i, j = sorted((bond.GetBeginAtomIdx(), bond.GetEndAtomIdx()))
        rows.append((i, j, rdMolTransforms.GetBondLength(conf, i, j)))
    return rows


def etkdg(smiles, seed):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    params = AllChem.ETKDGv3()
    params.randomSeed = seed
    if AllChem.EmbedMolecule(mol, params) != 0:
        return None
    return mol


def describe(smiles):
    record = {"smiles": smiles, "seeds": {}}
    for seed in SEEDS:
        mol = etkdg(smiles, seed)
        if mol is None:
            return None
        ref = relaxed(mol)
        if ref is None:
            return None
        embedded = bond_lengths(mol)
        lengths = bond_lengths(ref)
        worst = max(abs(a[2] - b[2]) for a, b in zip(embedded, lengths))
        record["seeds"][str(seed)] = {
            "etkdg_worst": round(worst, 4),
            "bonds": [[i, j, round(d, 4)] for i, j, d in lengths],
        }
    return record


def write_bounds():
    lines = ["{", f' "rdkit": {json.dumps(rdBase.rdkitVersion)},', ' "molecules": [']
    for m, smiles in enumerate(BOUNDS_SMILES):
        mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
        bounds = rdDistGeom.GetMoleculeBoundsMatrix(mol, set15bounds=False, doTriangleSmoothing=False)
        hops = Chem.GetDistanceMatrix(mol)
        n = mol.GetNumAtoms()
        rows = [[i, j, round(float(bounds[j][i]), 4), round(float(bounds[i][j]), 4)]
                for i in range(n) for j in range(i + 1, n) if hops[i][j] <= 3]
        end = "," if m + 1 < len(BOUNDS_SMILES) else ""
        lines.append(f'  {{"smiles": {json.dumps(smiles)}, "atoms": {n}, "pairs": {json.dumps(rows)}}}{end}')
    lines += [" ]", "}"]
    BOUNDS_OUT.write_text("\n".join(lines) + "\n")


def main():
    write_bounds()
    out = {"rdkit": rdBase.rdkitVersion, "seeds": list(SEEDS)}
    for key, smiles_list in (("fused", fused_set()), ("druglike", druglike_set())):
        rows = [r for r in map(describe, smiles_list) if r is not None]
        out[key] = rows
        print(f"{key}: {len(rows)} of {len(smiles_list)} molecules")
    cases = []
    for smiles, what, pair in CASES:
        record = describe(smiles)
        record["what"] = what
        record["pair"] = list(pair) if pair else None
        cases.append(record)
    out["cases"] = cases
    # One molecule per line keeps the file diffable.
    lines = ["{", f' "rdkit": {json.dumps(out["rdkit"])},', f' "seeds": {json.dumps(out["seeds"])},']
    for n, key in enumerate(("fused", "druglike", "cases")):
        rows = ",\n  ".join(json.dumps(r, separators=(",", ":")) for r in out[key])
        lines.append(f' "{key}": [\n  {rows}\n ]' + ("," if n < 2 else ""))
    lines.append("}")
    OUT.write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
