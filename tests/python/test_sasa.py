"""`sasa`: Shrake–Rupley areas against RDKit's FreeSASA (Lee–Richards, 200
slices) and an independent NumPy loop (scripts/reference/sasa_reference.py), analytic
sphere areas, probe handling and the argument checks."""
import json
import math
import pathlib

import pytest

import tessanor

DATA = json.loads((pathlib.Path(__file__).resolve().parent.parent / "data" / "sasa_reference.json").read_text())
MOLECULES = DATA["molecules"]
RADII = {1: 1.2, 5: 1.92, 7: 1.55, 8: 1.52, 9: 1.47, 14: 2.1, 15: 1.8, 16: 1.8, 17: 1.75, 34: 1.9, 35: 1.85, 53: 1.98}


def test_reference_set_is_large_enough():
    assert len(MOLECULES) >= 50


@pytest.mark.parametrize("m", MOLECULES, ids=[m["smiles"] for m in MOLECULES])
def test_agrees_with_lee_richards_and_the_numpy_loop(m):
    r = tessanor.sasa(m["elements"], m["coords"])
    lr = m["lee_richards"]
    # The 960-point spiral's own discretisation is about 0.6 % and 0.8 Å².
    assert r.total_sasa == pytest.approx(sum(lr), rel=0.01)
    assert max(abs(a - b) for a, b in zip(r.atom_sasa, lr)) < 1.5
    # Same points, same burial test: the same verdicts.
    assert r.atom_sasa == pytest.approx(m["shrake_rupley_numpy"], abs=1e-9)
    assert r.total_sasa == pytest.approx(sum(r.atom_sasa), rel=1e-14)
    assert r.num_points == 960 and r.probe_radius == 1.4


@pytest.mark.parametrize("z", [1, 5, 6, 7, 8, 9, 11, 14, 15, 16, 17, 26, 34, 35, 53])
@pytest.mark.parametrize("probe", [0.0, 1.4, 2.5])
def test_lone_atom_is_its_whole_sphere(z, probe):
    r = tessanor.sasa([z], [1.0, -2.0, 0.5], probe_radius=probe)
    assert r.atom_sasa[0] == pytest.approx(4 * math.pi * (RADII.get(z, 1.7) + probe) ** 2, abs=1e-9)


def test_lone_carbon_value_and_repr():
    r = tessanor.sasa([6], [0.0, 0.0, 0.0])
    assert r.total_sasa == pytest.approx(120.76282160399, abs=1e-9)
    assert repr(r) == "SasaResult(total=120.76 Å², n_atoms=1, probe=1.40 Å)"
    assert str(r) == repr(r)


@pytest.mark.parametrize(
    "probe, reported", [(1.4 + 1e-11, 1.4), (1.4 - 5e-11, 1.4), (1.5, 1.5), (1.4 + 1e-9, 1.4 + 1e-9), (0.0, 0.0)]
)
def test_probe_snapping(probe, reported):
    assert tessanor.sasa([6], [0.0, 0.0, 0.0], probe).probe_radius == reported


def test_empty_input():
    r = tessanor.sasa([], [])
    assert r.atom_sasa == [] and r.total_sasa == 0.0


def test_coordinate_count_must_be_three_per_element():
    with pytest.raises(ValueError, match=r"^coords length 7 != 3 \* elements 2$"):
        tessanor.sasa([6, 6], [0.0] * 7)
    with pytest.raises(ValueError, match=r"^coords length 3 != 3 \* elements 2$"):
        tessanor.sasa([6, 6], [0.0] * 3)


@pytest.mark.parametrize("probe", [-0.1, -1.5, float("nan"), float("inf"), float("-inf")])
def test_probe_must_be_finite_and_non_negative(probe):
    with pytest.raises(ValueError, match="^probe_radius must be finite and non-negative$"):
        tessanor.sasa([6], [0.0, 0.0, 0.0], probe)


def test_text_for_coords_is_refused():
    with pytest.raises(TypeError, match="^argument 'coords': "):
        tessanor.sasa([6], "0 0 0")
