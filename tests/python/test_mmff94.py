"""mmff94_energy: the generic stand-in under variant="generic" (its Part's results, bit for bit)."""
import json
import pathlib

import pytest

import tessanor

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"
REFERENCE = json.loads((DATA / "mmff94_reference.json").read_text())


@pytest.mark.parametrize("name", sorted(REFERENCE))
def test_matches_reference(name):
    case = REFERENCE[name]
    energy = tessanor.mmff94_energy(case["smiles"], case["coords"], variant="generic")
    assert energy == pytest.approx(case["energy"], rel=1e-9)


def test_repeated_calls_are_bit_identical():
    case = REFERENCE["ethanol"]
    values = {tessanor.mmff94_energy(case["smiles"], tuple(case["coords"]), variant="generic").hex() for _ in range(5)}
    assert len(values) == 1


def test_single_ion_is_zero():
    assert tessanor.mmff94_energy("[Na+]", [1.0, 2.0, 3.0], variant="generic") == 0.0


@pytest.mark.parametrize(
    "smiles, coords, message",
    [
        ("CC", [0.0] * 6, "coords length 6 != 3 * atoms 8"),
        ("CC", [0.0] * 25, "coords length 25 != 3 * atoms 8"),
        ("[Na+]", [], "coords length 0 != 3 * atoms 1"),
    ],
)
def test_coordinate_count_is_checked(smiles, coords, message):
    with pytest.raises(RuntimeError) as info:
        tessanor.mmff94_energy(smiles, coords, variant="generic")
    assert str(info.value) == message


def test_parse_error_is_runtime_error_with_parser_message():
    with pytest.raises(ValueError) as parsed:
        tessanor.parse("C(")
    with pytest.raises(RuntimeError) as info:
        tessanor.mmff94_energy("C(", [0.0] * 3, variant="generic")
    assert str(info.value) == str(parsed.value)


def test_arguments_and_registration_order():
    assert (tessanor.mmff94_energy.__text_signature__
            == '(smiles, coords, variant="mmff94", dielectric=1.0, distance_dielectric=False)')
    names = tessanor.__all__
    assert (names.index("uff_energy_with_aromatic_heuristics") < names.index("mmff94_energy")
            < names.index("UffHeuristicEnergyPy"))
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`"):
        tessanor.mmff94_energy("C", "0 0 0", variant="generic")
    case = REFERENCE["ethane_staggered"]
    assert tessanor.mmff94_energy(coords=case["coords"], smiles="CC", variant="generic") == pytest.approx(case["energy"], rel=1e-9)
