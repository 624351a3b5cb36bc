import json
import pathlib

import pytest

import tessanor

DATA = pathlib.Path(__file__).resolve().parent.parent / "data"
ATOM_ORDER = json.loads((DATA / "atom_order_rdkit.json").read_text())["molecules"]


def test_parse_methane_gives_dict_with_keys_in_order():
    d = tessanor.parse("C")
    assert list(d) == ["num_atoms", "num_bonds", "atoms"]
    assert d["num_atoms"] == 5 and d["num_bonds"] == 4
    assert list(d["atoms"][0]) == ["element", "hybridization", "formal_charge"]
    assert d["atoms"][0] == {"element": 6, "hybridization": "SP3", "formal_charge": 0}
    assert d["atoms"][1:] == [{"element": 1, "hybridization": "Unknown", "formal_charge": 0}] * 4


def test_parse_ethanol_and_charged_atoms():
    d = tessanor.parse("CCO")
    assert (d["num_atoms"], d["num_bonds"]) == (9, 8)
    assert [a["element"] for a in d["atoms"]] == [6, 6, 8, 1, 1, 1, 1, 1, 1]
    nh4 = tessanor.parse("[NH4+]")
    assert nh4["atoms"][0] == {"element": 7, "hybridization": "SP3", "formal_charge": 1}
    assert tessanor.parse("[O-]C=O")["atoms"][0]["formal_charge"] == -1
    assert tessanor.parse("") == {"num_atoms": 0, "num_bonds": 0, "atoms": []}


@pytest.mark.parametrize(
    "smiles, atom, hybridization",
    [
        ("CS(=O)(=O)N", 1, "SP3"),
        ("CS(=O)(=O)O", 1, "SP3"),
        ("CS(=O)C", 1, "SP3"),
        ("OP(=O)(O)O", 1, "SP3"),
        ("CP(=O)(C)C", 1, "SP3"),
        ("C=C=C", 1, "SP"),
        ("O=C=O", 1, "SP"),
        ("N=[N+]=[N-]", 1, "SP"),
        ("CN(=O)=O", 1, "SP2"),
        # An N beside a π system conjugates and is planar, except in a
        # three-membered ring, which keeps it pyramidal whatever its substituent.
        ("CC(=O)NC", 3, "SP2"),
        ("CC(=O)N1CCC1", 3, "SP2"),
        ("c1ccc(N2CCCC2)cc1", 4, "SP2"),
        ("CC(=O)N1CC1", 3, "SP3"),
        ("c1ccc(N2CC2)cc1", 4, "SP3"),
        ("CS(=O)(=O)N1CC1", 4, "SP3"),
        ("S=P(N1CC1)(N1CC1)N1CC1", 2, "SP3"),
        ("CC(=O)N1C2CCCCC21", 3, "SP3"),
        ("CN1CC1", 1, "SP3"),
        ("C1=NC1", 1, "SP2"),
        # Kekulé spellings read as their lowercase ones: the ring turns aromatic
        # and its neighbours see it so.
        ("C1=CC=C(N2CCCC2)C=C1", 4, "SP2"),
        ("C1=CC=C(N2CC2)C=C1", 4, "SP3"),
        ("NN1C=CC=C1", 0, "SP2"),
        ("Nn1cccc1", 0, "SP2"),
        # An N+ with four neighbours has no lone pair and stays tetrahedral
        # beside a π system; with three it is part of one.
        ("[NH3+]c1ccccc1", 0, "SP3"),
        ("C[N+](C)(C)c1ccccc1", 1, "SP3"),
        ("C[NH+](C)c1ccccc1", 1, "SP3"),
        ("C=C[N+](C)(C)C", 2, "SP3"),
        ("CC(=O)[N+](C)(C)C", 3, "SP3"),
        ("C[N+](C)([O-])c1ccccc1", 1, "SP3"),
        ("[NH3+]Cc1ccccc1", 0, "SP3"),
        ("C[n+]1ccccc1", 1, "SP2"),
        ("c1cc[nH+]cc1", 3, "SP2"),
        ("[O-][n+]1ccccc1", 1, "SP2"),
        ("CC=[N+](C)C", 2, "SP2"),
        ("C[N+](=O)[O-]", 1, "SP2"),
        ("C=[N+]([O-])C", 1, "SP2"),
    ],
)
def test_parse_hypervalent_cumulated_and_ring_centres(smiles, atom, hybridization):
    assert tessanor.parse(smiles)["atoms"][atom]["hybridization"] == hybridization


@pytest.mark.parametrize(
    "smiles, message",
    [
        ("C(C", "Expected ')'"),
        ("[C", "Expected ']'"),
        ("Cx", "Unknown element: X"),
        ("[Xx]", "Unknown bracket element: Xx"),
        ("C C", "Unexpected character:  "),
        ("CC)C", "Unexpected character: )"),
        ("C1CC", "Unclosed ring bond: 1"),
        ("C11", "Invalid ring closure: 1"),
        ("C%1", "Unexpected character: %"),
        ("Cé", "Unexpected character: é (U+00E9)"),
        ("C\U0001F600", "Unexpected character: \U0001F600 (U+1F600)"),
        ("[" * 10**6, "Unknown bracket element: expected an element symbol, found ["),
        ("C\x00", "Unexpected character: \x00"),
        ("c1ccccC1", "Aromatic ring cannot be kekulized: no double bond for atom 4"),
        # no Kekulé structure, wherever the saturated atom stands
        ("c1cc2ccc3cccc4ccc(c1)[CH]2c34", "Aromatic ring cannot be kekulized: no double bond for atom 15"),
        ("c1ccc2cccc2c1", "Aromatic ring cannot be kekulized: no double bond for atom 8"),
        ("c1ccnc1", "Aromatic ring cannot be kekulized: no double bond for atom 4"),
    ],
)
def test_parse_refuses_bad_smiles_with_value_error(smiles, message):
    with pytest.raises(ValueError) as err:
        tessanor.parse(smiles)
    assert str(err.value) == message


# Rings split between lowercase and Kekulé spelling, a wildcard in a ring,
# rings split by an explicit '-' and fused lowercase rings round an N that
# lends a pair read as RDKit 2026.09.3 reads them:
# (hydrogens, aromatic atoms); the wildcard is in the aromatic ring in both
# spellings. A lowercase ring that is no aromatic ring reads as its Kekulé
# spelling: pentalene written partly or wholly in lowercase has no aromatic
# atom (RDKit refuses the mixed spelling, reads the lowercase one so).
@pytest.mark.parametrize(
    "smiles, hydrogens, aromatic",
    [
        ("c1cccC=C1", 6, 6),
        ("c1ccC=Cc1", 6, 6),
        ("c1ccc2c(c1)C=CC=C2", 8, 10),
        ("c1cc*cc1", 5, 6),
        ("C1=CC=C*=C1", 5, 6),
        ("c1ccc*c1", 5, 6),
        ("c1ccpcc1", 5, 6),
        ("b1ccccc1", 5, 6),
        ("c1cc-ccc1", 6, 6),
        ("Clc1cc-c2[nH]c(C3CCCCC3)nc2-c1", 15, 9),
        ("c1ccccc1-c1ccccc1", 10, 12),
        ("c1=CC2=cccC2=C1", 6, 0),
        ("c1cc2cccc2c1", 6, 0),
        ("C1=CC=C(C2=CccC2)C=C1", 10, 6),
        ("C1=CoC=C1", 4, 5),
        # A fused lowercase N lending a pair in a group of three or more
        # fused rings: all 20 ring atoms of the first aromatic, part of the
        # rings of the second, whose six-ring through the N holds seven
        # electrons alone, all 12 of the third.
        ("CCN(CC)CCNc1ccc2c3c1cccc3c(=O)n1c3ccccc3nc21", 24, 20),
        ("CC(C)n1c(=N)c(C(=O)NCC2CCCO2)cc2c(=O)n3ccccc3nc21", 23, 14),
        ("Cc1csc2nc3ccccc3n12", 8, 12),
    ],
)
def test_mixed_spelling_reads_as_rdkit(smiles, hydrogens, aromatic):
    atoms = tessanor.parse(smiles)["atoms"]
    assert sum(a["element"] == 1 for a in atoms) == hydrogens
    assert sum(tessanor.graph_features(smiles).aromatic_atoms) == aromatic


# The lowercase spelling RDKit writes and the Kekulé spelling of one molecule
# give the same fingerprint; an explicit '-' inside an aromatic ring does not
# change the molecule, and a biaryl link written '-' stays single.
@pytest.mark.parametrize(
    "first, second",
    [
        ("c1ccpcc1", "C1=CC=PC=C1"),
        ("b1ccccc1", "C1=CC=BC=C1"),
        ("c1ccc*c1", "C1=CC=C*=C1"),
        ("c1cc-ccc1", "c1ccccc1"),
        ("Clc1cc-c2[nH]c(C3CCCCC3)nc2-c1", "Clc1ccc2[nH]c(C3CCCCC3)nc2c1"),
        ("c1ccccc1-c1ccccc1", "C1=CC=C(C=C1)C1=CC=CC=C1"),
    ],
)
def test_spellings_of_one_molecule_share_their_fingerprint(first, second):
    for radius in (1, 2, 3):
        assert tessanor.ecfp(first, radius, 2048).on_bits == tessanor.ecfp(second, radius, 2048).on_bits


# A bond written '-' between two lowercase atoms is aromatic when the ring
# holding it is (RDKit's reading), single when it lies on no ring or only on a
# ring that is not aromatic (fluorene's five-membered ring).
@pytest.mark.parametrize(
    "smiles, bond, aromatic",
    [
        ("c1cc-ccc1", (2, 3), True),
        ("Clc1cc-c2[nH]c(C3CCCCC3)nc2-c1", (3, 4), True),
        ("c1ccccc1-c1ccccc1", (5, 6), False),
        ("c1ccc2c(c1)-c1ccccc1C2", (4, 6), False),
    ],
)
def test_explicit_single_bond_inside_a_ring(smiles, bond, aromatic):
    bonds = {tuple(sorted(b)) for b in tessanor.graph_features(smiles).aromatic_bonds}
    assert (bond in bonds) == aromatic


def test_parse_signature_and_argument_errors():
    assert tessanor.parse.__text_signature__ == "(smiles)"
    with pytest.raises(TypeError):
        tessanor.parse(5)
    assert tessanor.parse(smiles="O")["num_atoms"] == 3


# Atoms come in the order written, the hydrogens after them, each heavy atom's
# in turn: RDKit's order after Chem.AddHs(Chem.MolFromSmiles(smiles)), from
# scripts/reference/atom_order_reference.py. The molecules are one fragment each and
# write no hydrogen as an atom of its own, where the two readers differ.
@pytest.mark.parametrize("ref", ATOM_ORDER, ids=[m["smiles"] for m in ATOM_ORDER])
def test_atom_order_is_rdkits_after_adding_hydrogens(ref):
    elements = [a["element"] for a in tessanor.parse(ref["smiles"])["atoms"]]
    assert elements == ref["elements"]
    # The embedded conformer has the parser's atoms, and its bonds place each hydrogen.
    conf = tessanor.embed(ref["smiles"])
    assert conf.elements == elements
    parents = {}
    for i, j, _ in conf.bonds:
        for h, other in ((i, j), (j, i)):
            if h >= ref["heavy_atoms"]:
                parents.setdefault(h, []).append(other)
    assert [parents[h] for h in range(ref["heavy_atoms"], len(elements))] == [[p] for p in ref["hydrogen_parents"]]
