import json
import math
import pathlib

import pytest

import tessanor

DATA = json.loads((pathlib.Path(__file__).resolve().parents[1] / "data" / "nmr_reference.json").read_text())

SERIES = {"1H": "h_shifts", "13C": "c_shifts", "19F": "f_shifts", "31P": "p_shifts", "15N": "n_shifts",
          "11B": "b_shifts", "29Si": "si_shifts", "77Se": "se_shifts", "17O": "o_shifts", "33S": "s_shifts"}


def shift_rows(shifts):
    return [[s.atom_index, s.environment, s.shift_ppm, s.confidence] for s in shifts]


# ------------------------------------------------------------------ shifts


@pytest.mark.parametrize("row", DATA["shifts"], ids=[r["smiles"] for r in DATA["shifts"]])
def test_shift_series_match_independent_rules(row):
    result = tessanor.nmr_shifts(row["smiles"])
    ours = {label: shift_rows(getattr(result, attr)) for label, attr in SERIES.items() if getattr(result, attr)}
    for series in result.other_shifts:
        assert series.nucleus not in ours
        ours[series.nucleus] = shift_rows(series.shifts)
    assert sorted(ours) == sorted(row["shifts"])
    for label, expected in row["shifts"].items():
        got = ours[label]
        assert [g[:2] for g in got] == [e[:2] for e in expected], label
        for g, e in zip(got, expected):
            assert g[2] == pytest.approx(e[2], abs=1e-9), (label, g)
            assert g[3] == pytest.approx(e[3], abs=1e-12)


def test_shift_reference_covers_every_rule_set():
    labels = {s[1] for row in DATA["shifts"] for series in row["shifts"].values() for s in series}
    for needed in ["aromatic_C-H", "sp3_methylene", "aldehyde_C-H", "carboxylic_acid_C", "amide_C=O", "ketone_C=O",
                   "alkene_C", "alkyne_C", "aryl_C-F", "sp3_CF3", "phosphate_P=O", "phosphonate_P=O", "phosphite",
                   "sulfone_SO2", "sulfonate_SO3", "thioketone_C=S", "silicate_SiO4", "organosiloxane",
                   "dialkyl_selenide", "boronic_acid_B(OH)2", "triorganoborane_BR3", "imine_N=C", "ether_R-O-R"]:
        assert needed in labels
    assert any(label.startswith("relative_Cl") for label in labels)
    assert any(label.startswith("relative_Mg") for label in labels)


def test_methanol_methyl_and_series_layout():
    result = tessanor.nmr_shifts("CO")
    assert [s.atom_index for s in result.c_shifts] == [0]
    assert [s.atom_index for s in result.o_shifts] == [1]
    methyl = result.h_shifts[0]
    assert methyl.environment == "sp3_methyl"
    assert methyl.shift_ppm == pytest.approx(0.9 + 0.8 * 0.89, abs=1e-12)
    assert methyl.element == 1
    assert len(result.notes) == 4
    assert result.notes[0] == ("Chemical shifts predicted using empirical additivity rules based on local atomic "
                               "environment.")


def test_other_series_are_labelled_and_ordered():
    result = tessanor.nmr_shifts("[Mn](Cl)[Fe][Li]")
    assert [s.nucleus for s in result.other_shifts] == ["7Li", "35Cl", "57Fe", "55Mn"]
    assert isinstance(result.other_shifts[0].shifts[0], tessanor.ChemicalShiftPy)
    assert tessanor.nmr_shifts("*").c_shifts == []


@pytest.mark.parametrize("smiles,nucleus,label,shift,confidence", [
    ("CCO", "2H", "alcohol_O-H_relative", 2.55, 0.55 * 0.92),
    ("[Na+]", "sodium", "relative_Na_coord0_hetero0_pi0_q1", 0.45 * 4.8 + 0.02 * 4.8 * -11, 0.28),
    ("FC(F)(F)F", "13C", "quaternary_C", 80.0, 0.7),
    ("c1ccccc1", "proton", "aromatic_C-H", 7.27, 0.8),
])
def test_shifts_for_one_nucleus(smiles, nucleus, label, shift, confidence):
    shifts = tessanor.nmr_shifts_for_nucleus(smiles, nucleus)
    hit = [s for s in shifts if s.environment == label]
    assert hit
    assert hit[0].shift_ppm == pytest.approx(shift, abs=1e-9)
    assert hit[0].confidence == pytest.approx(confidence, abs=1e-12)


def test_shifts_for_absent_nucleus_and_errors():
    assert tessanor.nmr_shifts_for_nucleus("CCO", "19F") == []
    with pytest.raises(RuntimeError, match=r"^Unknown nucleus 'Hx'\. Supported: 1H, 2H, 3H, 3He, 6Li,"):
        tessanor.nmr_shifts_for_nucleus("CCO", "Hx")
    # The SMILES is read first.
    with pytest.raises(RuntimeError) as err:
        tessanor.nmr_shifts_for_nucleus("C1CC", "Hx")
    assert "Unknown nucleus" not in str(err.value)
    with pytest.raises(RuntimeError):
        tessanor.nmr_shifts("C1CC")
    with pytest.raises(TypeError, match="smiles"):
        tessanor.nmr_shifts(5)


# ------------------------------------------------------------------ couplings

KARPLUS = {frozenset([6, 7]): (6.4, -1.4, 1.9), frozenset([6, 8]): (5.8, -1.2, 1.5),
           frozenset([6, 16]): (6.0, -1.0, 1.3)}


@pytest.mark.parametrize("row", DATA["couplings"], ids=[r["smiles"] for r in DATA["couplings"]])
def test_vicinal_karplus_against_independent_dihedrals(row):
    couplings = tessanor.nmr_couplings(row["smiles"], row["coords"])
    ours = {(c.h1_index, c.h2_index): c for c in couplings}
    assert sorted(ours) == sorted((p["h1"], p["h2"]) for p in row["pairs"])
    for p in row["pairs"]:
        c = ours[(p["h1"], p["h2"])]
        assert c.n_bonds == p["n_bonds"]
        if p["n_bonds"] == 3:
            big_p, q, r = KARPLUS.get(frozenset(p["elements"]), (7.76, -1.1, 1.4))
            cos = math.cos(p["phi"])
            assert c.j_hz == pytest.approx(big_p * cos * cos + q * cos + r, abs=1e-9)


def test_karplus_reference_covers_the_central_bonds():
    assert len(DATA["couplings"]) >= 20
    kinds = {frozenset(p["elements"]) for row in DATA["couplings"] for p in row["pairs"] if p["n_bonds"] == 3}
    for pair in ([6, 6], [6, 7], [6, 8], [6, 16]):
        assert frozenset(pair) in kinds


def test_couplings_coordinates():
    ethane = tessanor.nmr_couplings("CC")
    assert tessanor.nmr_couplings("CC", None)[0].j_hz == ethane[0].j_hz
    vicinal = [c for c in ethane if c.n_bonds == 3]
    assert len(vicinal) == 9 and all(c.j_hz == 7.0 and c.coupling_type == "vicinal_3J_H-C-C-H" for c in vicinal)
    # Heavy atoms only, or one atom too many: coordinates of another molecule.
    with pytest.raises(ValueError, match=r"^coords length 6 != 3 \* 8 atoms = 24$"):
        tessanor.nmr_couplings("CC", [0.0, 0.0, 0.0, 0.0, 0.0, 1.54])
    with pytest.raises(ValueError, match=r"^coords length 27 != 3 \* 8 atoms = 24$"):
        tessanor.nmr_couplings("CC", [0.0] * 27)
    with pytest.raises(ValueError, match="^coords length must be a multiple of 3$"):
        tessanor.nmr_couplings("not a smiles", [0.0, 1.0])
    with pytest.raises(RuntimeError):
        tessanor.nmr_couplings("C1CC")


# ------------------------------------------------------------------ spectrum


def binomial_lines(centre, nuclei, partners, mhz=400.0):
    """Sticks of a first-order multiplet: each partner (k, J) splits every line
    into k + 1 lines with Pascal-triangle weights."""
    lines = [(centre, nuclei)]
    for k, j in partners:
        weights = [math.comb(k, i) / 2 ** k for i in range(k + 1)]
        lines = [(p + j / mhz * (i - k / 2), w * weights[i]) for p, w in lines for i in range(k + 1)]
    return lines


def curve(lines, axis, gamma):
    return [sum(w * gamma / (math.pi * (gamma * gamma + (x - p) ** 2)) for p, w in lines) for x in axis]


@pytest.mark.parametrize("smiles,multiplets", [
    ("CCO", [("t (J≈7.0 Hz)", 3, [(2, 7.0)]), ("q (J≈7.0 Hz)", 2, [(3, 7.0)]), ("s", 1, [])]),
    ("CCCCl", [("t (J≈7.0 Hz)", 3, [(2, 7.0)]), ("qt (J≈7.0, 7.0 Hz)", 2, [(3, 7.0), (2, 7.0)]),
               ("t (J≈7.0 Hz)", 2, [(2, 7.0)])]),
])
def test_whole_curve_is_a_sum_of_binomial_multiplets(smiles, multiplets):
    spectrum = tessanor.nmr_spectrum(smiles)
    assert spectrum.nucleus == "H1"
    assert spectrum.gamma == 0.02
    assert [(p.multiplicity, p.intensity) for p in spectrum.peaks] == [(m, float(n)) for m, n, _ in multiplets]
    shifts = [p.shift_ppm for p in spectrum.peaks]
    assert shifts == sorted(shifts)
    lines = []
    for peak, (_, n, partners) in zip(spectrum.peaks, multiplets):
        lines += binomial_lines(peak.shift_ppm, n, partners)
    expected = curve(lines, spectrum.ppm_axis, 0.02)
    scale = max(expected)
    assert len(spectrum.intensities) == 1000
    for got, want in zip(spectrum.intensities, expected):
        assert got == pytest.approx(want, abs=1e-9 * scale)


def test_triplet_sticks_sit_at_plus_minus_j_over_frequency():
    sticks = binomial_lines(1.0, 3, [(2, 7.0)])
    assert sticks == [(1.0 - 7.0 / 400, 0.75), (1.0, 1.5), (1.0 + 7.0 / 400, 0.75)]
    # With a very narrow line each stick shows as w/(πγ) at its own position.
    gamma = 1e-5
    s = tessanor.nmr_spectrum("CCO", gamma=gamma, ppm_min=0.9 - 7.0 / 400, ppm_max=0.9 + 7.0 / 400, n_points=3)
    assert s.peaks[0].shift_ppm == pytest.approx(0.9, abs=1e-12)
    for got, stick in zip(s.intensities, reversed(sticks)):
        assert got == pytest.approx(stick[1] / (math.pi * gamma), rel=1e-5)


def test_spectrum_options_and_notes():
    carbon = tessanor.nmr_spectrum("CCO", nucleus="13C", ppm_max=220.0)
    assert carbon.nucleus == "C13"
    assert all(p.multiplicity == "s" for p in carbon.peaks)
    assert "1H spectrum" in carbon.notes[2]
    narrow = tessanor.nmr_spectrum("c1ccccc1", gamma=0.0, n_points=0)
    assert narrow.ppm_axis == [12.0, 0.0]
    assert narrow.gamma == 1.0 / 400.0
    assert narrow.notes[0] == "¹H NMR spectrum with Lorentzian broadening (γ = 0.0025 ppm, FWHM = 2.0 Hz)."
    assert [(p.intensity, p.multiplicity) for p in narrow.peaks] == [(6.0, "s")]
    assert tessanor.nmr_spectrum("CCO").notes[0] == (
        "¹H NMR spectrum with Lorentzian broadening (γ = 0.0200 ppm, FWHM = 16.0 Hz).")
    for nucleus, notes in [("N14", 5), ("35Cl", 5), ("57Fe", 5), ("15N", 4), ("73Ge", 4), ("Pt195", 4)]:
        assert len(tessanor.nmr_spectrum("C", nucleus=nucleus).notes) == notes, nucleus
    assert tessanor.nmr_spectrum("CCO", None).nucleus == "H1"
    # A width at or below zero falls back to the nucleus default, so the curve stays finite; a
    # width that is no finite number is refused (tests/python/test_bad_input.py).
    s = tessanor.nmr_spectrum("CCO", gamma=-1.0, n_points=50)
    assert s.gamma == 1.0 / 400.0
    assert all(math.isfinite(v) for v in s.intensities)


def test_spectrum_refusals():
    with pytest.raises(RuntimeError) as err:
        tessanor.nmr_spectrum("C1CC", nucleus="Hx")
    assert "Unknown nucleus" not in str(err.value)
    with pytest.raises(RuntimeError, match="^Unknown nucleus 'D'"):
        tessanor.nmr_spectrum("CCO", nucleus="D")
    with pytest.raises(ValueError, match="^coords length must be a multiple of 3$"):
        tessanor.nmr_spectrum("C1CC", [1.0])
    with pytest.raises(ValueError, match="^n_points must be at most 1000000, got 1000001$"):
        tessanor.nmr_spectrum("C1CC", n_points=1_000_001)
    with pytest.raises(OverflowError):
        tessanor.nmr_spectrum("CCO", n_points=-1)


# ------------------------------------------------------------------ HOSE


@pytest.mark.parametrize("row", DATA["hose"], ids=[r["smiles"] for r in DATA["hose"]])
def test_hose_codes_match_independent_walk(row):
    codes = tessanor.hose_codes(row["smiles"])
    assert [c[2] for c in codes] == row["codes"]
    assert [c[0] for c in codes] == list(range(len(codes)))


@pytest.mark.parametrize("smiles,radius,expected", [
    ("C", 2, [(0, 6, "C/H/"), (1, 1, "H/C/H")]),
    ("CCO", 2, [(0, 6, "C/C,H/H,O")]),
    ("c1ccccc1", 2, [(0, 6, "C/*C,H/*C,H")]),
    ("CC#N", 2, [(2, 7, "N/#C/C")]),
    ("[Na+]", 2, [(0, 11, "Na//")]),
    ("[Ne]", 2, [(0, 10, "X//")]),
    ("*", 2, [(0, 0, "X//")]),
    ("CCO", 0, [(0, 6, "C/"), (2, 8, "O/"), (8, 1, "H/")]),
])
def test_hose_examples(smiles, radius, expected):
    codes = tessanor.hose_codes(smiles, radius)
    for entry in expected:
        assert codes[entry[0]] == entry
    assert len(codes) == tessanor.parse(smiles)["num_atoms"]


def test_hose_refusals():
    with pytest.raises(OverflowError):
        tessanor.hose_codes("CCO", -1)
    with pytest.raises(ValueError, match="^max_radius must be at most 1000, got 1001$"):
        tessanor.hose_codes("C1CC", 1001)
    assert tessanor.hose_codes("C", 1000)[0][2] == "C/H" + "/" * 999
    with pytest.raises(RuntimeError):
        tessanor.hose_codes("C1CC")
    with pytest.raises(TypeError, match="max_radius"):
        tessanor.hose_codes("C", "2")
