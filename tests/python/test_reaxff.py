"""tessanor.alpha: EEM charges and the ReaxFF energy and gradient."""
import json
import math
import pathlib

import pytest

from tessanor import alpha

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"
REFERENCE = json.loads((DATA / "reaxff_reference.json").read_text())

WATER = ([8, 1, 1], [0.0, 0.0, 0.0, 0.9572, 0.0, 0.0, -0.24, 0.9266, 0.0])

FUNCTIONS = [alpha.eem_charges, alpha.reaxff_energy, alpha.reaxff_gradient]


@pytest.mark.parametrize("fn", FUNCTIONS, ids=lambda f: f.__name__)
@pytest.mark.parametrize(
    "elements, coords, exc, message",
    [
        ([8, 1, 1], [0.0] * 8, ValueError, "coords length 8 != elements.len() * 3 = 9"),
        ([8, 1, 1], [0.0] * 10, ValueError, "coords length 10 != elements.len() * 3 = 9"),
        ([1], [], ValueError, "coords length 0 != elements.len() * 3 = 3"),
        ([], [1.0, 2.0, 3.0], ValueError, "coords length 3 != elements.len() * 3 = 0"),
    ],
)
def test_rejected_inputs(fn, elements, coords, exc, message):
    with pytest.raises(exc) as info:
        fn(elements, coords)
    assert str(info.value) == message


@pytest.mark.parametrize("fn", FUNCTIONS, ids=lambda f: f.__name__)
@pytest.mark.parametrize("args", [("CC", [0.0] * 6), ([6, 6], "0.0")])
def test_string_lists_are_refused(fn, args):
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`"):
        fn(*args)


def test_signatures_and_registration_order():
    assert alpha.reaxff_gradient.__text_signature__ == "(elements, coords)"
    assert alpha.eem_charges.__doc__.startswith("Compute EEM equilibrium charges.")
    names = [n for n in alpha.__all__ if n in {
        "ReaxffGradientResultPy", "ReaxffEnergyResultPy", "EemChargesResultPy",
        "reaxff_gradient", "reaxff_energy", "eem_charges"}]
    assert names == ["ReaxffGradientResultPy", "ReaxffEnergyResultPy", "EemChargesResultPy",
                     "reaxff_gradient", "reaxff_energy", "eem_charges"]


def test_eem_empty_gives_negative_zero_total():
    r = alpha.eem_charges([], [])
    assert r.charges == []
    assert r.total_charge == 0.0 and math.copysign(1.0, r.total_charge) == -1.0


@pytest.mark.parametrize(
    "elements, coords",
    [([1], [0.0, 0.0, 0.0]), ([16], [1.0, 2.0, 3.0]), ([6, 6], [0.0, 0.0, 0.0, 1.54, 0.0, 0.0])],
)
def test_eem_neutral_cases(elements, coords):
    r = alpha.eem_charges(elements, coords)
    assert r.charges == pytest.approx([0.0] * len(elements), abs=1e-14)


@pytest.mark.parametrize("name", sorted(REFERENCE))
def test_energy_and_charges_match_reference(name):
    sys = REFERENCE[name]
    q = alpha.eem_charges(sys["elements"], sys["coords"])
    assert q.charges == pytest.approx(sys["charges"], abs=1e-12)
    assert q.total_charge == pytest.approx(0.0, abs=1e-13)
    e = alpha.reaxff_energy(sys["elements"], sys["coords"])
    assert e.bonded == pytest.approx(sys["bonded"]["total"], rel=1e-11, abs=1e-11)
    assert e.coulomb == pytest.approx(sys["coulomb"], rel=1e-11, abs=1e-11)
    assert e.van_der_waals == pytest.approx(sys["van_der_waals"], rel=1e-11, abs=1e-11)
    assert e.total == e.van_der_waals + (e.coulomb + e.bonded)


def test_two_atoms_get_opposite_charges():
    # Closed form of the 3 x 3 system: q_O = (chi_H - chi_O) / (2 eta_O + 2 eta_H - 2 J),
    # J = 14.4 / (r^3 + gamma^-3)^(1/3) with gamma = sqrt(gamma_O gamma_H).
    r = alpha.eem_charges([8, 1], [0.0, 0.0, 0.0, 0.97, 0.0, 0.0])
    g = math.sqrt(1.0898 * 0.8203)
    j = 14.4 / (0.97**3 + g**-3) ** (1 / 3)
    q_o = (3.7248 - 8.5) / (2 * 8.3122 + 2 * 9.6093 - 2 * j)
    assert r.charges[0] == pytest.approx(q_o, rel=1e-12)
    assert r.charges[1] == pytest.approx(-r.charges[0], abs=1e-15)


def test_eem_charges_have_chemical_signs():
    water = alpha.eem_charges([8, 1, 1], [0.0, 0.0, 0.0, 0.7572, 0.5865, 0.0, -0.7572, 0.5865, 0.0]).charges
    assert water[0] < 0 < water[1]
    assert water[1] == pytest.approx(water[2], abs=1e-12)
    methanol = REFERENCE["methanol"]
    q = alpha.eem_charges(methanol["elements"], methanol["coords"]).charges
    assert min(range(6), key=q.__getitem__) == 1  # the oxygen
    assert max(range(6), key=q.__getitem__) == 5  # the hydroxyl hydrogen
    assert sum(q) == pytest.approx(0.0, abs=1e-12)


def test_gradient_energy_equals_energy_total_and_differences():
    g = alpha.reaxff_gradient(*WATER)
    e = alpha.reaxff_energy(*WATER)
    assert g.energy_kcal_mol == pytest.approx(e.total, rel=1e-13)
    assert len(g.gradient) == 9
    h = 1e-4
    for k in range(9):
        plus, minus = list(WATER[1]), list(WATER[1])
        plus[k] += h
        minus[k] -= h
        fd = (alpha.reaxff_energy(WATER[0], plus).total - alpha.reaxff_energy(WATER[0], minus).total) / (2 * h)
        assert g.gradient[k] == pytest.approx(fd, rel=1e-3, abs=1e-3)


def test_sulfur_is_accepted_everywhere():
    elements, coords = [16, 1, 1], [0.0, 0.0, 0.0, 1.336, 0.0, 0.0, -0.05, 1.335, 0.1]
    assert len(alpha.eem_charges(elements, coords).charges) == 3
    assert math.isfinite(alpha.reaxff_energy(elements, coords).total)
    assert len(alpha.reaxff_gradient(elements, coords).gradient) == 9
