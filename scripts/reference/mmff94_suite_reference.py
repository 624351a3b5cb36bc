"""RDKit's MMFF94 and MMFF94s on the MMFF94 validation suite (tests/data/mmff94_suite_rdkit.json).

The suite's 761 molecules at their own geometries, read from the SD file
RDKit's tests carry (Code/ForceField/MMFF/test_data/MMFF94_dative.sdf; the
file is not committed here, pass its path). Each molecule is written as
SMILES (RDKit's, hydrogens implicit), read back with hydrogens added (the
library's parser numbers atoms as RDKit's AddHs does), and the suite's
coordinates are carried over by the substructure match between the two, so
both programs see the suite's geometry. Then, as for
scripts/reference/mmff94_terms_reference.py: RDKit's types, charges, MMFF
aromaticity and MMFF's reading of the bonds, each term's energy alone and the total for MMFF94 and MMFF94s.
Molecules RDKit cannot type, or whose SMILES does not read back, are left
out; molecules with a hydrogen bonded to no heavy atom are left out too.

Run from the repository root:
    .reference-env/bin/python scripts/reference/mmff94_suite_reference.py PATH/TO/MMFF94_dative.sdf > tests/data/mmff94_suite_rdkit.json
"""
import json
import sys

from rdkit import Chem, RDLogger, rdBase
from rdkit.Chem import rdForceFieldHelpers as ffh

RDLogger.DisableLog("rdApp.*")
TERMS = ["bond", "angle", "stretch_bend", "out_of_plane", "torsion", "vdw", "electrostatic"]
SETTERS = ["SetMMFFBondTerm", "SetMMFFAngleTerm", "SetMMFFStretchBendTerm", "SetMMFFOopTerm",
           "SetMMFFTorsionTerm", "SetMMFFVdWTerm", "SetMMFFEleTerm"]


def mmff_bonds(mol):
    """The bonds MMFF does not read as single, as [i, j, "D" | "T" | "A"]: RDKit's
    MMFF setup leaves a Kekulé structure with MMFF's aromatic rings aromatic."""
    code = {Chem.BondType.DOUBLE: "D", Chem.BondType.TRIPLE: "T", Chem.BondType.AROMATIC: "A"}
    return [[b.GetBeginAtomIdx(), b.GetEndAtomIdx(), code[b.GetBondType()]] for b in mol.GetBonds()
            if b.GetBondType() in code]


def terms_of(mol, variant):
    props = ffh.MMFFGetMoleculeProperties(mol, mmffVariant=variant)
    row = {}
    for k, name in enumerate(TERMS):
        for m, setter in enumerate(SETTERS):
            getattr(props, setter)(m == k)
        row[name] = ffh.MMFFGetMoleculeForceField(mol, props).CalcEnergy()
    for setter in SETTERS:
        getattr(props, setter)(True)
    row["total"] = ffh.MMFFGetMoleculeForceField(mol, props).CalcEnergy()
    return row


def entry(suite_mol):
    name = suite_mol.GetProp("_Name")
    try:
        smiles = Chem.MolToSmiles(Chem.RemoveHs(suite_mol))
    except Exception:
        return None
    mol = Chem.MolFromSmiles(smiles)
    if mol is None or "." in smiles:
        return None
    mol = Chem.AddHs(mol)
    if mol.GetNumAtoms() != suite_mol.GetNumAtoms():
        return None
    match = suite_mol.GetSubstructMatch(mol)
    if len(match) != mol.GetNumAtoms():
        return None
    conf = Chem.Conformer(mol.GetNumAtoms())
    suite_conf = suite_mol.GetConformer()
    for a, s in enumerate(match):
        conf.SetAtomPosition(a, suite_conf.GetAtomPosition(s))
    mol.AddConformer(conf, assignId=True)
    if not ffh.MMFFHasAllMoleculeParams(mol):
        return None
    props = ffh.MMFFGetMoleculeProperties(mol)
    n = mol.GetNumAtoms()
    return {"name": name, "smiles": smiles, "elements": [a.GetAtomicNum() for a in mol.GetAtoms()],
            "types": [props.GetMMFFAtomType(a) for a in range(n)],
            "charges": [round(props.GetMMFFPartialCharge(a), 10) for a in range(n)],
            "aromatic": [int(a.GetIsAromatic()) for a in mol.GetAtoms()], "mmff_bonds": mmff_bonds(mol),
            "coords": [round(v, 6) for a in range(n) for v in mol.GetConformer().GetAtomPosition(a)],
            "mmff94": terms_of(mol, "MMFF94"), "mmff94s": terms_of(mol, "MMFF94s")}


def main():
    rows = []
    for suite_mol in Chem.SDMolSupplier(sys.argv[1], removeHs=False):
        if suite_mol is None:
            continue
        r = entry(suite_mol)
        if r is not None:
            rows.append(r)
    head = json.dumps(f"RDKit {rdBase.rdkitVersion} on the MMFF94 validation suite (MMFF94_dative.sdf) at its geometries")
    body = ",\n  ".join(json.dumps(r, separators=(",", ":")) for r in rows)
    sys.stdout.write(f'{{"source": {head},\n "terms": {json.dumps(TERMS)},\n "molecules": [\n  {body}\n ]}}\n')


if __name__ == "__main__":
    main()
