"""tessanor.alpha: symmetry-function descriptors and the JSON-configured
machine-learned force field."""
import copy
import json
import pathlib

import pytest

from tessanor import alpha

DATA = pathlib.Path(__file__).resolve().parent.parent / "data"
REFERENCE = json.loads((DATA / "ml_reference.json").read_text())
CONFIG = REFERENCE["mlff"]["config"]
PARAMS = {"radial_cutoff": 5.0, "angular_cutoff": 3.5, "radial_shifts": [1.0, 2.0], "radial_etas": [4.0],
          "angular_shifts": [1.5], "angular_etas": [2.0], "angular_zetas": [1.0, 2.0]}
LAYER = {"weights": [0.1, 0.2, 0.3, 0.4], "bias": [0.5], "in_features": 4, "out_features": 1, "activation": "Gelu"}
WATER = ([8, 1, 1], [0.0, 0.0, 0.0, 0.96, 0.0, 0.0, -0.24, 0.93, 0.0])


def simple_config(**layer_changes):
    layer = dict(LAYER, **layer_changes)
    return {"aev_params": dict(PARAMS), "element_nets": {"8": {"layers": [layer]}, "1": {"layers": [dict(LAYER)]}}}


# ---- descriptors ----

@pytest.mark.parametrize("mol", REFERENCE["sf"], ids=[m["smiles"] for m in REFERENCE["sf"]])
def test_descriptors_match_the_numpy_implementation(mol):
    """Radial block: sixteen widths, each with the sixteen-shift series."""
    r = alpha.alpha_compute_aevs(mol["elements"], mol["coords"])
    assert r.n_atoms == len(mol["elements"]) and r.aev_length == 320
    for i, v in enumerate(r.aevs):
        assert len(v) == 320
        expected = mol["radial_series"][i] * 16 + mol["angular"][i]
        assert max(abs(a - b) for a, b in zip(v, expected)) < 1e-12


def test_descriptors_of_no_atoms_and_extra_or_missing_triples():
    r = alpha.alpha_compute_aevs([], [])
    assert (r.n_atoms, r.aev_length, r.aevs) == (0, 0, [])
    mol = REFERENCE["sf"][0]
    extra = alpha.alpha_compute_aevs(mol["elements"][:3], mol["coords"])
    assert extra.n_atoms == 3
    with pytest.raises(ValueError, match=r"^coords length 6 != elements.len\(\) \* 3 = 9$"):
        alpha.alpha_compute_aevs([6, 1, 1], [0.0] * 6)
    with pytest.raises(ValueError, match=r"^coords length 4 != elements.len\(\) \* 3 = 3$"):
        alpha.alpha_compute_aevs([6], [0.0] * 4)
    # The cutoffs are arguments: nothing is within 0.5 Å here.
    assert alpha.alpha_compute_aevs(*WATER, radial_cutoff=0.5, angular_cutoff=0.5).aevs[0] == [0.0] * 320


# ---- energies and forces ----

@pytest.mark.parametrize("mol", REFERENCE["mlff"]["molecules"], ids=[m["smiles"] for m in REFERENCE["mlff"]["molecules"]])
def test_energy_and_forces_match_the_numpy_implementation(mol):
    """Random networks using all four activations (scripts/reference/ml_reference.py);
    the reference forces are its own central differences with the same
    +-0.0001 A steps and -0.0002 divisor."""
    r = alpha.alpha_compute_mlff(mol["elements"], mol["coords"], CONFIG)
    assert r.energy == pytest.approx(mol["energy"], rel=1e-10)
    assert r.atomic_energies == pytest.approx(mol["atomic_energies"], rel=1e-10)
    assert len(r.forces) == 3 * len(mol["elements"])
    assert max(abs(a - b) for a, b in zip(r.forces, mol["forces"])) < 1e-8


def test_integer_and_decimal_element_keys_read_alike():
    as_text = simple_config()
    as_int = copy.deepcopy(as_text)
    as_int["element_nets"] = {8: as_text["element_nets"]["8"], 1: as_text["element_nets"]["1"]}
    a = alpha.alpha_compute_mlff(*WATER, as_text)
    b = alpha.alpha_compute_mlff(*WATER, as_int)
    assert (a.energy, a.forces) == (b.energy, b.forces)
    # A relu written as a one-key object with None means the same variant.
    c = alpha.alpha_compute_mlff(*WATER, simple_config(activation={"Relu": None}))
    d = alpha.alpha_compute_mlff(*WATER, simple_config(activation="Relu"))
    assert c.atomic_energies == d.atomic_energies


def test_single_atom_has_no_force():
    r = alpha.alpha_compute_mlff([8], [1.0, 2.0, 3.0], simple_config())
    assert r.forces == [0.0, 0.0, 0.0]
    assert r.energy == r.atomic_energies[0]


def with_params(**changes):
    cfg = simple_config()
    cfg["aev_params"].update(changes)
    return cfg


def with_key(key):
    cfg = simple_config()
    cfg["element_nets"][key] = {"layers": []}
    return cfg


def without(key):
    cfg = simple_config()
    del cfg[key]
    return cfg


PARAMS_LIST = [5.0, 3.5, [1.0, 2.0], [4.0], [1.5], [2.0], [1.0, 2.0]]
UNKNOWN = "unknown variant `relu`, expected one of `Gelu`, `Relu`, `Celu`, `Linear`"


@pytest.mark.parametrize("config,message", [
    (without("element_nets"), "missing field `element_nets`"),
    ({}, "missing field `aev_params`"),
    ({"aev_params": PARAMS_LIST[:6], "element_nets": {}},
     "invalid length 6, expected struct SymmetryFunctionParams with 7 elements"),
    ({"aev_params": PARAMS_LIST + [9], "element_nets": {}}, "trailing characters"),
    (simple_config(in_features=4.0), "invalid type: floating point `4.0`, expected usize"),
    (with_key(300), "invalid value: integer `300`, expected u8"),
    (with_key("C"), "invalid value: expected key to be a number in quotes"),
    (simple_config(activation="relu"), UNKNOWN),
    (simple_config(activation="r\u00e9\nlu"), "unknown variant `r\u00e9\\nlu`, expected one of"),
    (with_params(radial_cutoff=float("nan")), "expected value"),
    (with_params(radial_cutoff=float("inf")), "expected value"),
    (with_params(radial_cutoff=float("-inf")), "invalid number"),
    (simple_config(activation=None), "expected value"),
    (simple_config(activation={"Relu": 0}), "invalid type: integer `0`, expected unit"),
    (with_params(radial_shifts="1.0"), 'invalid type: string "1.0", expected a sequence'),
])
def test_configuration_refusals(config, message):
    with pytest.raises(ValueError) as err:
        alpha.alpha_compute_mlff(*WATER, config)
    text = str(err.value)
    assert text.startswith("bad config: " + message)
    assert " at line 1 column " in text


@pytest.mark.parametrize("config,message,last_char_of", [
    # The column is that of the last character read: the brace or bracket
    # that closes the incomplete structure; after an extra number, the
    # character that ended it.
    (without("element_nets"), "missing field `element_nets`", lambda t: len(t) - 1),
    ({}, "missing field `aev_params`", lambda t: 1),
    ({"aev_params": PARAMS_LIST[:6], "element_nets": {}},
     "invalid length 6, expected struct SymmetryFunctionParams with 7 elements", lambda t: t.index("], \"element_nets\"")),
    ({"aev_params": PARAMS_LIST + [9], "element_nets": {}}, "trailing characters", lambda t: t.index(", 9]") + 3),
])
def test_positions_point_at_the_last_character_read(config, message, last_char_of):
    text = json.dumps(config)
    with pytest.raises(ValueError) as err:
        alpha.alpha_compute_mlff(*WATER, config)
    assert str(err.value) == f"bad config: {message} at line 1 column {last_char_of(text) + 1}"


def test_an_integer_key_and_its_decimal_text_are_one_element():
    # Both become the JSON key "8": the later entry replaces the earlier one.
    cfg = simple_config()
    cfg["element_nets"][8] = {"layers": []}  # no layers: the output is the input vector
    r = alpha.alpha_compute_mlff([8], [0.0, 0.0, 0.0], cfg)
    assert r.energy == 0.0


def test_unserialisable_and_non_dict_configurations():
    with pytest.raises(ValueError) as err:
        alpha.alpha_compute_mlff(*WATER, {**simple_config(), "extra": {1, 2}})
    assert str(err.value) == "bad config: TypeError: Object of type set is not JSON serializable"
    with pytest.raises(TypeError):
        alpha.alpha_compute_mlff(*WATER, [simple_config()])
    # Extra keys anywhere are ignored.
    cfg = simple_config()
    cfg["comment"] = [1, {"x": None}]
    cfg["element_nets"]["8"]["layers"][0]["note"] = "first"
    assert alpha.alpha_compute_mlff(*WATER, cfg).energy == alpha.alpha_compute_mlff(*WATER, simple_config()).energy


@pytest.mark.parametrize("elements,coords,config,error,message", [
    ([8], [0.0] * 4, {}, ValueError, "coords length 4 != elements.len() * 3 = 3"),
    ([], [], simple_config(), RuntimeError, "Empty molecule"),
    ([8, 1], [0.0] * 3, simple_config(), ValueError, "coords length 3 != elements.len() * 3 = 6"),
    ([8, 6, 7], [0.0] * 9, simple_config(), RuntimeError, "No neural network parameters for element Z=6"),
    ([8], [0.0] * 3, {"aev_params": PARAMS, "element_nets": {}}, RuntimeError,
     "No neural network parameters for element Z=8"),
    ([8], [0.0] * 3, simple_config(in_features=5), RuntimeError, "layer 0: in_features (5) exceeds input length (4)"),
    ([8], [0.0] * 3, simple_config(weights=[0.1]), RuntimeError,
     "layer 0: weights length (1) is less than out_features * in_features (4)"),
    ([8], [0.0] * 3, simple_config(out_features=0), RuntimeError, "Network for element Z=8 produced no output"),
])
def test_calculation_refusals(elements, coords, config, error, message):
    with pytest.raises(error) as err:
        alpha.alpha_compute_mlff(elements, coords, config)
    assert str(err.value) == message


def test_oversized_descriptor_requests_are_refused_while_reading():
    cfg = with_params(radial_shifts=[1.0] * 2000, radial_etas=[1.0] * 2000)
    with pytest.raises(ValueError, match=r"^bad config: aev_params ask for 2000×2000 radial"):
        alpha.alpha_compute_mlff(*WATER, cfg)
