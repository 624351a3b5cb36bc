"""`nonpolar_solvation` and `gb_solvation`: HCT Born radii against numerical
quadrature of the descreening integral and an independent NumPy
implementation, Still's generalized-Born sum against a NumPy double sum
(scripts/reference/gb_reference.py), the analytic single ion, and the argument checks."""
import json
import math
import pathlib

import pytest

import tessanor

DATA = json.loads((pathlib.Path(__file__).resolve().parent.parent / "data" / "gb_reference.json").read_text())
RHO = {1: 0.96, 6: 1.36, 7: 1.2400000000000002, 8: 1.2160000000000002, 16: 1.4400000000000002, 53: 1.584}
WATER = ([8, 1, 1], [0.0, 0.0, 0.0, 0.9572, 0.0, 0.0, -0.23999, 0.926627, 0.0])
TAU = -166.025 * (1.0 - 1.0 / 78.5)


def test_lone_carbon_non_polar_term():
    r = tessanor.nonpolar_solvation([6], [0.0, 0.0, 0.0])
    assert r.atom_contributions[0] == pytest.approx(1.4491538592, abs=1e-9)
    assert r.energy_kcal_mol == r.atom_contributions[0]
    assert r.total_sasa == pytest.approx(4 * math.pi * 3.1**2, abs=1e-9)


def test_water_non_polar_signs_and_sums():
    r = tessanor.nonpolar_solvation(*WATER)
    assert r.atom_contributions[0] < 0 < min(r.atom_contributions[1:])
    assert r.energy_kcal_mol == pytest.approx(sum(r.atom_contributions), rel=1e-15)
    assert r.total_sasa == pytest.approx(sum(r.atom_sasa), rel=1e-15)


@pytest.mark.parametrize("probe", [1.4, 0.0])
@pytest.mark.parametrize("m", DATA["molecules"][:8], ids=[m["smiles"] for m in DATA["molecules"][:8]])
def test_non_polar_areas_are_those_of_sasa(m, probe):
    areas = tessanor.nonpolar_solvation(m["elements"], m["coords"], probe).atom_sasa
    assert areas == tessanor.sasa(m["elements"], m["coords"], probe).atom_sasa


@pytest.mark.parametrize(
    "case", DATA["pairs"], ids=[f"{c['elements'][0]}-{c['elements'][1]}@{c['distance']}" for c in DATA["pairs"]]
)
def test_two_atom_born_radii_equal_the_descreening_integral(case):
    z0, z1 = case["elements"]
    radii = tessanor.gb_solvation([z0, z1], [0.0, 0.0, 0.0, 0.0, 0.0, case["distance"]], [0.0, 0.0]).born_radii
    assert 1 / RHO[z0] - 1 / radii[0] == pytest.approx(case["integral_01"], abs=1e-9)
    assert 1 / RHO[z1] - 1 / radii[1] == pytest.approx(case["integral_10"], abs=1e-9)


def test_lone_atom_born_radius_is_intrinsic():
    assert tessanor.gb_solvation([6], [0.0, 0.0, 0.0], [0.0]).born_radii == [1.36]
    assert tessanor.gb_solvation([7], [0.0, 0.0, 0.0], [0.0]).born_radii == [1.2400000000000002]


def test_water_born_radii_are_descreened_but_modest():
    radii = tessanor.gb_solvation(*WATER, [-0.834, 0.417, 0.417]).born_radii
    for z, r in zip(WATER[0], radii):
        assert RHO[z] < r < 2.0


@pytest.mark.parametrize("m", DATA["molecules"], ids=[m["smiles"] for m in DATA["molecules"]])
def test_molecules_match_the_numpy_implementation(m):
    r = tessanor.gb_solvation(m["elements"], m["coords"], m["charges"])
    assert r.born_radii == pytest.approx(m["born_radii"], abs=1e-10)
    assert r.electrostatic_energy_kcal_mol == pytest.approx(m["electrostatic_energy_kcal_mol"], rel=1e-10)
    assert r.total_energy_kcal_mol == r.electrostatic_energy_kcal_mol + r.nonpolar_energy_kcal_mol
    assert r.nonpolar_energy_kcal_mol == tessanor.nonpolar_solvation(m["elements"], m["coords"]).energy_kcal_mol


@pytest.mark.parametrize("q", [1.0, -1.0, 2.0, 0.3])
def test_single_ion_is_the_born_energy(q):
    r = tessanor.gb_solvation([6], [0.5, 0.5, 0.5], [q])
    assert r.electrostatic_energy_kcal_mol == pytest.approx(TAU * q * q / 1.36, rel=1e-14)
    if q == 1.0:
        assert r.electrostatic_energy_kcal_mol == pytest.approx(-120.5220822405, abs=1e-9)


def test_equal_dielectrics_and_zero_charges_give_no_electrostatics():
    m = DATA["molecules"][0]
    same = tessanor.gb_solvation(m["elements"], m["coords"], m["charges"], 4.0, 4.0)
    assert same.electrostatic_energy_kcal_mol == 0.0
    assert same.total_energy_kcal_mol == same.nonpolar_energy_kcal_mol
    tiny = tessanor.gb_solvation(m["elements"], m["coords"], [5e-13] * len(m["elements"]))
    assert tiny.electrostatic_energy_kcal_mol == 0.0


def test_result_echoes_inputs():
    elements, coords = WATER
    charges = [-0.8, 0.4, 0.4]
    r = tessanor.gb_solvation(elements, coords, charges, solvent_dielectric=30.0, solute_dielectric=2.0)
    assert r.charges == charges
    assert (r.solvent_dielectric, r.solute_dielectric) == (30.0, 2.0)
    # An extra charge would be echoed as if it belonged to an atom.
    with pytest.raises(ValueError, match=r"^charges length 5 != elements 3$"):
        tessanor.gb_solvation(elements, coords, charges + [7.0, -3.0], 30.0, 2.0)


def test_probe_zero_gives_bare_spheres():
    r = tessanor.nonpolar_solvation([6, 1], [0.0, 0.0, 0.0, 0.0, 0.0, 10.0], 0.0)
    assert r.atom_sasa == pytest.approx([4 * math.pi * 1.7**2, 4 * math.pi * 1.2**2], abs=1e-9)


def test_empty_input():
    r = tessanor.nonpolar_solvation([], [])
    assert (r.atom_sasa, r.atom_contributions, r.energy_kcal_mol, r.total_sasa) == ([], [], 0.0, 0.0)
    g = tessanor.gb_solvation([], [], [])
    assert (g.born_radii, g.electrostatic_energy_kcal_mol, g.total_energy_kcal_mol) == ([], 0.0, 0.0)


@pytest.mark.parametrize("fn", ["nonpolar_solvation", "gb_solvation"])
def test_coordinate_count_is_checked(fn):
    args = ([6, 6], [0.0] * 7) + (([0.0, 0.0],) if fn == "gb_solvation" else ())
    with pytest.raises(ValueError, match=r"^coords length 7 != 3 \* elements 2$"):
        getattr(tessanor, fn)(*args)


def test_short_charge_list_is_refused():
    with pytest.raises(ValueError, match="^charges length 1 != elements 3$"):
        tessanor.gb_solvation(*WATER, [0.1])


@pytest.mark.parametrize("probe", [-0.5, float("nan"), float("inf")])
def test_probe_must_be_finite_and_non_negative(probe):
    with pytest.raises(ValueError, match="^probe_radius must be finite and non-negative$"):
        tessanor.nonpolar_solvation(*WATER, probe)
    with pytest.raises(ValueError, match="^probe_radius must be finite and non-negative$"):
        tessanor.gb_solvation(*WATER, [0.0] * 3, probe_radius=probe)


def test_docstrings_and_signatures():
    doc = "Non-polar solvation energy from SASA with atomic solvation parameters."
    assert tessanor.nonpolar_solvation.__doc__.startswith(doc)
    assert tessanor.gb_solvation.__doc__.startswith("Generalized Born solvation energy (electrostatic + non-polar).")
    assert tessanor.gb_solvation.__text_signature__ == (
        "(elements, coords, charges, solvent_dielectric=78.5, solute_dielectric=1.0, probe_radius=1.4)"
    )


@pytest.mark.parametrize("arg", ["coords", "charges"])
def test_text_arguments_are_refused(arg):
    kwargs = {"elements": [6], "coords": [0.0, 0.0, 0.0], "charges": [0.0]}
    kwargs[arg] = "abc"
    with pytest.raises(TypeError, match=f"^argument '{arg}': "):
        tessanor.gb_solvation(**kwargs)
