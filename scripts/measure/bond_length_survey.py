#!/usr/bin/env python3
"""Bond classes whose length in tessanor's conformers lies more than 0.05 A
from MMFF94's, on the test data and the NCI sample, with GFN2-xTB beside them
to tell where the two references agree. Needs RDKit, tblite, ASE and
tessanor; it runs outside the test suite:

    PYTHONPATH=build/python .reference-env/bin/python scripts/measure/bond_length_survey.py [--processes 3]
    (22 min with --processes 2 on an 8-core machine at load average 20-45; at
    load 60-100 it had printed the first of three flagged classes after 65 min)

Set: the SMILES of tests/data (druglike_200.smi, drug_like_smiles.txt, the
drug-like set; smarts_bench_molecules.smi, the NCI-derived set;
embed_stereo_set.smi) and the NCI sample RDKit ships (Data/NCI/first_5K.smi,
read in place, not copied), first occurrence of each canonical SMILES kept,
MMFF94 parameters required.

Per molecule: tessanor's conformer of seed 1, whose bonds sit at the distance
bounds' ideal length to within the bounds' 0.01 A and what the refinement
moves (the length a user sees), and the MMFF94 minimum relaxed from that
conformer (RDKit MMFFOptimizeMolecule, maxIters 10000). Every bond between two
heavy atoms falls in a class: the two atoms as element, neighbour count and
charge sign (C3, N4+, O1-), joined by the bond's written order (- = # :
aromatic). Printed: every class of at least 3 bonds whose median of
(tessanor - MMFF94) lies beyond 0.05 A, with its count, molecules, that
median and an example; for each such class the GFN2-xTB minimum (tblite
through ASE, BFGS to 0.02 eV/A, from the MMFF94 minimum) of its two smallest
molecules, and the median of (GFN2-xTB - MMFF94) over the class's bonds in
them. A class where that median lies within 0.05 A is one where MMFF94 and
GFN2-xTB agree.
"""
import argparse
import collections
import math
import multiprocessing
import pathlib
import statistics

from rdkit import Chem, RDConfig, RDLogger
from rdkit.Chem import AllChem

RDLogger.DisableLog("rdApp.*")
DATA = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data"
SOURCES = [DATA / n for n in ("druglike_200.smi", "drug_like_smiles.txt", "smarts_bench_molecules.smi",
                              "embed_stereo_set.smi")]
NCI = pathlib.Path(RDConfig.RDDataDir) / "NCI" / "first_5K.smi"
THRESHOLD = 0.05
MIN_BONDS = 3
BOND_SYMBOL = {Chem.BondType.SINGLE: "-", Chem.BondType.DOUBLE: "=", Chem.BondType.TRIPLE: "#",
               Chem.BondType.AROMATIC: ":"}


def molecule_set():
    seen, out = set(), []
    for path in SOURCES + [NCI]:
        for line in path.read_text().splitlines():
            if not line.strip() or line.startswith("#"):
                continue
            smiles = line.split()[0]
            mol = Chem.MolFromSmiles(smiles)
            if mol is None:
                continue
            canonical = Chem.MolToSmiles(mol)
            if canonical in seen:
                continue
            seen.add(canonical)
            out.append(smiles)
    return out


def atom_label(atom):
    q = atom.GetFormalCharge()
    return f"{atom.GetSymbol()}{atom.GetDegree()}{'+' if q > 0 else '-' if q < 0 else ''}"


def bond_class(bond):
    a, b = sorted((atom_label(bond.GetBeginAtom()), atom_label(bond.GetEndAtom())))
    return f"{a}{BOND_SYMBOL.get(bond.GetBondType(), '?')}{b}"


def embedded_and_relaxed(smiles):
    """(molecule with hydrogens, tessanor's seed-1 positions, the MMFF94 minimum relaxed from them), or None
    where MMFF94 has no parameters or the embedding fails."""
    import tessanor

    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    if not AllChem.MMFFHasAllMoleculeParams(mol):
        return None
    r = tessanor.embed(smiles, 1)
    if r.error is not None or len(r.coords) != 3 * mol.GetNumAtoms():
        return None
    conf = Chem.Conformer(mol.GetNumAtoms())
    for k in range(mol.GetNumAtoms()):
        conf.SetAtomPosition(k, r.coords[3 * k:3 * k + 3])
    mol.AddConformer(conf, assignId=True)
    ours = mol.GetConformer().GetPositions()
    AllChem.MMFFOptimizeMolecule(mol, maxIters=10000)
    return mol, ours, mol.GetConformer().GetPositions()


def measure(smiles):
    relaxed = embedded_and_relaxed(smiles)
    if relaxed is None:
        return smiles, None
    mol, ours, mmff = relaxed
    rows = []
    for bond in mol.GetBonds():
        i, j = bond.GetBeginAtomIdx(), bond.GetEndAtomIdx()
        if bond.GetBeginAtom().GetAtomicNum() == 1 or bond.GetEndAtom().GetAtomicNum() == 1:
            continue
        rows.append((bond_class(bond), i, j, math.dist(ours[i], ours[j]), math.dist(mmff[i], mmff[j])))
    return smiles, (rows, [list(p) for p in mmff], mol.GetNumAtoms())


def survey(measure_one, processes, keep=None):
    """The molecule set, each class's rows (a row of `measure_one` with its class replaced by the SMILES in
    front) and, by SMILES, the MMFF94 minimum and atom count of each molecule kept. `keep`, when given, picks
    the molecules measured from the set."""
    molecules = molecule_set()
    if keep is not None:
        molecules = keep(molecules)
    with multiprocessing.Pool(processes) as pool:
        results = pool.map(measure_one, molecules, chunksize=20)
    by_class = collections.defaultdict(list)
    kept = {}
    for smiles, result in results:
        if result is None:
            continue
        rows, mmff, n = result
        kept[smiles] = (mmff, n)
        for cls, *rest in rows:
            by_class[cls].append((smiles, *rest))
    return molecules, by_class, kept


def gfn2_lengths(smiles, mmff_positions, pairs):
    from ase import Atoms
    from ase.optimize import BFGS
    from tblite.ase import TBLite

    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    atoms = Atoms([a.GetSymbol() for a in mol.GetAtoms()], positions=mmff_positions)
    atoms.calc = TBLite(method="GFN2-xTB", verbosity=0, charge=Chem.GetFormalCharge(mol))
    BFGS(atoms, logfile=None).run(fmax=0.02, steps=1500)
    p = atoms.get_positions()
    return [math.dist(p[i], p[j]) for i, j in pairs]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--processes", type=int, default=3)
    args = parser.parse_args()
    molecules, by_class, kept = survey(measure, args.processes)  # class -> [(smiles, i, j, ours, mmff)]
    print(f"{len(molecules)} molecules read, {len(kept)} with MMFF94 parameters embedded; "
          f"{sum(len(v) for v in by_class.values())} heavy-atom bonds in {len(by_class)} classes")
    flagged = []
    for cls, bonds in sorted(by_class.items()):
        if len(bonds) < MIN_BONDS:
            continue
        median = statistics.median(o - m for _, _, _, o, m in bonds)
        if abs(median) > THRESHOLD:
            flagged.append((cls, bonds, median))
    print(f"\nclasses of >= {MIN_BONDS} bonds with median |tessanor - MMFF94| > {THRESHOLD} A: {len(flagged)}")
    print(f"{'class':14s} {'bonds':>6s} {'mols':>5s} {'ours':>6s} {'MMFF94':>6s} {'ours-MMFF':>9s} "
          f"{'GFN2-MMFF':>9s} {'agree':>5s}  example")
    for cls, bonds, median in sorted(flagged, key=lambda f: -abs(f[2])):
        mols = sorted({b[0] for b in bonds}, key=lambda s: (kept[s][1], s))
        gfn2_diffs = []
        for smiles in mols[:2]:
            pairs = [(i, j) for s, i, j, _, _ in bonds if s == smiles]
            refs = [m for s, _, _, _, m in bonds if s == smiles]
            for g, m in zip(gfn2_lengths(smiles, kept[smiles][0], pairs), refs):
                gfn2_diffs.append(g - m)
        gm = statistics.median(gfn2_diffs)
        print(f"{cls:14s} {len(bonds):6d} {len(mols):5d} {statistics.median(b[3] for b in bonds):6.3f} "
              f"{statistics.median(b[4] for b in bonds):6.3f} {median:+9.3f} {gm:+9.3f} "
              f"{'yes' if abs(gm) <= THRESHOLD else 'no':>5s}  {mols[0]}", flush=True)


if __name__ == "__main__":
    main()
