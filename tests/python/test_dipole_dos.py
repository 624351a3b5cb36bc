"""The EHT Mulliken dipole and the Gaussian density of states."""
import math

import pytest

import tessanor

H2 = [0.0, 0.0, 0.0, 0.0, 0.0, 0.74]
WATER = [0.0, 0.0, 0.1173, 0.0, 0.7572, -0.4692, 0.0, -0.7572, -0.4692]
H = [0.0, 0.0, 0.0]


def test_dipole_of_a_homonuclear_diatomic():
    d = tessanor.dipole([1, 1], H2)
    assert d.vector == pytest.approx([0, 0, 0], abs=1e-12) and d.unit == "Debye"
    assert d.nuclear_dipole == pytest.approx([0, 0, 4.80321 * 0.74], rel=1e-14)
    assert d.electronic_dipole == pytest.approx([-v for v in d.nuclear_dipole], rel=1e-12)
    assert repr(d) == "DipoleResult(0.000 Debye, decomposed=true)"


def test_water_dipole_lies_on_the_bisector():
    d = tessanor.dipole([8, 1, 1], WATER)
    assert abs(d.vector[0]) < 1e-12 and abs(d.vector[1]) < 1e-12 and d.magnitude > 1.0
    assert isinstance(d.vector, list) and isinstance(d.nuclear_dipole, list)


def test_hydrogen_atom_dos_peak_and_area():
    r = tessanor.dos([1], H)
    assert len(r.energies) == 500 and r.energies[0] == -30.0 and r.energies[-1] == pytest.approx(5.0, abs=1e-12)
    peak = max(range(500), key=lambda k: r.total_dos[k])
    assert peak == 234 and r.total_dos[peak] == pytest.approx(1.3286, abs=5e-5)
    assert r.total_dos[peak] < 1 / (0.3 * math.sqrt(2 * math.pi))
    assert sum(r.total_dos) * 35 / 499 == pytest.approx(1.0, abs=1e-6)
    assert repr(r) == "DosResult(n_points=500, sigma=0.30 eV)"


def test_dos_integrates_to_the_orbital_count():
    n_orbitals = len(tessanor.eht_calculate([8, 1, 1], WATER).energies)
    r = tessanor.dos([8, 1, 1], WATER, sigma=0.3, e_min=-60.0, e_max=30.0, n_points=9001)
    step = 90.0 / 9000
    area = step * (sum(r.total_dos) - 0.5 * (r.total_dos[0] + r.total_dos[-1]))
    assert area == pytest.approx(n_orbitals, abs=1e-6)


@pytest.mark.parametrize("kwargs, grid", [
    ({"n_points": 0}, []),
    ({"n_points": 1}, [-30.0]),
    ({"n_points": 2}, [-30.0, 5.0]),
    ({"n_points": 3, "e_min": 5.0, "e_max": -30.0}, [5.0, -12.5, -30.0]),
])
def test_dos_grid(kwargs, grid):
    r = tessanor.dos([1], H, **kwargs)
    assert r.energies == grid and len(r.total_dos) == len(grid) and r.sigma == 0.3


@pytest.mark.parametrize("kwargs, text", [
    ({"sigma": 0.0}, "sigma must be positive and finite"),
    ({"sigma": -0.3}, "sigma must be positive and finite"),
    ({"sigma": math.nan}, "sigma must be positive and finite"),
    ({"sigma": math.inf}, "sigma must be positive and finite"),
    ({"n_points": 10_000_001}, "n_points must be at most 10000000"),
])
def test_dos_refuses_bad_arguments_before_the_eht_run(kwargs, text):
    with pytest.raises(ValueError) as e:
        tessanor.dos([2], H, **kwargs)  # helium would fail only in the EHT run
    assert str(e.value) == text


def test_dos_signature_hides_the_e_min_default():
    assert tessanor.dos.__text_signature__ == "(elements, coords, sigma=0.3, e_min=..., e_max=5.0, n_points=500)"
