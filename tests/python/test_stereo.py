import json
import pathlib

import pytest

import tessanor

DATA = pathlib.Path(__file__).resolve().parents[1] / "data" / "stereo_rdkit.json"
REFERENCE = json.loads(DATA.read_text())["molecules"]


def centres(result):
    return {c.atom_index: c.configuration for c in result.stereocenters}


@pytest.mark.parametrize("mol", REFERENCE, ids=[m["name"] for m in REFERENCE])
def test_labels_agree_with_independent_cip_labeller(mol):
    # The stored coordinates follow the parser's atom order: heavy atoms as
    # written, then each atom's hydrogens.
    parsed = tessanor.parse(mol["smiles"])
    assert [a["element"] for a in parsed["atoms"]] == mol["elements"]
    result = tessanor.stereo_analysis(mol["smiles"], mol["coords"])
    labelled = {i: c for i, c in centres(result).items() if c is not None}
    assert labelled == {int(k): v for k, v in mol["centres"].items()}
    ours = {tuple(sorted((b.atom1, b.atom2))): b.configuration for b in result.double_bonds}
    for a, b, label in mol["double_bonds"]:
        assert ours[(a, b)] == label


def test_reference_covers_enough_cases():
    assert sum(len(m["centres"]) for m in REFERENCE) >= 30
    names = " ".join(m["name"] for m in REFERENCE)
    for needed in ["glyceraldehyde", "threose", "serine", "alanine", "lactic", "2-butanol", "menthol", "stilbene",
                   "crotonic", "oxime", "but-2-ene"]:
        assert needed in names.replace("aldoxime", "oxime")


@pytest.mark.parametrize("smiles", ["CC(O)CC", "C[C@H](O)CC", "C[C@@H](O)CC"])
def test_butan_2_ol_without_coordinates(smiles):
    result = tessanor.stereo_analysis(smiles)
    assert result.n_stereocenters == 1
    (c,) = result.stereocenters
    assert (c.atom_index, c.element) == (1, 6)
    assert c.substituent_indices == [2, 3, 0, 8]
    assert c.priorities == [1, 2, 3, 4]
    assert c.configuration is None
    assert result.double_bonds == [] and result.n_double_bonds == 0


@pytest.mark.parametrize(
    "smiles, n_centres",
    [("CC(C)O", 0), ("CCO", 0), ("C[N+](CC)(CCC)CCCC", 1), ("BrC(Cl)F", 1), ("CCCC", 0)],
)
def test_stereocentre_count(smiles, n_centres):
    result = tessanor.stereo_analysis(smiles)
    assert result.n_stereocenters == len(result.stereocenters) == n_centres


def test_bromochlorofluoromethane_ranks_br_cl_f_h():
    (c,) = tessanor.stereo_analysis("BrC(Cl)F").stereocenters
    assert c.substituent_indices == [0, 2, 3, 4]


@pytest.mark.parametrize("smiles", ["C/C=C/C", "C/C=C\\C", "CC=CC"])
def test_but_2_ene_record_without_coordinates(smiles):
    (b,) = tessanor.stereo_analysis(smiles).double_bonds
    assert (b.atom1, b.atom2, b.configuration, b.high_priority_sub1, b.high_priority_sub2) == (1, 2, None, 0, 3)


@pytest.mark.parametrize(
    "smiles, n_bonds", [("C=CC", 0), ("C=C", 0), ("CC=C=CC", 2), ("C1=CC=CC=C1", 0), ("c1ccccc1", 0)]
)
def test_double_bond_count(smiles, n_bonds):
    result = tessanor.stereo_analysis(smiles)
    assert result.n_double_bonds == len(result.double_bonds) == n_bonds


# F0 C1 Cl2 Br3 H4; seen from +z (away from H) Br → Cl → F runs clockwise.
FCLBR = [-1, -1, 0, 0, 0, 0, 1, -1, 0, 0, 1, 0, 0, 0, -1]


def test_signed_volume_labels():
    (c,) = tessanor.stereo_analysis("FC(Cl)Br", FCLBR).stereocenters
    assert c.substituent_indices == [3, 2, 0, 4]
    assert c.configuration == "R"
    swapped = FCLBR[6:9] + FCLBR[3:6] + FCLBR[0:3] + FCLBR[9:]
    assert tessanor.stereo_analysis("FC(Cl)Br", swapped).stereocenters[0].configuration == "S"


def test_omitted_and_empty_coordinates_agree():
    a = tessanor.stereo_analysis("CC(O)CC")
    b = tessanor.stereo_analysis("CC(O)CC", [])
    assert centres(a) == centres(b)
    assert [c.substituent_indices for c in a.stereocenters] == [c.substituent_indices for c in b.stereocenters]


def test_errors():
    with pytest.raises(ValueError, match="^coords length must be a multiple of 3$"):
        tessanor.stereo_analysis("CC(O)CC", [0.0, 1.0])
    # Positions for only some atoms, or for more atoms, describe another geometry.
    with pytest.raises(ValueError, match=r"^coords length 12 != 3 \* 5 atoms = 15$"):
        tessanor.stereo_analysis("FC(Cl)Br", FCLBR[:12])
    with pytest.raises(ValueError, match=r"^coords length 18 != 3 \* 5 atoms = 15$"):
        tessanor.stereo_analysis("FC(Cl)Br", FCLBR + [0.0, 0.0, 0.0])
    with pytest.raises(RuntimeError, match="^Expected '\\)'$"):
        tessanor.stereo_analysis("C(C")
    with pytest.raises(TypeError):
        tessanor.stereo_analysis("CC(O)CC", None)
    with pytest.raises(TypeError, match="coords"):
        tessanor.stereo_analysis("CC(O)CC", "1 2 3")


def test_signature_and_classes():
    assert tessanor.stereo_analysis.__text_signature__ == "(smiles, coords=...)"
    assert tessanor.stereo_analysis.__doc__.startswith(
        "Analyze stereochemistry: detect R/S stereocenters and E/Z double bonds.")
    result = tessanor.stereo_analysis("C/C=C/C(O)CC")
    assert type(result).__name__ == "StereoAnalysisPy"
    assert type(result.stereocenters[0]).__name__ == "StereocenterPy"
    assert type(result.double_bonds[0]).__name__ == "DoubleBondStereoPy"
    for name in ["StereocenterPy", "DoubleBondStereoPy", "StereoAnalysisPy"]:
        assert getattr(tessanor, name).__name__ == name


def test_registration_order_of_this_family():
    names = tessanor.__all__
    at = names.index("stereo_analysis")
    assert names[at : at + 4] == ["stereo_analysis", "StereocenterPy", "DoubleBondStereoPy", "StereoAnalysisPy"]
    assert names.index("charges") < names.index("rmsd") < names.index("ChargeResultPy") < names.index(
        "AlignmentResultPy")
    at = names.index("uff_energy")
    assert names[at : at + 7] == ["uff_energy", "uff_energy_with_aromatic_heuristics", "empirical_pka",
                                  "mmff94_energy", "UffHeuristicEnergyPy", "EmpiricalPkaSitePy",
                                  "EmpiricalPkaResultPy"]
    assert names.index("TopologyAnalysisResultPy") < at
    assert at + 7 <= names.index("stereo_analysis") < names.index("sssr")
