"""UV-Vis spectra from EHT orbitals: the coefficient-overlap spectrum and the
simplified TDA, against an independent NumPy re-implementation."""
import json
import math
import pathlib

import numpy as np
import pytest

import tessanor

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"
# scripts/reference/uvvis_reference.py: PySCF overlaps, scipy eigenpairs, NumPy spectra.
REFERENCE = json.loads((DATA / "uvvis_reference.json").read_text())["molecules"]
BY_NAME = {m["name"]: m for m in REFERENCE}

H2 = [0.0, 0.0, 0.0, 0.0, 0.0, 0.74]
BOHR = 1.8897259885789233
UVVIS_NOTES = [
    "Exploratory UV-Vis-like spectrum from EHT MO energy differences and coefficient-overlap intensity proxy.",
    "This is a qualitative visualization aid, not a calibrated excited-state method (no CI/TDDFT).",
]
STDA_NOTES = [
    "sTDA UV-Vis spectrum using internally consistent EHT MO transitions with {} broadening (σ = {} eV).",
    "Oscillator strengths derive from AO-center transition dipoles in a one-center approximation; deep-UV bands "
    "are more reliable than visible-edge intensities.",
    "Molar absorptivity (ε) values are semi-quantitative; use for trend analysis and peak identification.",
]


def assert_curve(got, want, rel=1e-9):
    want = np.array(want)
    assert len(got) == len(want)
    assert np.max(np.abs(np.array(got) - want)) <= rel * max(np.max(np.abs(want)), 1e-300)


def assert_rows(objects, rows, fields, rel=1e-9):
    assert len(objects) == len(rows)
    for o, row in zip(objects, rows):
        for name, want in zip(fields, row):
            if name in ("from_mo", "to_mo"):
                assert getattr(o, name) == want
            else:
                assert getattr(o, name) == pytest.approx(want, rel=rel)


def trapezoid(y, x):
    y, x = np.asarray(y), np.asarray(x)
    return float(np.sum(0.5 * (y[1:] + y[:-1]) * np.diff(x)))


def transform(coords, shift):
    a, b = 0.9, -0.4
    rz = np.array([[math.cos(a), -math.sin(a), 0], [math.sin(a), math.cos(a), 0], [0, 0, 1]])
    rx = np.array([[1, 0, 0], [0, math.cos(b), -math.sin(b)], [0, math.sin(b), math.cos(b)]])
    return (np.array(coords).reshape(-1, 3) @ (rz @ rx).T + shift).ravel().tolist()


def h2_exact():
    e = tessanor.eht_calculate([1, 1], H2).energies
    s = (-13.6 - e[0]) / (e[0] - 1.75 * -13.6)  # the H–H overlap from the bonding level
    mu = 0.74 * BOHR / (2 * math.sqrt(1 - s * s))
    return e[1] - e[0], s, mu


# ------------------------------------------------------ independent reference


@pytest.mark.parametrize("mol", REFERENCE, ids=[m["name"] for m in REFERENCE])
def test_spectra_match_independent_recomputation(mol):
    el, co = mol["elements"], mol["coords"]
    u = tessanor.uvvis_spectrum(el, co)
    ref = mol["uvvis"]
    assert u.energies_ev == pytest.approx(ref["energies"], rel=1e-12)
    assert_curve(u.intensities, ref["intensities"])
    assert_rows(u.peaks, ref["peaks"], ["energy_ev", "wavelength_nm", "intensity", "from_mo", "to_mo"])

    for spectrum, kwargs in [("stda", {}),
                             ("stda_lorentzian_wide", dict(sigma=0.5, e_min=0.0, e_max=40.0, n_points=800,
                                                           broadening="Lorentzian"))]:
        s = tessanor.stda_uvvis(el, co, **kwargs)
        ref = mol[spectrum]
        assert s.energies_ev == pytest.approx(ref["energies"], rel=1e-12, abs=1e-15)
        assert s.wavelengths_nm == pytest.approx(ref["wavelengths"], rel=1e-12)
        assert_curve(s.absorptivity, ref["absorptivity"])
        assert_rows(s.excitations, ref["excitations"],
                    ["energy_ev", "wavelength_nm", "oscillator_strength", "from_mo", "to_mo", "transition_dipole"])


def test_reference_exercises_both_caps():
    assert any(len(m["uvvis"]["peaks"]) == 24 for m in REFERENCE)
    assert any(m["stda"]["n_excitations"] > 50 for m in REFERENCE)
    assert max(len(m["elements"]) for m in REFERENCE) > 40


# ---------------------------------------------------------------- analytic H₂


def test_hydrogen_molecule_exact_values():
    de, s, mu = h2_exact()
    u = tessanor.uvvis_spectrum([1, 1], H2, e_max=30.0)
    assert len(u.peaks) == 1
    p = u.peaks[0]
    assert (p.from_mo, p.to_mo) == (0, 1)
    assert p.energy_ev == pytest.approx(de, rel=1e-12)
    assert p.intensity == pytest.approx(1 / (1 - s * s), rel=1e-10)
    assert p.wavelength_nm == pytest.approx(1239.841984 / de, rel=1e-14)
    x = tessanor.stda_uvvis([1, 1], H2, e_max=30.0)
    [e] = x.excitations
    assert e.transition_dipole == pytest.approx(4.80321 * mu, rel=1e-10)
    assert e.oscillator_strength == pytest.approx(2 / 3 * (de / 27.2114) * mu * mu, rel=1e-10)


# ---------------------------------------------------------------- invariance


@pytest.mark.parametrize("name", ["formaldehyde", "pyridine", "thiophene"])
def test_translation_and_rotation_leave_spectra_unchanged(name):
    mol = BY_NAME[name]
    el, co = mol["elements"], mol["coords"]
    moved = transform(co, np.array([30.0, -20.0, 50.0]))
    for f in (tessanor.uvvis_spectrum, tessanor.stda_uvvis):
        a, b = f(el, co), f(el, moved)
        rows_a = a.peaks if f is tessanor.uvvis_spectrum else a.excitations
        rows_b = b.peaks if f is tessanor.uvvis_spectrum else b.excitations
        assert [(r.from_mo, r.to_mo) for r in rows_a] == [(r.from_mo, r.to_mo) for r in rows_b]
        curve = "intensities" if f is tessanor.uvvis_spectrum else "absorptivity"
        assert_curve(getattr(b, curve), getattr(a, curve))
        # Moved, the eigen-solver rounds differently: coefficients shift by
        # about eps ||H|| / (closest level spacing, 0.06 eV) ~ 1e-12, and a
        # transition dipole by that times its ~100 bohr distance from the
        # origin, so oscillator strengths get an absolute allowance of 1e-9.
        value, allowance = ("intensity", 1e-12) if f is tessanor.uvvis_spectrum else ("oscillator_strength", 1e-9)
        for ra, rb in zip(rows_a, rows_b):
            assert rb.energy_ev == pytest.approx(ra.energy_ev, rel=1e-9)
            assert getattr(rb, value) == pytest.approx(getattr(ra, value), rel=1e-9, abs=allowance)


def test_stda_absorptivity_of_a_symmetric_molecule_is_invariant():
    # Benzene: degenerate sets split their pairs by the solver's basis, but
    # the absorptivity sums |μ|² over each set.
    c, h = 1.397, 2.481
    co = []
    for k in range(6):
        t = math.pi / 3 * k
        co += [c * math.cos(t), c * math.sin(t), 0.0]
    for k in range(6):
        t = math.pi / 3 * k
        co += [h * math.cos(t), h * math.sin(t), 0.0]
    el = [6] * 6 + [1] * 6
    a = tessanor.stda_uvvis(el, co, e_max=20.0)
    b = tessanor.stda_uvvis(el, transform(co, np.array([30.0, -20.0, 50.0])), e_max=20.0)
    assert_curve(b.absorptivity, a.absorptivity)


# ---------------------------------------------------------------- broadening


def test_broadened_areas_equal_the_line_sums():
    mol = BY_NAME["water"]
    el, co = mol["elements"], mol["coords"]
    u = tessanor.uvvis_spectrum(el, co, e_min=0.0, e_max=60.0, n_points=6001)
    assert len(u.peaks) < 24  # every pair is a peak
    assert trapezoid(u.intensities, u.energies_ev) == pytest.approx(sum(p.intensity for p in u.peaks), rel=1e-6)
    s = tessanor.stda_uvvis(el, co, e_min=0.0, e_max=60.0, n_points=6001)
    total_f = sum(e.oscillator_strength for e in s.excitations)
    assert trapezoid(s.absorptivity, s.energies_ev) == pytest.approx(28700 * total_f, rel=1e-6)


def test_isolated_lorentzian_line_height():
    de, _, _ = h2_exact()
    s = tessanor.stda_uvvis([1, 1], H2, sigma=0.2, e_min=de - 1.0, e_max=de + 1.0, n_points=3,
                            broadening="Lorentzian")
    [e] = s.excitations
    assert s.absorptivity[1] == pytest.approx(28700 * e.oscillator_strength / (math.pi * 0.2), rel=1e-12)


# ---------------------------------------------------------------- cases


@pytest.mark.parametrize("n_points, e_min, e_max, grid", [
    (0, 0.5, 8.0, [0.5, 8.0]),
    (1, 0.5, 8.0, [0.5, 8.0]),
    (2, 3.0, 1.0, [3.0, 3.0 + 1e-6]),
    (3, 1.0, 2.0, [1.0, 1.5, 2.0]),
])
def test_grids(n_points, e_min, e_max, grid):
    u = tessanor.uvvis_spectrum([1, 1], H2, n_points=n_points, e_min=e_min, e_max=e_max)
    s = tessanor.stda_uvvis([1, 1], H2, n_points=n_points, e_min=e_min, e_max=e_max)
    assert u.energies_ev == grid and s.energies_ev == grid
    assert len(u.intensities) == len(s.absorptivity) == len(s.wavelengths_nm) == len(grid)


def test_wavelengths_vanish_at_and_below_0_01_ev():
    s = tessanor.stda_uvvis([1, 1], H2, e_min=-0.01, e_max=0.03, n_points=5)
    assert s.wavelengths_nm[:3] == [0.0, 0.0, 0.0]
    assert s.wavelengths_nm[3] == pytest.approx(1239.841984 / 0.02, rel=1e-12)


def test_zero_sigma_is_reported_as_passed():
    u = tessanor.uvvis_spectrum([1, 1], H2, sigma=0.0)
    assert u.sigma == 0.0 and u.notes == UVVIS_NOTES
    s = tessanor.stda_uvvis([1, 1], H2, sigma=0.0)
    assert s.sigma == 0.0
    assert s.notes == [STDA_NOTES[0].format("Gaussian", "0")] + STDA_NOTES[1:]
    assert tessanor.stda_uvvis([1, 1], H2).notes[0] == STDA_NOTES[0].format("Gaussian", "0.3")


@pytest.mark.parametrize("text, kind", [
    ("gaussian", "Gaussian"), ("Lorentzian", "Lorentzian"), ("lorentzian", "Lorentzian"),
    ("LORENTZIAN", "Gaussian"), ("lorentz", "Gaussian"), ("", "Gaussian"),
])
def test_broadening_texts(text, kind):
    s = tessanor.stda_uvvis([1, 1], H2, broadening=text, sigma=0.25)
    assert s.broadening == kind
    assert s.notes[0] == STDA_NOTES[0].format(kind, "0.25")


def test_stda_window_edge_is_inclusive():
    de, _, _ = h2_exact()
    assert len(tessanor.stda_uvvis([1, 1], H2, sigma=0.0, e_max=de).excitations) == 1
    assert tessanor.stda_uvvis([1, 1], H2, sigma=0.0, e_max=math.nextafter(de, 0)).excitations == []
    assert len(tessanor.stda_uvvis([1, 1], H2, sigma=0.5, e_max=de - 1.0).excitations) == 1


def test_peaks_lie_between_occupied_and_virtual_orbitals():
    mol = BY_NAME["pyridine"]
    homo = tessanor.eht_calculate(mol["elements"], mol["coords"]).homo_index
    u = tessanor.uvvis_spectrum(mol["elements"], mol["coords"])
    assert len(u.peaks) == 24
    assert all(p.from_mo <= homo < p.to_mo for p in u.peaks)
    assert [p.intensity for p in u.peaks] == sorted((p.intensity for p in u.peaks), reverse=True)
    assert repr(u) == "UvVisSpectrum(n_points=600, n_peaks=24)"
    assert type(u.peaks[0]).__name__ == "UvVisPeakPy"
    assert type(tessanor.stda_uvvis(mol["elements"], mol["coords"]).excitations[0]).__name__ == "StdaExcitationPy"


@pytest.mark.parametrize("f", [tessanor.uvvis_spectrum, tessanor.stda_uvvis], ids=lambda f: f.__name__)
@pytest.mark.parametrize("n", [5, 8, 10])
def test_coordinate_lengths(f, n):
    # Both spectra place one triple per atom exactly; a trailing value is not dropped.
    with pytest.raises(ValueError) as e:
        f([1, 1], (H2 + [1.0, 2.0, 3.0, 4.0])[:n])
    assert str(e.value) == f"coords length {n} != elements.len() * 3 = 6"


@pytest.mark.parametrize("f", [tessanor.uvvis_spectrum, tessanor.stda_uvvis], ids=lambda f: f.__name__)
def test_refusals(f):
    with pytest.raises(ValueError) as e:
        f([1, 1], H2, n_points=1_000_001)
    assert str(e.value) == "n_points 1000001 exceeds the limit of 1000000"
    for bad in ({"e_min": math.nan}, {"e_max": math.inf}):
        with pytest.raises(ValueError) as e:
            f([1, 1], H2, **bad)
        assert str(e.value) == "e_min and e_max must be finite"
    with pytest.raises(RuntimeError) as e:
        f([2], [0.0, 0.0, 0.0])
    assert str(e.value) == "No EHT parameters are available for elements [2]."


def test_stda_needs_occupied_and_virtual_orbitals():
    with pytest.raises(RuntimeError) as e:
        tessanor.stda_uvvis([1], [0.0, 0.0, 0.0])
    assert str(e.value) == "No occupied or virtual orbitals for sTDA"
