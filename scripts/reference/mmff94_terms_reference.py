"""RDKit's MMFF94 and MMFF94s, term by term, for the force-field tests
(tests/data/mmff94_terms_rdkit.json).

Molecules: tests/data/drug_like_smiles.txt, tests/data/druglike_200.smi, the
first 300 of RDKit's bundled NCI set (Data/NCI/first_5K.smi, largest fragment
written back as SMILES) and charged forms of drug-like molecules (carboxylic
acids deprotonated, aliphatic amines protonated). SMILES writing a hydrogen
as an atom of its own are left out (RDKit's reader drops such atoms, which
changes the atom order).

For each molecule: RDKit's AddHs atom order, ETKDGv3 (seed 42) coordinates
rounded to 1e-6 Å (every number below is RDKit's at the rounded geometry),
RDKit's MMFF94 atom types, partial charges, MMFF aromaticity and the bonds
MMFF reads as double, triple or aromatic, and per
variant the energy of each of the seven terms alone (the others switched off
through MMFFMolProperties), the total and, for every fourth molecule, the
gradient (unless RDKit's own gradient disagrees with the central difference
of its energy, which happens next to a singular geometry). Molecules RDKit
cannot type are listed as refused. Every tenth molecule also carries the
electrostatic term with D = 4 and the distance-dependent dielectric.

Run from the repository root:
    .reference-env/bin/python scripts/reference/mmff94_terms_reference.py > tests/data/mmff94_terms_rdkit.json
"""
import json
import os
import sys

from rdkit import Chem, RDConfig, RDLogger, rdBase
from rdkit.Chem import AllChem
from rdkit.Chem import rdForceFieldHelpers as ffh

RDLogger.DisableLog("rdApp.*")
TERMS = ["bond", "angle", "stretch_bend", "out_of_plane", "torsion", "vdw", "electrostatic"]
SETTERS = ["SetMMFFBondTerm", "SetMMFFAngleTerm", "SetMMFFStretchBendTerm", "SetMMFFOopTerm",
           "SetMMFFTorsionTerm", "SetMMFFVdWTerm", "SetMMFFEleTerm"]
ACID = Chem.MolFromSmarts("[CX3](=O)[OX2H1]")
AMINE = Chem.MolFromSmarts("[NX3;H2,H1,H0;!$(N-[a,#6]=,#[!#1]);!$(N-a);!$(N-[S,P]);!$(N-[N,O]);!$(N-C=[C,N,O,S])]")


def read_lines(path):
    with open(path) as f:
        return [line.split()[0] for line in f if line.strip() and not line.startswith("#")]


def charged_form(smiles):
    mol = Chem.MolFromSmiles(smiles)
    if mol is None:
        return None
    changed = False
    for (c, o1, o2) in mol.GetSubstructMatches(ACID):
        a = mol.GetAtomWithIdx(o2)
        a.SetFormalCharge(-1)
        a.SetNoImplicit(True)
        a.SetNumExplicitHs(0)
        changed = True
    for (n,) in mol.GetSubstructMatches(AMINE):
        a = mol.GetAtomWithIdx(n)
        a.SetFormalCharge(1)
        a.SetNumExplicitHs(a.GetTotalNumHs() + 1)
        a.SetNoImplicit(True)
        changed = True
        break
    if not changed:
        return None
    try:
        Chem.SanitizeMol(mol)
    except Exception:
        return None
    return Chem.MolToSmiles(mol)


def molecule_set(root):
    data = os.path.join(root, "tests", "data")
    out = [("drug_like", s) for s in read_lines(os.path.join(data, "drug_like_smiles.txt"))]
    out += [("druglike_200", s) for s in read_lines(os.path.join(data, "druglike_200.smi"))]
    nci = []
    with open(os.path.join(RDConfig.RDDataDir, "NCI", "first_5K.smi")) as f:
        for line in f:
            mol = Chem.MolFromSmiles(line.split()[0])
            if mol is None:
                continue
            frags = Chem.GetMolFrags(mol, asMols=True)
            big = max(frags, key=lambda m: m.GetNumAtoms())
            if big.GetNumAtoms() < 3:
                continue
            nci.append(("rdkit_nci", Chem.MolToSmiles(big)))
            if len(nci) == 300:
                break
    out += nci
    charged = []
    for _, s in out[:1040]:
        c = charged_form(s)
        if c is not None:
            charged.append(("charged", c))
        if len(charged) == 200:
            break
    return out + charged


def mmff_bonds(mol):
    """The bonds MMFF does not read as single, as [i, j, "D" | "T" | "A"]: RDKit's
    MMFF setup leaves a Kekulé structure with MMFF's aromatic rings aromatic."""
    code = {Chem.BondType.DOUBLE: "D", Chem.BondType.TRIPLE: "T", Chem.BondType.AROMATIC: "A"}
    return [[b.GetBeginAtomIdx(), b.GetEndAtomIdx(), code[b.GetBondType()]] for b in mol.GetBonds()
            if b.GetBondType() in code]


def terms_of(mol, variant, grad):
    props = ffh.MMFFGetMoleculeProperties(mol, mmffVariant=variant)
    row = {}
    for k, name in enumerate(TERMS):
        for m, setter in enumerate(SETTERS):
            getattr(props, setter)(m == k)
        ff = ffh.MMFFGetMoleculeForceField(mol, props)
        row[name] = ff.CalcEnergy()
    for setter in SETTERS:
        getattr(props, setter)(True)
    ff = ffh.MMFFGetMoleculeForceField(mol, props)
    row["total"] = ff.CalcEnergy()
    if grad:
        g = list(ff.CalcGrad())
        if self_consistent(ff, g):
            row["gradient"] = [round(v, 6) for v in g]
        else:
            row["gradient_not_stored"] = "RDKit's gradient differs from its energy's central difference"
    return row


def self_consistent(ff, g, step=1e-5):
    """A geometry close to a singular one (a bend at 180 degrees beside an
    out-of-plane or torsion term) gives RDKit's formulas a gradient its
    energy does not have; such a gradient is no reference."""
    x = list(ff.Positions())
    for i in range(len(x)):
        save = x[i]
        x[i] = save + step
        plus = ff.CalcEnergy(x)
        x[i] = save - step
        minus = ff.CalcEnergy(x)
        x[i] = save
        if abs((plus - minus) / (2 * step) - g[i]) > 1e-3 * max(1.0, abs(g[i])):
            return False
    return True


def entry(source, smiles, index):
    mol = Chem.MolFromSmiles(smiles)
    if mol is None or any(a.GetAtomicNum() == 1 for a in mol.GetAtoms()):
        return None
    mol = Chem.AddHs(mol)
    params = AllChem.ETKDGv3()
    params.randomSeed = 42
    if AllChem.EmbedMolecule(mol, params) != 0:
        return None
    conf = mol.GetConformer()
    for a in range(mol.GetNumAtoms()):
        p = conf.GetAtomPosition(a)
        conf.SetAtomPosition(a, (round(p.x, 6), round(p.y, 6), round(p.z, 6)))
    row = {"source": source, "smiles": smiles, "elements": [a.GetAtomicNum() for a in mol.GetAtoms()]}
    if not ffh.MMFFHasAllMoleculeParams(mol):
        row["refused"] = True
        return row
    props = ffh.MMFFGetMoleculeProperties(mol)
    row["types"] = [props.GetMMFFAtomType(a) for a in range(mol.GetNumAtoms())]
    row["charges"] = [round(props.GetMMFFPartialCharge(a), 10) for a in range(mol.GetNumAtoms())]
    row["aromatic"] = [int(a.GetIsAromatic()) for a in mol.GetAtoms()]
    row["mmff_bonds"] = mmff_bonds(mol)
    row["coords"] = [round(v, 6) for a in range(mol.GetNumAtoms()) for v in conf.GetAtomPosition(a)]
    grad = index % 4 == 0
    row["mmff94"] = terms_of(mol, "MMFF94", grad)
    row["mmff94s"] = terms_of(mol, "MMFF94s", grad)
    if index % 10 == 0:
        row["electrostatic_distance_d4"] = distance_dielectric_electrostatics(mol)
    return row


def distance_dielectric_electrostatics(mol):
    """MMFF94's electrostatic term alone with D = 4 and the distance-dependent dielectric."""
    props = ffh.MMFFGetMoleculeProperties(mol)
    for m, setter in enumerate(SETTERS):
        getattr(props, setter)(m == len(SETTERS) - 1)
    props.SetMMFFDielectricModel(2)
    props.SetMMFFDielectricConstant(4.0)
    return ffh.MMFFGetMoleculeForceField(mol, props).CalcEnergy()


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    rows, seen = [], set()
    for source, smiles in molecule_set(root):
        if smiles in seen:
            continue
        seen.add(smiles)
        r = entry(source, smiles, len(rows))
        if r is not None:
            rows.append(r)
    head = json.dumps(f"RDKit {rdBase.rdkitVersion}, MMFFGetMoleculeProperties/MMFFGetMoleculeForceField "
                      "at ETKDGv3 (seed 42) coordinates")
    body = ",\n  ".join(json.dumps(r, separators=(",", ":")) for r in rows)
    sys.stdout.write(f'{{"source": {head},\n "terms": {json.dumps(TERMS)},\n "molecules": [\n  {body}\n ]}}\n')


if __name__ == "__main__":
    main()
