"""tessanor.alpha Gaussian-integral functions: the Boys function against the
all-positive series summed in 50-digit arithmetic, the primitive (ss|ss)
integral against PySCF with the normalisation divided out
(tests/data/rhf_sto3g_reference.json, scripts/reference/rhf_reference.py)."""
import json
import math
import pathlib

import pytest

import tessanor.alpha as alpha

DATA = json.loads((pathlib.Path(__file__).resolve().parents[1] / "data" / "rhf_sto3g_reference.json").read_text())
TWO_PI_FIVE_HALVES = 34.98683665524972


def test_registered_in_order_with_their_signatures_and_docs():
    names = [n for n in alpha.__all__ if n in ("alpha_boys_function", "alpha_eri_ssss", "alpha_schwarz_bound")]
    assert names == ["alpha_boys_function", "alpha_eri_ssss", "alpha_schwarz_bound"]
    assert alpha.alpha_boys_function.__text_signature__ == "(n, x)"
    assert alpha.alpha_eri_ssss.__text_signature__ == (
        "(alpha_a, center_a, alpha_b, center_b, alpha_c, center_c, alpha_d, center_d)")
    assert alpha.alpha_schwarz_bound.__text_signature__ == "(alpha, center_a, beta, center_b)"
    assert alpha.alpha_boys_function.__doc__.startswith("Compute the Boys function F_n(x).\n\n")
    assert alpha.alpha_eri_ssss.__doc__.startswith(
        "Compute a (ss|ss) two-electron repulsion integral using Obara-Saika.\n\n")
    assert "\nReturns:\n    float \u2014 ERI value in Hartree" in alpha.alpha_eri_ssss.__doc__
    assert alpha.alpha_schwarz_bound.__doc__.startswith(
        "Compute Schwarz pre-screening bound Q_ab = \u221a\u3008ab|ab\u3009.\n\n")


def test_boys_function_matches_extended_precision_series():
    worst = 0.0
    for n, x, ref in DATA["boys"]["accurate"]:
        worst = max(worst, abs(alpha.alpha_boys_function(n, x) - ref) / ref)
    assert worst < 1e-12


@pytest.mark.parametrize(
    "n, x, expected",
    [
        (0, 0.0, 1.0),
        (2, 0.0, 0.2),
        (7, 5e-13, 1.0 / 15.0),
        (0, 1.0, 0.746824132812427),  # √π/2 · erf(1)
        (1, 1.0, 0.189472345820492),
        # Upward recursion from an approximate erf gave 3.91 here.
        (1, 1e-6, 0.33333313333342857),
        (0, 31.0, 0.5 * math.sqrt(math.pi / 31.0)),
        (2, 31.0, 0.5 * math.sqrt(math.pi / 31.0) * (1 / 62) * (3 / 62)),
    ],
)
def test_boys_function_cases(n, x, expected):
    assert alpha.alpha_boys_function(n, x) == pytest.approx(expected, rel=1e-13)


@pytest.mark.parametrize("x", [0.0, 1e-13, 1.0, 700.0, 1e6, 1.8e19, 3.7e19, 1e300])
def test_boys_function_of_the_largest_order(x):
    # Bounded work: a summation or recursion over n terms would never return.
    n = 2**64 - 1
    v = alpha.alpha_boys_function(n, x)
    assert 0.0 <= v <= 1.0 / (2.0 * n + 1.0)
    if x < 700.0:
        assert v == pytest.approx(math.exp(-x) / (2.0 * n + 1.0 - 2.0 * x), rel=1e-9)


@pytest.mark.parametrize("x, text", [
    (-5.0, "x must be >= 0, got -5"), (-1e-300, "x must be >= 0, got -1e-300"),
    (math.inf, "x must be finite, got inf"), (-math.inf, "x must be finite, got -inf"),
])
def test_boys_function_refuses_arguments_outside_its_domain(x, text):
    # The library's F_n is for x >= 0; a negative x once came back as F_n(0).
    with pytest.raises(ValueError) as e:
        alpha.alpha_boys_function(3, x)
    assert str(e.value) == text


def test_boys_function_propagates_nan():
    assert math.isnan(alpha.alpha_boys_function(3, math.nan))


def test_eri_ssss_matches_pyscf_primitives():
    for row in DATA["eri_ssss"]:
        e, c = row["exponents"], row["centres"]
        v = alpha.alpha_eri_ssss(e[0], c[0], e[1], c[1], e[2], c[2], e[3], c[3])
        assert v == pytest.approx(row["value"], rel=1e-12)


def test_eri_of_a_pair_with_itself_is_the_squared_schwarz_bound():
    for row in DATA["eri_ssss"][:10]:
        e, c = row["exponents"], row["centres"]
        q = alpha.alpha_schwarz_bound(e[0], c[0], e[1], c[1])
        assert alpha.alpha_eri_ssss(e[0], c[0], e[1], c[1], e[0], c[0], e[1], c[1]) == pytest.approx(q * q, rel=1e-15)
    o = (0.0, 0.0, 0.0)
    assert alpha.alpha_eri_ssss(1.0, o, 1.0, o, 1.0, o, 1.0, o) == TWO_PI_FIVE_HALVES / 8.0


@pytest.mark.parametrize(
    "a, ca, b, cb, expected",
    [(1.0, (0, 0, 0), 1.0, (0, 0, 0), math.sqrt(TWO_PI_FIVE_HALVES / 8.0)), (0.5, (0, 0, 0), 0.5, (1, 0, 0), 3.8736575)],
)
def test_schwarz_bound_values(a, ca, b, cb, expected):
    assert alpha.alpha_schwarz_bound(a, ca, b, cb) == pytest.approx(expected, rel=1e-7)


def test_argument_errors():
    o = [0.0, 0.0, 0.0]
    with pytest.raises(ValueError, match=r"^expected a sequence of length 3 \(got 2\)$"):
        alpha.alpha_eri_ssss(1.0, [0.0, 0.0], 1.0, o, 1.0, o, 1.0, o)
    with pytest.raises(ValueError, match=r"^expected a sequence of length 3 \(got 2\)$"):
        alpha.alpha_schwarz_bound(1.0, o, 1.0, (1.0, 2.0))
    with pytest.raises(OverflowError):
        alpha.alpha_boys_function(-1, 1.0)
    with pytest.raises(TypeError):
        alpha.alpha_boys_function(1, "x")
