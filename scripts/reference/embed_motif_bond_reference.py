#!/usr/bin/env python3
"""MMFF-relaxed bond lengths, from RDKit, of molecules whose embedded bonds once
came out broken, for tests/python/test_embed.py; written to
tests/data/embed_motif_bonds_rdkit.json.

Groups:
- "primary amide": formamide, acetamide, urea and other C(=O)NH2 compounds,
  whose N–H bonds were stretched to 1.30 Å by a planarity term asking both
  hydrogens to stand cis to the carbonyl oxygen;
- "amide": secondary and tertiary amides, carbamates and esters beside them;
- "hydrogen end": molecules whose torsion preferences name a hydrogen atom at
  one end of the dihedral (a glycoside, a peracetylated sugar alcohol, an
  acetal), whose C–O bonds were squeezed to 1.25 Å when that end was read as
  "an atom with one hydrogen".
- "checked attempt": molecules on which single attempts came out with one
  grossly wrong bond or a straightened bond angle (a C–C of 1.04 Å, an N–H of
  1.35 Å, an aromatic C–C of 1.70 Å) that the mean error of the attempt's
  checks let through, and molecules handed back as the attempt closest to
  their bounds with a bond outside them;
- "strained ring": sound strained rings whose bounds no conformer could
  meet, so every attempt broke a bond: a 2-benzylidenequinuclidin-3-one (its
  bridgehead N was read as a planar enamine N) and 1,6-oxido[10]annulenes,
  bridged across the ring (their folded seven-rings were read as flat).

Per molecule: RDKit's ETKDG v3 conformer (Chem.AddHs keeps the written atoms
first and then each atom's hydrogens in turn, as tessanor numbers them;
randomSeed 1), relaxed with MMFF94 (MMFFOptimizeMolecule, maxIters 10000);
every bond as [i, j, relaxed length] in Å (4 decimals), and the elements.

Run: .reference-env/bin/python scripts/reference/embed_motif_bond_reference.py
"""
import json
import pathlib

from rdkit import Chem, RDLogger, rdBase
from rdkit.Chem import AllChem, rdMolTransforms

RDLogger.DisableLog("rdApp.*")
OUT = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "embed_motif_bonds_rdkit.json"

MOLECULES = [
    ("primary amide", "formamide", "NC=O"),
    ("primary amide", "acetamide", "CC(N)=O"),
    ("primary amide", "urea", "NC(N)=O"),
    ("primary amide", "propanamide", "CCC(N)=O"),
    ("primary amide", "isobutyramide", "CC(C)C(N)=O"),
    ("primary amide", "acrylamide", "C=CC(N)=O"),
    ("primary amide", "benzamide", "NC(=O)c1ccccc1"),
    ("primary amide", "nicotinamide", "NC(=O)c1cccnc1"),
    ("primary amide", "pyrazinamide", "NC(=O)c1cnccn1"),
    ("primary amide", "salicylamide", "NC(=O)c1ccccc1O"),
    ("primary amide", "phenylacetamide", "NC(=O)Cc1ccccc1"),
    ("primary amide", "glycinamide", "NCC(N)=O"),
    ("primary amide", "malonamide", "NC(=O)CC(N)=O"),
    ("primary amide", "oxamide", "NC(=O)C(N)=O"),
    ("primary amide", "biuret", "NC(=O)NC(N)=O"),
    ("primary amide", "ethyl carbamate", "CCOC(N)=O"),
    ("primary amide", "carbamazepine", "NC(=O)N1c2ccccc2C=Cc2ccccc21"),
    ("amide", "N-methylacetamide", "CC(=O)NC"),
    ("amide", "N,N-dimethylacetamide", "CC(=O)N(C)C"),
    ("amide", "acetanilide", "CC(=O)Nc1ccccc1"),
    ("amide", "N-acetylpiperidine", "CC(=O)N1CCCCC1"),
    ("amide", "methyl carbamate", "COC(=O)NC"),
    ("amide", "methyl acetate", "CC(=O)OC"),
    ("amide", "acetic acid", "CC(=O)O"),
    ("hydrogen end", "glycoside", "OCC1OC(OC2C(CO)OC(O)C(O)C2O)C(O)C(O)C1O"),
    ("hydrogen end", "peracetylated hexitol", "CC(=O)OCC(OC(C)=O)C(OC(C)=O)C(OC(C)=O)C(COC(C)=O)OC(C)=O"),
    ("hydrogen end", "isopropyl methyl ether", "CC(C)OC"),
    ("checked attempt", "naphthyl phenyl lactone", "O=C1O[C@@](c2ccccc2)(c2cccc3ccccc23)C[C@H]1c1ccccc1"),
    ("checked attempt", "furfurylamino pyrazolopyrimidine", "Cc1nc(NCc2ccco2)c2cn[nH]c2n1"),
    ("checked attempt", "methylamino pyrazolopyrimidine", "CNc1nc(C)nc2c1cnn2-c1ccc(C)cc1"),
    ("checked attempt", "hydroxymethoxybenzamide", "c1ccc(O)c(OC)c1C(=O)NCC"),
    ("checked attempt", "benzodioxole hydroxamate", "c1ccc2OCOc2c1C(=O)NOC"),
    ("checked attempt", "phenoxyacetic anilide", "O=C(O)COc1ccccc1C(=O)Nc1ccccc1"),
    ("checked attempt", "salicylaldehyde diimine", "CC(CCN=Cc1ccccc1O)N=Cc1ccccc1O"),
    # Kekulé-written benzophenone imines: every attempt failed the checks and
    # the closest one came back with a C–N or N–N bond 0.10–0.12 Å outside
    # its bounds.
    ("checked attempt", "Kekulé benzhydryl benzophenone imine",
     "C1=CC=C(C=C1)C(N=C(C2=CC=CC=C2)C3=CC=CC=C3)C4=CC=CC=C4"),
    ("checked attempt", "Kekulé N-phenyl benzophenone imine", "C1=CC=C(C=C1)N=C(C2=CC=CC=C2)C3=CC=CC=C3"),
    ("checked attempt", "Kekulé benzophenone hydrazone", "NN=C(C1=CC=CC=C1)C2=CC=CC=C2"),
    ("strained ring", "benzylidene quinuclidinone", "CSc1ccc(C=C2C(=O)C3CCN2CC3)cc1"),
    ("strained ring", "oxido[10]annulene carboxylic acid", "O=C(O)C1=CC=CC2=CC=CC=C1O2"),
    ("strained ring", "1,6-oxido[10]annulene", "C1=CC=CC2=CC=CC=C1O2"),
]


def relaxed_bonds(smiles):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    params = AllChem.ETKDGv3()
    params.randomSeed = 1
    if AllChem.EmbedMolecule(mol, params) != 0:
        raise RuntimeError(f"RDKit does not embed {smiles}")
    if AllChem.MMFFOptimizeMolecule(mol, maxIters=10000) != 0:
        raise RuntimeError(f"MMFF does not converge for {smiles}")
    conf = mol.GetConformer()
    bonds = [[b.GetBeginAtomIdx(), b.GetEndAtomIdx(),
              round(rdMolTransforms.GetBondLength(conf, b.GetBeginAtomIdx(), b.GetEndAtomIdx()), 4)]
             for b in mol.GetBonds()]
    return [a.GetAtomicNum() for a in mol.GetAtoms()], bonds


def main():
    records = []
    for group, name, smiles in MOLECULES:
        elements, bonds = relaxed_bonds(smiles)
        records.append({"group": group, "name": name, "smiles": smiles, "elements": elements, "bonds": bonds})
    OUT.write_text(json.dumps({"rdkit": rdBase.rdkitVersion, "molecules": records}, separators=(",", ":")) + "\n")
    print(f"{len(records)} molecules written to {OUT}")


if __name__ == "__main__":
    main()
