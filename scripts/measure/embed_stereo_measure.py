#!/usr/bin/env python3
"""Stereo read back from embedded conformers, tessanor beside RDKit's ETKDG v3.
Needs RDKit and tessanor:

    PYTHONPATH=build/python .reference-env/bin/python scripts/measure/embed_stereo_measure.py [--seeds 3] [--list] \
        [--set tests/data/embed_stereo_set.smi]
    (3.6 min with the defaults on an 8-core machine at load average 60-80)

The set: every SMILES with a stereo mark ('@', '/', '\\') found in the test
data (tests/data/*.json, *.smi, *.txt), then, for the unmarked molecules of
tests/data/druglike_200.smi, drug_like_smiles.txt and
smarts_bench_molecules.smi with stereo RDKit can assign (stereocentres or
stereogenic double bonds), one fully marked stereoisomer each: RDKit's
EnumerateStereoisomers (only unassigned elements, unique, a seeded random
choice of one isomer). Molecules of one fragment only, whose hydrogens RDKit
adds in tessanor's atom order (heavy atoms as written, then each atom's
hydrogens in turn), and which RDKit's ETKDG v3 embeds.

--set replaces that set with the SMILES of a file, one a line (such as
tests/data/embed_stereo_set.smi, written by scripts/reference/embed_stereo_set.py), with
the same filters.

For each molecule and seed 1 … --seeds: RDKit reads the SMILES' own labels
(AssignStereochemistry: CIP labels of centres, E/Z of double bonds); the
conformer (tessanor's, or RDKit's ETKDG v3 with randomSeed = seed) is read back
with AssignStereochemistryFrom3D, and every label of the SMILES that comes back
different or missing counts as lost. Printed: the set size, conformers with a
lost label for both toolkits, and the losses themselves; from tessanor's
attempt log (LOG_ATTEMPTS), the conformers (and attempts) rejected for a
marked double bond on the wrong side, for a marked centre inverted (the chiral
check, after the 4D minimisation and after the refinement) and for a
ring-fusion centre out of its tetrahedral shape (the tetrahedral check).
"""
import argparse
import json
import pathlib
import re
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem
from rdkit.Chem.EnumerateStereoisomers import EnumerateStereoisomers, StereoEnumerationOptions

import tessanor
from embed_fault_measure import logged_embed

RDLogger.DisableLog("rdApp.*")
DATA = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data"
MARK = re.compile(r"[@/\\]")
ENUMERATED_FROM = ("druglike_200.smi", "drug_like_smiles.txt", "smarts_bench_molecules.smi")


def strings(x):
    if isinstance(x, dict):
        for v in x.values():
            yield from strings(v)
    elif isinstance(x, list):
        for v in x:
            yield from strings(v)
    elif isinstance(x, str):
        yield x


def first_tokens(path):
    return [line.split()[0] for line in path.read_text().splitlines() if line.strip()]


def marked_in_test_data():
    out = []
    for path in sorted(DATA.glob("*.json")):
        out += [s for s in strings(json.loads(path.read_text())) if MARK.search(s) and " " not in s and len(s) < 300]
    for path in sorted(DATA.glob("*.smi")) + sorted(DATA.glob("*.txt")):
        out += [s for s in first_tokens(path) if MARK.search(s)]
    return out


def enumerated_isomers():
    out = []
    options = StereoEnumerationOptions(onlyUnassigned=True, unique=True, maxIsomers=1, rand=0xF00D)
    for name in ENUMERATED_FROM:
        for smiles in first_tokens(DATA / name):
            if MARK.search(smiles):
                continue
            mol = Chem.MolFromSmiles(smiles)
            if mol is None or not list(Chem.FindPotentialStereo(mol)):
                continue
            for isomer in EnumerateStereoisomers(mol, options=options):
                out.append(Chem.MolToSmiles(isomer))
    return out


def labels(mol):
    """CIP labels of centres and E/Z labels of double bonds, as assigned on mol."""
    atoms = {a.GetIdx(): a.GetProp("_CIPCode") for a in mol.GetAtoms() if a.HasProp("_CIPCode")}
    bonds = {(b.GetBeginAtomIdx(), b.GetEndAtomIdx()): str(b.GetStereo())[-1]
             for b in mol.GetBonds() if b.GetStereo() in (Chem.BondStereo.STEREOE, Chem.BondStereo.STEREOZ)}
    return atoms, bonds


def reference(smiles):
    """(hydrogen-added mol, labels) or None when the molecule is not usable."""
    mol = Chem.MolFromSmiles(smiles)
    if mol is None or len(Chem.GetMolFrags(mol)) != 1:
        return None
    Chem.AssignStereochemistry(mol, cleanIt=True, force=True)
    want = labels(mol)
    if not want[0] and not want[1]:
        return None
    return Chem.AddHs(mol), want


def lost(molh, want, positions):
    m = Chem.Mol(molh)
    m.RemoveAllConformers()
    conf = Chem.Conformer(m.GetNumAtoms())
    for k, p in enumerate(positions):
        conf.SetAtomPosition(k, p)
    m.AddConformer(conf, assignId=True)
    Chem.AssignStereochemistryFrom3D(m)
    got_atoms, got_bonds = labels(m)
    out = [f"atom {i} {label}->{got_atoms.get(i)}" for i, label in want[0].items() if got_atoms.get(i) != label]
    out += [f"bond {i}-{j} {label}->{got_bonds.get((i, j))}" for (i, j), label in want[1].items()
            if got_bonds.get((i, j)) != label]
    return out


def rdkit_positions(molh, seed):
    m = Chem.Mol(molh)
    params = AllChem.ETKDGv3()
    params.randomSeed = seed
    if AllChem.EmbedMolecule(m, params) != 0:
        return None
    return [tuple(p) for p in m.GetConformer().GetPositions()]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seeds", type=int, default=3)
    parser.add_argument("--list", action="store_true", help="print the set and stop")
    parser.add_argument("--set", help="a file of SMILES to use instead of the test data's")
    args = parser.parse_args()
    seeds = range(1, args.seeds + 1)

    if args.set:
        candidates = list(dict.fromkeys(first_tokens(pathlib.Path(args.set))))
    else:
        candidates = list(dict.fromkeys(marked_in_test_data() + enumerated_isomers()))
    molecules = []
    for smiles in candidates:
        ref = reference(smiles)
        if ref is None:
            continue
        r = tessanor.embed(smiles, 1)
        if not r.is_ok() or r.elements != [a.GetAtomicNum() for a in ref[0].GetAtoms()]:
            continue
        if rdkit_positions(ref[0], 1) is None:
            continue
        molecules.append((smiles, *ref))
    if args.list:
        print("\n".join(s for s, *_ in molecules))
        return
    n_labels = sum(len(w[0]) + len(w[1]) for _, _, w in molecules)
    n_bonds = sum(len(w[1]) for _, _, w in molecules)
    with_bonds = sum(bool(w[1]) for _, _, w in molecules)
    print(f"{len(molecules)} marked molecules ({n_labels} labels; {with_bonds} molecules with "
          f"{n_bonds} E/Z labels) × {len(seeds)} seeds")
    counts = {"tessanor": 0, "rdkit": 0}
    failures = {"tessanor": 0, "rdkit": 0}
    # check name in the attempt log -> [conformers with such an attempt, attempts]
    retried = {"double bond stereo": [0, 0], "chiral": [0, 0], "tetrahedral": [0, 0]}
    for smiles, molh, want in molecules:
        for seed in seeds:
            r, rejected, _ = logged_embed(smiles, seed)
            for check, tally in retried.items():
                tally[0] += check in rejected
                tally[1] += rejected.get(check, 0)
            ours = r.get_positions() if r.is_ok() else None
            for name, positions in (("tessanor", ours), ("rdkit", rdkit_positions(molh, seed))):
                if positions is None:
                    failures[name] += 1
                    continue
                if bad := lost(molh, want, positions):
                    counts[name] += 1
                    print(f"  {name} seed {seed} {smiles}: {', '.join(bad)}")
    total = len(molecules) * len(seeds)
    for name in counts:
        print(f"{name}: {counts[name]} of {total} conformers lose a label, {failures[name]} embeddings failed")
    for check, what in (("double bond stereo", "a marked double bond on the wrong side"),
                        ("chiral", "a marked centre inverted"),
                        ("tetrahedral", "a ring-fusion centre out of its tetrahedral shape")):
        conformers, attempts = retried[check]
        print(f"tessanor conformers with an attempt rejected for {what} ({check} check): {conformers} "
              f"({attempts} attempts)")
    sys.stdout.flush()


if __name__ == "__main__":
    main()
