import json
import math
import pathlib

import pytest

import tessanor

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"
# NumPy transcriptions of the reduced PM3 model and the GFN1 fixed point
# (scripts/semiempirical_reference.py).
REFERENCE = json.loads((DATA / "semiempirical_reference.json").read_text())

GFN1_ATTRIBUTES = [
    "orbital_energies", "total_energy", "repulsive_energy", "dispersion_energy", "electronic_energy", "n_basis",
    "n_electrons", "homo_energy", "lumo_energy", "gap", "mulliken_charges", "shell_charges", "converged",
    "scc_iterations",
]


def public_attributes(obj):
    return [a for a in type(obj).__dict__ if not a.startswith("_")]


@pytest.mark.parametrize("entry", REFERENCE["gfn1"][::3], ids=lambda e: e["name"])
def test_gfn1_matches_fixed_point(entry):
    r = tessanor.gfn1_calculate(entry["elements"], entry["coords"])
    assert public_attributes(r) == GFN1_ATTRIBUTES
    assert r.converged is True
    assert r.total_energy == pytest.approx(entry["total_energy"], abs=1e-4)
    assert r.mulliken_charges == pytest.approx(entry["mulliken_charges"], abs=1e-4)
    for got, want in zip(r.shell_charges, entry["shell_charges"]):
        assert got == pytest.approx(want, abs=1e-4)
    assert r.total_energy == pytest.approx(r.dispersion_energy + r.electronic_energy + r.repulsive_energy)


def test_gfn1_unconverged_molecule_reports_it():
    water = next(e for e in REFERENCE["xtb"] if e["name"] == "water")
    r = tessanor.gfn1_calculate(water["elements"], water["coords"])
    assert r.converged is False and r.scc_iterations == 100
    assert math.isfinite(r.total_energy)
    assert sum(r.mulliken_charges) == pytest.approx(0.0, abs=1e-10)


@pytest.mark.parametrize(
    "function, elements, coords, error, text",
    [
        (tessanor.pm3_calculate, [1], [0.0, 0.0, 0.0, 1.0], ValueError, "coords length 4 != elements.len() * 3 = 3"),
        (tessanor.pm3_calculate, [], [], RuntimeError, "No basis functions"),
        (tessanor.pm3_calculate, [92], [0.0, 0.0, 0.0], RuntimeError, "PM3 parameters not available for Z=92"),
        (tessanor.pm3_calculate, [28], [0.0, 0.0, 0.0], RuntimeError, "PM3 basis has 4 orbitals for 5 electron pairs"),
        (tessanor.pm3_calculate, [6, 1, 1, 1], [0, 0, 0, 1.09, 0, 0, -0.36, 1.03, 0, -0.36, -0.51, 0.89],
         RuntimeError, "PM3 needs an even number of electrons; got 7"),
        (tessanor.pm3_calculate, [6, 8], [0, 0, 0, 1.2, 0, float("nan")], RuntimeError,
         "non-finite coordinate for atom 1"),
        (tessanor.gfn1_calculate, [11], [0.0, 0.0], ValueError, "coords length 2 != elements.len() * 3 = 3"),
        (tessanor.gfn1_calculate, [6, 11], [0, 0, 0, 2, 0, 0], RuntimeError, "Element Z=11 not supported by GFN1-xTB"),
        (tessanor.gfn1_calculate, [1], [0, 0, 0], RuntimeError, "GFN1-xTB needs an even number of electrons; got 1"),
        (tessanor.gfn1_calculate, [], [], RuntimeError, "No basis functions"),
    ],
)
def test_errors(function, elements, coords, error, text):
    with pytest.raises(error) as info:
        function(elements, coords)
    assert str(info.value) == text


def test_arguments_and_result_classes():
    with pytest.raises(TypeError):
        tessanor.pm3_calculate("CC", [0.0] * 6)
    r = tessanor.gfn1_calculate(elements=[44], coords=[0.0, 0.0, 0.0])
    assert r.n_basis == 9 and r.n_electrons == 8
    assert isinstance(r.shell_charges, list) and len(r.shell_charges[0]) == 3
    with pytest.raises(AttributeError):
        r.total_energy = 0.0
    first = r.orbital_energies
    first.append(1.0)
    assert len(r.orbital_energies) == 9
