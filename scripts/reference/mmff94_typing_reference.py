"""RDKit's MMFF94 atom types and partial charges for tests/data/mmff94_typing_rdkit.json.

For every one-fragment SMILES of the sets below: RDKit's MMFFGetMoleculeProperties
on the molecule with its hydrogens added (AddHs), the numeric type of every atom
(GetMMFFAtomType) and its partial charge (GetMMFFPartialCharge), in RDKit's atom
order, which is this library's for a one-fragment SMILES (README, "Atom order").
Molecules RDKit cannot type (MMFFGetMoleculeProperties gives None) are listed apart.

The sets: the SMILES files under tests/data, RDKit's bundled NCI set
(RDConfig.RDDataDir/NCI/first_5K.smi, the first molecules that both readers
take), the charged forms of the drug-like sets (carboxylic acids, sulfonic and
phosphoric acids deprotonated; aliphatic amines, amidines, guanidines and
imidazoles protonated), and a hand list of groups with their own MMFF rules.
A SMILES this library's reader refuses, or reads into other elements, charges or
a bond count than RDKit's, is left out (the test compares atom by atom).

Charges are written with 10 decimals: far below the 1e-4 e the test allows.
Run: PYTHONPATH=build/python .reference-env/bin/python scripts/reference/mmff94_typing_reference.py \
         > tests/data/mmff94_typing_rdkit.json
A wider check (not committed): --nci 5000 takes every NCI molecule, and
--extra FILE... adds SMILES files, such as the MMFF94 validation suite's
MMFF94_dative.smi and MMFF94_hypervalent.smi from RDKit's source tree
(Code/ForceField/MMFF/test_data).
"""
import argparse
import csv
import json
import os
import sys

from rdkit import Chem, RDConfig, RDLogger, rdBase
from rdkit.Chem import AllChem

import tessanor

RDLogger.DisableLog("rdApp.*")
HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "tests", "data")

# Groups whose types or charges come from their own MMFF rules.
HAND = [
    "CC(=O)[O-]", "OC(=O)c1ccccc1", "[O-]C(=O)c1ccccc1", "C[NH3+]", "C[NH2+]C", "C[NH+](C)C", "C[N+](C)(C)C",
    "NC(=[NH2+])c1ccccc1", "CC(N)=[NH2+]", "NC(N)=[NH2+]", "CNC(=[NH2+])N", "c1c[nH+]c[nH]1", "Cn1cc[n+](C)c1",
    "c1cc[nH+]cc1", "C[n+]1ccccc1", "[O-][n+]1ccccc1", "C[N+](C)(C)[O-]", "CS(=O)(=O)[O-]", "CS(=O)(=O)O",
    "COP(=O)([O-])[O-]", "COP(=O)(O)O", "OP(=O)(O)O", "CP(=O)(C)C", "C[N+](=O)[O-]", "O=[N+]([O-])c1ccccc1",
    "CO[N+](=O)[O-]", "CN=[N+]=[N-]", "[N-]=[N+]=NC", "C=[N+]=[N-]", "C[N+]#N", "c1ccccc1[N+]#N", "[C-]#[N+]C",
    "CC#N", "NC#N", "CN(C)C#N", "CS(=O)(=O)N", "CS(=O)(=O)[N-]C(C)=O", "CS(=O)(=O)Nc1ccccc1", "CS(C)=O",
    "CS(C)(=O)=O", "CSSC", "CS", "C[S-]", "CC(=S)[S-]", "CC(=S)N", "CC(=S)C", "C=S=O", "CS(=O)O", "CS(=O)[O-]",
    "O=S(=O)([O-])OC", "COS(=O)(=O)OC", "C[O-]", "c1ccccc1[O-]", "CC(=O)C=C[O-]", "O", "[OH3+]", "C[OH+]C",
    "CC=[OH+]", "CC(C)=[N+](C)C", "C=[NH2+]", "CN=NC", "CN=Nc1ccccc1", "CC=NO", "CC=NC", "CC(=O)NC", "CC(=O)N",
    "NC(=O)N", "COC(=O)N", "COC(=O)OC", "CC(=O)OC", "CC(=O)SC", "CC(=O)C", "CC=O", "C=C", "C=CC=C", "C#C",
    "C=C=C", "C1CC1", "C1CCC1", "C1=CCC1", "C1CO1", "C1CN1", "c1ccoc1", "c1ccsc1", "c1cc[nH]c1", "c1ncc[nH]1",
    "c1cn[nH]c1", "c1nnc[nH]1", "c1nn[nH]n1", "c1nnn[n-]1", "c1cc[n-]c1", "c1cocn1", "c1cscn1", "c1conc1",
    "c1ccc2[nH]ccc2c1", "c1ccc2occc2c1", "c1ccc2sccc2c1", "c1ccc2[nH]cnc2c1", "c1ncc2nc[nH]c2n1", "c1ccncc1",
    "c1cnccn1", "c1cncnc1", "c1ccc2ncccc2c1", "O=c1cccc[nH]1", "O=c1cc[nH]c(=O)[nH]1", "Nc1ccccc1",
    "CN(C)c1ccccc1", "Oc1ccccc1", "C=CN", "C=CO", "NN", "CNN=C", "CN(C)N=O", "CN=O", "CON", "OO", "CF", "CCl",
    "CBr", "CI", "FC(F)(F)C", "C[Si](C)(C)C", "CP(C)C", "C[P+](C)(C)C", "CSC(=O)C", "S=C(N)N", "O=C=O",
    "[O-][Cl+3]([O-])([O-])[O-]", "C1=CC=CC1", "C1=CCC=C1", "c1ccc2c(c1)ccc1ccccc12", "c1ccc2cc3ccccc3cc2c1",
    "c1ccc2c(c1)[nH]c1ccccc12", "Cc1ccc(S(=O)(=O)[N-]c2ccccn2)cc1", "CC(=O)Nc1nnc(S(N)(=O)=O)s1",
    "Cn1cnc2c1c(=O)n(C)c(=O)n2C", "c1ccc(-c2nnn[n-]2)cc1", "c1cc[o+]cc1", "C[S+](C)C", "CC(=O)[NH-]",
    "c1ccc2c(c1)Cc1ccccc1-2", "c1ccc2ccccc2c1", "C1=CC=CC=CC=C1", "[nH]1cccc1-c1ccccn1", "Cc1cc(=O)oc2ccccc12",
    "O=C1C=CC(=O)C=C1", "Nc1ncnc2[nH]cnc12", "Cc1c[nH]c(=O)[nH]c1=O", "NC(=[NH2+])NCCCC(N)C(=O)O",
    "NC(Cc1c[nH+]c[nH]1)C(=O)[O-]", "[NH3+]CC(=O)[O-]", "C[n+]1ccn(C)c1", "CC[n+]1cccc(C(N)=O)c1",
    # Ions, small and odd groups.
    "[NH4+]", "[OH-]", "[Na+]", "[Cl-]", "[Li+]", "[K+]", "[Mg+2]", "[Ca+2]", "[Zn+2]", "[Fe+2]", "[Fe+3]", "[Cu+]",
    "[Cu+2]", "[F-]", "[Br-]", "[I-]", "[H][H]", "[He]", "O=O", "N#N", "[C-]#[O+]", "[N-]=[N+]=[N-]",
    "O=[N+]([O-])[O-]", "[O-][N+](=O)O", "OS(=O)(=O)O", "OS(=O)(=O)[O-]", "[O-]S(=O)(=O)[O-]", "[O-]P(=O)([O-])[O-]",
    "OP(=O)([O-])[O-]", "[O-]C(=O)[O-]", "OC(=O)[O-]", "[O-]C([O-])=S", "S=C([S-])[S-]", "[SH-]", "S", "[S-2]",
    "CS(=S)[O-]", "CS(=O)(=O)[N-]S(C)(=O)=O", "O=S(=O)([N-]c1ccccc1)c1ccccc1", "CN=S(=O)(C)C", "CS(=N)(=O)C",
    "C=S(C)C", "O=S=O", "O=S(=O)=O", "C1=CC=CC=C1", "c1ccc2c(c1)oc1ccccc12", "c1cc2ccc3cccc4ccc(c1)c2c34",
    "n1ccccc1", "c1ncncn1", "c1cnnnn1", "[nH]1nnnc1", "n1nn[nH]c1", "c1cc[n+]([O-])cc1", "c1c[n+]([O-])c[nH]1",
    "c1c[nH]c[nH+]1", "Cc1[nH]c(C)[nH+]c1", "NC(=[NH2+])N", "N=C(N)N", "CC(=[NH2+])N", "N=C(N)c1ccccc1",
    "[cH-]1cccc1", "c1ccc[cH+]cc1", "C1=CC=C[CH+]C=C1", "c1cc[s+]cc1", "c1cnsn1", "c1conn1", "c1nnco1", "c1nncs1",
    "c1ccc2c(c1)cc[nH]2", "c1cn2ccccc2n1", "c1ccn2ccnc2c1", "c1cc2cccn2c1", "C1=COC=C1", "O=c1ccocc1",
    "O=c1cc[nH]cc1", "Oc1ccccn1", "O=c1[nH]cccc1", "S=c1cccc[nH]1", "Nc1ccccn1", "N=c1cccc[nH]1", "C[N+](C)=CC",
    "C=[N+](C)C", "CC=[N+]=[N-]", "[C-]#[N+]c1ccccc1", "N#Cc1ccccc1", "N#CN", "N#C[N-]C#N", "C#CC", "C=C=O",
    "C=C=C=C", "O=C=NC", "S=C=NC", "N=C=NC", "CN=C=NC", "C[Si](C)(C)O", "C[Si](C)(C)C=C", "CP(=O)(O)O", "CP(C)(C)=O",
    "CP(C)(C)=S", "CP(=O)(C)[O-]", "COP(=O)(OC)OC", "P", "[PH4+]", "c1ccccc1P(c1ccccc1)c1ccccc1", "OCl(=O)(=O)=O",
    "[O-]Cl(=O)(=O)=O", "O[N+](=O)[O-]", "ON=O", "CON=O", "CN([O-])C", "C[N+](C)([O-])C", "CC=[N+](C)[O-]",
    "C[N+]#[C-]", "C[OH2+]", "C[O+](C)C", "C1CC1=C", "C1=CC1", "C1CC=C1", "C12CC1C2", "C1CC2CC12", "FC(F)(F)F",
    "ClC(Cl)Cl", "BrC(Br)Br", "IC", "CC(=O)Cl", "CC(=O)OO", "CSSSC", "CS(=O)SC", "CSS(=O)(=O)C", "N1C=CC=C1",
    "C1=CNC=C1", "C1=CC=NC1",
]

# Molecules RDKit refuses, and this library must refuse too.
REFUSED = [
    "[Fe]", "C[Fe]C", "CB(C)C", "OB(O)c1ccccc1", "C[Se]C", "[Se]=C=[Se]", "C[Sn](C)(C)C", "C[Hg]C",
    "C[As](C)C", "CC(=O)O[Pt]", "C[Ge](C)(C)C", "[Zn](C)C", "C[Mg]Br", "[Li]C", "CC[Al](CC)CC", "FB(F)F",
    "C[Te]C", "ClP(Cl)(Cl)(Cl)Cl",
]


def read_smiles_file(path):
    """The first field of each line: whitespace-separated, or of a CSV file's rows."""
    out = []
    if path.endswith(".csv"):
        with open(path, newline="") as f:
            return [row[0] for row in csv.reader(f) if row and not row[0].startswith("#")]
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            out.append(line.split()[0])
    return out


def charged_forms(smiles):
    """Ionised variants of a molecule, one group at a time: what a pH-7 pipeline would feed."""
    rxns = [
        "[CX3:1](=[O:2])[OX2H1:3]>>[C:1](=[O:2])[O-:3]",
        "[SX4:1](=[O:2])(=[O:4])[OX2H1:3]>>[S:1](=[O:2])(=[O:4])[O-:3]",
        "[NX3;H2,H1,H0;!$(N-[#6,#7,#16,#15]=,:[#6,#7,#8,#16]);!$(N-a);!$(N#*);!$(N=*);!$(N-N);!$(N-O):1]>>[N+:1]",
        "[NX3;H2:1]-[CX3:2]=[NX2;H1:3]>>[N:1]-[C:2]=[N+:3]",
        "[nX2;r5:1]1:[cH1]:[nH1]:*:*:1>>[nH+:1]1:[cH1]:[nH1]:*:*:1",
        "[nX2;r6:1]>>[nH+:1]",
    ]
    out = []
    mol = Chem.MolFromSmiles(smiles)
    if mol is None:
        return out
    for text in rxns:
        rxn = AllChem.ReactionFromSmarts(text)
        for prods in rxn.RunReactants((mol,))[:1]:
            p = prods[0]
            try:
                Chem.SanitizeMol(p)
                for a in p.GetAtoms():
                    a.SetNoImplicit(False)
                    a.SetNumExplicitHs(0)
                p = Chem.MolFromSmiles(Chem.MolToSmiles(p))
                if p is not None:
                    out.append(Chem.MolToSmiles(p))
            except Exception:
                pass
    return out


def our_graph(smiles):
    """Elements, formal charges and bond count as this library reads the SMILES, or None when it refuses."""
    try:
        r = tessanor.parse(smiles)
    except Exception:
        return None
    return r


def same_graph(mol, ours):
    if ours is None or ours["num_atoms"] != mol.GetNumAtoms():
        return False
    for a, b in zip(mol.GetAtoms(), ours["atoms"]):
        if a.GetAtomicNum() != b["element"] or a.GetFormalCharge() != b["formal_charge"]:
            return False
    return ours["num_bonds"] == mol.GetNumBonds()


def reference(smiles):
    mol = Chem.MolFromSmiles(smiles)
    if mol is None or len(Chem.GetMolFrags(mol)) != 1:
        return None
    mh = Chem.AddHs(mol)
    if not same_graph(mh, our_graph(smiles)):
        return None
    props = AllChem.MMFFGetMoleculeProperties(mh)
    if props is None:
        return {"smiles": smiles, "refused": True}
    n = mh.GetNumAtoms()
    return {
        "smiles": smiles,
        "types": [props.GetMMFFAtomType(i) for i in range(n)],
        "charges": [round(props.GetMMFFPartialCharge(i), 10) for i in range(n)],
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--nci", type=int, default=1400, help="NCI molecules to take")
    parser.add_argument("--extra", nargs="*", default=[], help="further SMILES files")
    args = parser.parse_args()
    sets = []
    for name in ("drug_like_smiles.txt", "drug_like_smiles_kekule.txt", "druglike_200.smi", "embed_stereo_set.smi",
                 "smarts_bench_molecules.smi"):
        sets += read_smiles_file(os.path.join(DATA, name))
    drug = list(sets)
    for s in drug:
        sets += charged_forms(s)
    sets += HAND
    for path in args.extra:
        sets += read_smiles_file(path)
    nci = read_smiles_file(os.path.join(RDConfig.RDDataDir, "NCI", "first_5K.smi"))
    seen = set()
    molecules, refused = [], []
    taken_nci = 0
    for s in sets + ["nci:" + s for s in nci]:
        from_nci = s.startswith("nci:")
        s = s[4:] if from_nci else s
        if from_nci and taken_nci >= args.nci:
            break
        if s in seen:
            continue
        seen.add(s)
        r = reference(s)
        if r is None:
            continue
        if r.get("refused"):
            refused.append(s)
        else:
            molecules.append(r)
            taken_nci += from_nci
    for s in REFUSED:
        mol = Chem.MolFromSmiles(s)
        assert mol is not None, s
        assert AllChem.MMFFGetMoleculeProperties(Chem.AddHs(mol)) is None, s
        if s not in refused:
            refused.append(s)
    out = {
        "source": f"RDKit {rdBase.rdkitVersion}, MMFFGetMoleculeProperties(AddHs(MolFromSmiles(smiles)))",
        "molecules": molecules,
        "refused": refused,
    }
    sys.stdout.write("{\n")
    sys.stdout.write(f' "source": {json.dumps(out["source"])},\n')
    sys.stdout.write(' "molecules": [\n')
    sys.stdout.write(",\n".join("  " + json.dumps(m, separators=(",", ":")) for m in molecules))
    sys.stdout.write("\n ],\n")
    sys.stdout.write(f' "refused": {json.dumps(refused)}\n}}\n')
    print(f"{len(molecules)} typed, {len(refused)} refused", file=sys.stderr)


if __name__ == "__main__":
    main()
