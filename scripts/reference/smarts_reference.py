"""Reference SMARTS match sets from RDKit for tests/data/smarts_rdkit_matches.json.

Each molecule is recorded with its graph as RDKit builds it with explicit
hydrogens (elements in atom order and the bond list), so the test can first
confirm that our graph numbers the atoms the same way; each case then gives
the match set of one pattern on one molecule (every embedding,
uniquify=False) as a list of tuples.

Two spellings of every molecule with an aromatic ring: as listed (aromatic
rings in lower case) and RDKit's Kekulé form (Chem.Kekulize with the aromatic
flags cleared, Chem.MolToSmiles(kekuleSmiles=True)); RDKit reads each text
itself, so the Kekulé cases hold the sets of its own aromaticity perception.
The patterns of bench/smarts.py (tests/data/smarts_bench_patterns.txt) are
matched, all of them, against the Kekulé spellings of the benchmark molecules
(tests/data/smarts_bench_molecules.smi) on which perception changes RDKit's
set for some pattern: for each pattern, the first three in file order whose
set differs between RDKit's reading with and without its aromaticity step.

The patterns avoid primitives whose meaning differs between the dialects
(`D`, `[H]`, SSSR-based `R<n>`, hybridization). The ring cases use small,
unambiguous rings, where RDKit's ring perception and ours agree.

Run: .reference-env/bin/python scripts/reference/smarts_reference.py > tests/data/smarts_rdkit_matches.json
(7 min on an 8-core machine at load average 40-100, beside three other scripts)
"""
import json
import pathlib
import sys

import rdkit
from rdkit import Chem

DATA = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data"
BENCH_PER_PATTERN = 3

MOLECULES = {
    "ethanol": "CCO",
    "acetic_acid": "CC(=O)O",
    "acetate": "CC(=O)[O-]",
    "aspirin": "CC(=O)Oc1ccccc1C(=O)O",
    "ibuprofen": "CC(C)Cc1ccc(cc1)C(C)C(=O)O",
    "paracetamol": "CC(=O)Nc1ccc(O)cc1",
    "caffeine": "Cn1cnc2c1c(=O)n(C)c(=O)n2C",
    "pyridine": "c1ccncc1",
    "pyrrole": "c1cc[nH]c1",
    "phenol": "Oc1ccccc1",
    "naphthalene": "c1ccc2ccccc2c1",
    "nitrobenzene": "O=[N+]([O-])c1ccccc1",
    "tetramethylammonium": "C[N+](C)(C)C",
    "glycine": "NCC(=O)O",
    "acetonitrile": "CC#N",
    "chloroform": "ClC(Cl)Cl",
    "dibromoethane": "BrCCBr",
    "cyclohexane": "C1CCCCC1",
    "glucose": "OCC1OC(O)C(O)C(O)C1O",
    "methanesulfonamide": "CS(=O)(=O)N",
    "acrolein": "C=CC=O",
    "triethylamine": "CCN(CC)CC",
    "boc_amine": "CC(C)(C)OC(=O)N",
    "thiophene": "c1ccsc1",
    "furfural": "O=Cc1ccco1",
}

# (pattern, molecule, needs ring context)
CASES = [
    ("C", "ethanol", False),
    ("[#6]", "aspirin", False),
    ("c", "aspirin", False),
    ("[c,n]", "pyridine", False),
    ("a", "pyrrole", False),
    ("A", "phenol", False),
    ("[#1]", "ethanol", False),
    ("[!#1]", "ethanol", False),
    ("[OX2H]", "glucose", False),
    ("[CX3](=O)[OX2H1]", "aspirin", False),
    ("[CX3](=O)[OX2H1]", "ibuprofen", False),
    ("[CX3](=O)[O-]", "acetate", False),
    ("[N+](=O)[O-]", "nitrobenzene", False),
    ("[NX4+]", "tetramethylammonium", False),
    ("[#7;+]", "nitrobenzene", False),
    ("[#8;-1]", "acetate", False),
    ("[#6]~[#7]", "paracetamol", False),
    ("N-C(=O)", "paracetamol", False),
    ("C=O", "acrolein", False),
    ("C-,=C", "acrolein", False),
    ("C!=O", "acetic_acid", False),
    ("[#6]-[#8]", "aspirin", False),
    ("c:c", "naphthalene", False),
    ("c1ccccc1", "naphthalene", False),
    ("C#N", "acetonitrile", False),
    ("[Cl,Br]C", "chloroform", False),
    ("[Cl,Br]C", "dibromoethane", False),
    ("[$(C=O)]O", "aspirin", False),
    ("[$([OH]c)]", "phenol", False),
    ("[$(N-c),$(N-C=O)]", "paracetamol", False),
    ("[!C;!#1]", "glycine", False),
    ("[C;X4]", "ibuprofen", False),
    ("*~*", "acetic_acid", False),
    ("[O;H1]-[C,c]", "paracetamol", False),
    ("[CX4]([#1])([#1])[#1]", "ethanol", False),
    ("S(=O)(=O)N", "methanesulfonamide", False),
    ("[$(C(=O)[OH]),$(C(=O)[O-])]", "acetate", False),
    ("[$(C(=O)[OH]),$(C(=O)[O-])]", "glycine", False),
    ("[#6;!$(C=O)]-[OX2]", "aspirin", False),
    ("[C,c]!:[C,c]", "aspirin", False),
    ("c(=O)n", "caffeine", False),
    ("[n;X3]", "caffeine", False),
    ("[s,o]", "thiophene", False),
    ("[CX3H1](=O)c", "furfural", False),
    ("[NX3](C)(C)C", "triethylamine", False),
    ("C(C)(C)(C)O", "boc_amine", False),
    ("[#6]~[#6]~[#6]", "ibuprofen", False),
    ("[N;!$(N-C=O)]", "boc_amine", False),
    ("[N;!$(N-C=O)]", "glycine", False),
    ("[R]", "cyclohexane", True),
    ("C@C", "cyclohexane", True),
    ("C!@C", "ibuprofen", True),
    ("[x2]", "cyclohexane", True),
    ("[r6]", "naphthalene", True),
    ("[r5]", "pyrrole", True),
    ("[!R]", "ethanol", True),
    ("[#6;R]-[#8]", "glucose", True),
]


def graph(mol):
    elements = [a.GetAtomicNum() for a in mol.GetAtoms()]
    bonds = sorted(sorted((b.GetBeginAtomIdx(), b.GetEndAtomIdx())) for b in mol.GetBonds())
    return {"elements": elements, "bonds": bonds}


def kekule(smiles):
    mol = Chem.MolFromSmiles(smiles)
    Chem.Kekulize(mol, clearAromaticFlags=True)
    return Chem.MolToSmiles(mol, kekuleSmiles=True)


def spellings(smiles):
    has_aromatic = any(a.GetIsAromatic() for a in Chem.MolFromSmiles(smiles).GetAtoms())
    return [smiles, kekule(smiles)] if has_aromatic else [smiles]


def match_set(mol, patt):
    return sorted(list(m) for m in mol.GetSubstructMatches(patt, uniquify=False, maxMatches=1000000))


def without_aromaticity(smiles):
    mol = Chem.MolFromSmiles(smiles, sanitize=False)
    Chem.SanitizeMol(mol, Chem.SanitizeFlags.SANITIZE_ALL ^ Chem.SanitizeFlags.SANITIZE_SETAROMATICITY)
    return Chem.AddHs(mol)


def bench_cases():
    """(pattern, Kekulé SMILES) pairs of the benchmark set, every pattern on
    every molecule chosen for some pattern."""
    patterns = [p for p in (DATA / "smarts_bench_patterns.txt").read_text().split("\n") if p]
    molecules = [kekule(s) for s in (DATA / "smarts_bench_molecules.smi").read_text().split("\n") if s]
    chosen = []
    for smarts in patterns:
        patt, found = Chem.MolFromSmarts(smarts), 0
        for smiles in molecules:
            if found == BENCH_PER_PATTERN:
                break
            perceived = match_set(Chem.AddHs(Chem.MolFromSmiles(smiles)), patt)
            if perceived != match_set(without_aromaticity(smiles), patt):
                found += 1
                if smiles not in chosen:
                    chosen.append(smiles)
    return [(smarts, smiles) for smiles in chosen for smarts in patterns]


def main():
    out = {"generator": f"RDKit {rdkit.__version__}, GetSubstructMatches(uniquify=False)", "molecules": {},
           "cases": []}
    rows = [(smarts, smiles, ring) for smarts, name, ring in CASES for smiles in spellings(MOLECULES[name])]
    rows += [(smarts, smiles, False) for smarts, smiles in bench_cases()]
    for smarts, smiles, ring in rows:
        mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
        out["molecules"].setdefault(smiles, graph(mol))
        out["cases"].append({
            "smarts": smarts,
            "smiles": smiles,
            "ring_context": ring,
            "matches": match_set(mol, Chem.MolFromSmarts(smarts)),
        })
    json.dump(out, sys.stdout, indent=None, separators=(",", ":"))
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
