"""Reference R/S and E/Z labels for tests/data/stereo_rdkit.json.

Each molecule is embedded in 3D by RDKit (ETKDG, fixed seed) with its
hydrogens added after the heavy atoms, and labelled by RDKit's CIP labeller
(rdCIPLabeler). The file stores the elements, bonds (with RDKit's order names,
the same texts as ours) and coordinates in that
atom order with the labels, so the tests need neither RDKit nor its
embedding. Run: .reference-env/bin/python scripts/reference/stereo_reference.py > tests/data/stereo_rdkit.json
"""
import json

from rdkit import Chem, rdBase
from rdkit.Chem import AllChem, rdCIPLabeler

MOLECULES = [
    ("L-alanine", "C[C@@H](C(=O)O)N"),
    ("D-glyceraldehyde", "O=C[C@H](O)CO"),
    ("L-glyceraldehyde", "O=C[C@@H](O)CO"),
    ("D-threose", "O=C[C@@H](O)[C@H](O)CO"),
    ("L-serine", "N[C@@H](CO)C(=O)O"),
    ("R-lactic acid", "C[C@@H](O)C(=O)O"),
    ("R-2-butanol", "CC[C@@H](C)O"),
    ("S-2-butanol", "CC[C@H](C)O"),
    ("menthol", "CC(C)[C@@H]1CC[C@@H](C)C[C@H]1O"),
    ("L-cysteine", "N[C@@H](CS)C(=O)O"),
    ("L-threonine", "C[C@@H](O)[C@H](N)C(=O)O"),
    ("L-isoleucine", "CC[C@H](C)[C@H](N)C(=O)O"),
    ("3-methylhexane", "CCC[C@H](C)CC"),
    ("4-ethyloctane", "CCCC[C@@H](CC)CCC"),
    ("4-methylhexan-1-ol", "OCC[C@H](C)CCC"),
    ("2,3-dimethylpentane", "CC(C)[C@H](C)CC"),
    ("bromochlorofluoromethane", "F[C@H](Cl)Br"),
    ("1-phenylethanol", "C[C@@H](O)c1ccccc1"),
    ("L-phenylalanine", "N[C@@H](Cc1ccccc1)C(=O)O"),
    ("L-proline", "OC(=O)[C@@H]1CCCN1"),
    ("R-limonene", "CC1=CC[C@@H](CC1)C(=C)C"),
    ("S-carvone", "CC1=CC[C@@H](CC1=O)C(=C)C"),
    ("camphor", "CC1(C)[C@@H]2CC[C@@]1(C)C(=O)C2"),
    ("D-glucose open chain", "O=C[C@H](O)[C@@H](O)[C@H](O)[C@H](O)CO"),
    ("S-ibuprofen", "CC(C)Cc1ccc(cc1)[C@H](C)C(=O)O"),
    ("R-2-chlorobutane", "CC[C@@H](C)Cl"),
    ("S-epichlorohydrin", "ClC[C@@H]1CO1"),
    ("L-valine", "CC(C)[C@H](N)C(=O)O"),
    ("L-leucine", "CC(C)C[C@H](N)C(=O)O"),
    ("L-methionine", "CSCC[C@H](N)C(=O)O"),
    ("L-aspartic acid", "N[C@@H](CC(=O)O)C(=O)O"),
    ("ephedrine", "CN[C@@H](C)[C@H](O)c1ccccc1"),
    ("2-methylbutanal", "CC[C@H](C)C=O"),
    ("3-hydroxy-5-oxopentanoic acid", "O=CC[C@@H](O)CC(=O)O"),
    ("but-3-yn-2-ol", "C#C[C@H](C)O"),
    ("2-methylbutanenitrile", "CC[C@H](C)C#N"),
    ("nicotine", "CN1CCC[C@H]1c1cccnc1"),
    ("L-ascorbic acid", "OC[C@H](O)[C@H]1OC(=O)C(O)=C1O"),
    ("thalidomide", "O=C1CC[C@H](N2C(=O)c3ccccc3C2=O)C(=O)N1"),
    ("phosphonate centre", "CO[P@](=O)(OCC)SC"),
    ("L-histidine", "N[C@@H](Cc1c[nH]cn1)C(=O)O"),
    ("L-tryptophan", "N[C@@H](Cc1c[nH]c2ccccc12)C(=O)O"),
    # Aryl and heteroaryl groups against branched alkyl ones: each ring atom
    # takes one duplicate for its ring double bond, so an aryl carbon is
    # (C, C, C) and the decision falls to the next sphere.
    ("estradiol", "C[C@]12CC[C@H]3[C@@H](CCc4cc(O)ccc34)[C@@H]1CC[C@@H]2O"),
    ("phenyl against CMe2CH2OH", "F[C@H](c1ccccc1)C(C)(C)CO"),
    ("phenyl against C(Me)(Et)CH2OH, R", "F[C@H](c1ccccc1)[C@](C)(CC)CO"),
    ("phenyl against C(Me)(Et)CH2OH, S", "F[C@H](c1ccccc1)[C@@](C)(CC)CO"),
    ("2-naphthyl against CMe2CH2OH", "F[C@H](c1ccc2ccccc2c1)C(C)(C)CO"),
    ("quinolin-8-yl against CMe2CH2OH", "F[C@H](c1cccc2cccnc12)C(C)(C)CO"),
    ("2-pyridyl against CMe2CH2OH", "F[C@H](c1ccccn1)C(C)(C)CO"),
    ("3-pyridyl against CMe2CH2OH", "F[C@H](c1cccnc1)C(C)(C)CO"),
    ("4-pyridyl against CMe2CH2OH", "F[C@H](c1ccncc1)C(C)(C)CO"),
    ("2-pyridyl against an imine", "F[C@H](c1ccccn1)C(C)=N"),
    ("2-furyl against CMe2CH2OH", "F[C@H](c1ccco1)C(C)(C)CO"),
    ("3-furyl against CMe2CH2OH", "F[C@H](c1ccoc1)C(C)(C)CO"),
    ("2-thienyl against CMe2CH2OH", "F[C@H](c1cccs1)C(C)(C)CO"),
    ("3-thienyl against CMe2CH2OH", "F[C@H](c1ccsc1)C(C)(C)CO"),
    ("pyrrol-1-yl against CMe2CH2OH", "F[C@H](n1cccc1)C(C)(C)CO"),
    ("pyrrol-2-yl against CMe2CH2OH", "F[C@H](c1ccc[nH]1)C(C)(C)CO"),
    ("pyrrol-3-yl against CMe2CH2OH", "F[C@H](c1cc[nH]c1)C(C)(C)CO"),
    ("imidazol-2-yl against CMe2CH2OH", "F[C@H](c1ncc[nH]1)C(C)(C)CO"),
    ("imidazol-4-yl against CMe2CH2OH", "F[C@H](c1c[nH]cn1)C(C)(C)CO"),
    ("6-oxo-1H-pyridin-3-yl against CMe2CH2OH", "F[C@H](c1ccc(=O)[nH]c1)C(C)(C)CO"),
    ("E-but-2-ene", "C/C=C/C"),
    ("Z-but-2-ene", "C/C=C\\C"),
    ("E-stilbene", "c1ccccc1/C=C/c1ccccc1"),
    ("Z-stilbene", "c1ccccc1/C=C\\c1ccccc1"),
    ("E-crotonic acid", "C/C=C/C(=O)O"),
    ("Z-crotonic acid", "C/C=C\\C(=O)O"),
    ("E-acetaldoxime", "C/C=N/O"),
    ("Z-acetaldoxime", "C/C=N\\O"),
    ("Z-2-bromobut-2-ene", "C/C(Br)=C/C"),
    ("fumaric acid", "OC(=O)/C=C/C(=O)O"),
]


def reference(name, smiles):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    params = AllChem.ETKDGv3()
    params.randomSeed = 7
    if AllChem.EmbedMolecule(mol, params) != 0:
        raise RuntimeError(f"embedding failed for {name}")
    rdCIPLabeler.AssignCIPLabels(mol)
    conf = mol.GetConformer()
    coords = []
    for i in range(mol.GetNumAtoms()):
        p = conf.GetAtomPosition(i)
        coords += [round(p.x, 6), round(p.y, 6), round(p.z, 6)]
    centres = {}
    for atom in mol.GetAtoms():
        if atom.HasProp("_CIPCode"):
            centres[str(atom.GetIdx())] = atom.GetProp("_CIPCode")
    bonds = []
    for bond in mol.GetBonds():
        if bond.HasProp("_CIPCode"):
            a, b = sorted((bond.GetBeginAtomIdx(), bond.GetEndAtomIdx()))
            bonds.append([a, b, bond.GetProp("_CIPCode")])
    return {
        "name": name,
        "smiles": smiles,
        "elements": [a.GetAtomicNum() for a in mol.GetAtoms()],
        "bonds": sorted(
            [*sorted((b.GetBeginAtomIdx(), b.GetEndAtomIdx())), str(b.GetBondType())] for b in mol.GetBonds()
        ),
        "coords": coords,
        "centres": centres,
        "double_bonds": bonds,
    }


def main():
    out = {
        "source": f"RDKit {rdBase.rdkitVersion}, ETKDGv3 seed 7, rdCIPLabeler",
        "molecules": [reference(n, s) for n, s in MOLECULES],
    }
    print(json.dumps(out, indent=1))


if __name__ == "__main__":
    main()
