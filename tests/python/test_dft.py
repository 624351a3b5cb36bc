"""Kohn–Sham single points through alpha.dft_calculate."""
import json
import math
import pathlib

import pytest

from tessanor import alpha

HARTREE_EV = 27.211386245988
WATER = ([8, 1, 1], [0, 0, 0.1173, 0, 0.7572, -0.4692, 0, -0.7572, -0.4692])
H2 = ([1, 1], [0, 0, 0, 0, 0, 0.74])


@pytest.mark.parametrize("method,same_as", [("PBE", "pbe"), ("Pbe", "pbe"), ("Svwn", "svwn"), ("LDA", "svwn"),
                                            ("lda", "svwn")])
def test_method_names_select_functionals(method, same_as):
    assert alpha.dft_calculate(*H2, method).energy == alpha.dft_calculate(*H2, same_as).energy


def test_default_is_pbe_and_functionals_differ():
    assert alpha.dft_calculate(*H2).energy == alpha.dft_calculate(*H2, "pbe").energy
    assert alpha.dft_calculate(*H2, "svwn").energy != alpha.dft_calculate(*H2, "pbe").energy


@pytest.mark.parametrize("method", ["b3lyp", "", "hf3c", " pbe"])
def test_unknown_method_refused(method):
    with pytest.raises(ValueError) as e:
        alpha.dft_calculate(*H2, method)
    assert str(e.value) == f"Unknown DFT method '{method}'. Supported: svwn, lda, pbe"


@pytest.mark.parametrize("elements,coords,exc,text", [
    ([1, 1], [0, 0, 0, 0, 0], ValueError, "coords length 5 != elements.len() * 3 = 6"),
    ([1, 1], [0.0] * 9, ValueError, "coords length 9 != elements.len() * 3 = 6"),
    ([1], [0, 0, 0], RuntimeError, "KS-DFT requires at least 2 electrons"),
    ([], [], RuntimeError, "KS-DFT requires at least 2 electrons"),
    ([3], [0, 0, 0], RuntimeError, "KS-DFT basis not available for Z=3"),
    ([1, 1, 1], [0, 0, 0, 0, 0, 0.74, 0, 0, 1.48], ValueError,
     "charge 0 leaves 3 electrons, and KS-DFT needs an even number of electrons: pass charge=1 or charge=-1 for an "
     "ion with paired electrons; a radical (uhf=1) needs gfn2_calculate or gfn1_calculate"),
    ([4], [0, 0, 0], RuntimeError, "KS-DFT basis not available for Z=4"),
    ([0, 1, 1], [0, 0, 0, 0, 0, 1, 0, 0, 2], ValueError, "elements[0] is 0: atomic numbers run from 1 to 118"),
    ([1, 1], [0, 0, 0, 0, 0, 0.01], RuntimeError, "atoms 0 and 1 coincide"),
    ([1, 1], [0, 0, 0, 0, float("nan"), 0.7], ValueError, "coords[4] is nan: every coordinate must be finite"),
])
def test_refusals(elements, coords, exc, text):
    with pytest.raises(exc) as e:
        alpha.dft_calculate(elements, coords)
    assert str(e.value) == text


def test_coordinate_check_comes_before_the_name_check():
    with pytest.raises(ValueError, match="coords length"):
        alpha.dft_calculate([1, 1], [0.0] * 5, "b3lyp")


def test_helium_has_no_virtual_orbital():
    r = alpha.dft_calculate([2], [0, 0, 0], "svwn")
    assert r.n_basis == 1
    assert len(r.orbital_energies) == 1
    assert r.lumo_energy == 0.0
    assert r.gap == 0.0
    assert r.homo_energy == r.orbital_energies[0] < 0


def test_h2_converges_with_zero_charges():
    r = alpha.dft_calculate(*H2, "pbe")
    assert r.converged and r.scf_iterations >= 2
    assert r.mulliken_charges == pytest.approx([0.0, 0.0], abs=1e-10)
    assert r.orbital_energies[0] == r.homo_energy
    assert r.orbital_energies[1] == r.lumo_energy
    assert r.gap == pytest.approx(r.lumo_energy - r.homo_energy, abs=0)


def test_water_units():
    r = alpha.dft_calculate(*WATER, "svwn")
    # PySCF RKS on the same basis and grid (tests/data/dft_reference.json).
    assert r.energy / HARTREE_EV == pytest.approx(-74.73151544552782, abs=1e-6)
    assert r.nuclear_repulsion == pytest.approx(9.19, abs=0.05)
    assert -10 < r.xc_energy < -8
    assert r.orbital_energies[4] == r.homo_energy
    assert sorted(r.orbital_energies) == r.orbital_energies
    assert r.n_basis == 7 and math.isclose(sum(r.mulliken_charges), 0.0, abs_tol=1e-10)


def test_docstring_and_signature():
    assert alpha.dft_calculate.__text_signature__ == '(elements, coords, method="pbe", charge=0, uhf=None, gradient=False)'
    assert '    method (str): ``"svwn"`` (LDA) or ``"pbe"`` (GGA, default).' in alpha.dft_calculate.__doc__.splitlines()


# PySCF RKS with its grid response on the library's grid
# (scripts/reference/dft_gradient_reference.py); hartree/bohr.
DFT_GRADIENTS = json.loads((pathlib.Path(__file__).resolve().parents[1] / "data" /
                            "dft_gradient_reference.json").read_text())["molecules"]
BOHR_PER_ANGSTROM = 1.8897259886


@pytest.mark.parametrize("name", sorted(DFT_GRADIENTS))
@pytest.mark.parametrize("method", ["svwn", "pbe"])
def test_gradient_matches_pyscf_with_grid_response(name, method):
    ref = DFT_GRADIENTS[name]
    r = alpha.dft_calculate(ref["elements"], ref["coords"], method, gradient=True)
    assert r.converged
    per_bohr = [g / (HARTREE_EV * BOHR_PER_ANGSTROM) for g in r.gradient]
    assert per_bohr == pytest.approx(ref[method]["gradient"], abs=1e-5)
    largest = max(abs(g) for g in r.gradient)
    for axis in range(3):
        assert abs(math.fsum(r.gradient[axis::3])) < 1e-8 * largest


def test_gradient_only_on_request_and_nothing_else_changes():
    ref = DFT_GRADIENTS["water_bent"]
    plain = alpha.dft_calculate(ref["elements"], ref["coords"])
    with_gradient = alpha.dft_calculate(ref["elements"], ref["coords"], gradient=True)
    assert plain.gradient is None and len(with_gradient.gradient) == 9
    for attr in ["energy", "orbital_energies", "mulliken_charges", "scf_iterations", "xc_energy"]:
        assert getattr(plain, attr) == getattr(with_gradient, attr)
