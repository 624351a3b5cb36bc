"""Analytic model potentials against hand-computed values."""
import math

import pytest

from tessanor import potentials as pot


@pytest.mark.parametrize(
    "fn, args, expected, tol",
    [
        (pot.double_well_1d, (1.0,), 0.0, 0.0),
        (pot.double_well_1d, (-1.0,), 0.0, 0.0),
        (pot.double_well_1d, (0.0,), 1.0, 0.0),
        (pot.double_well_1d, (2,), 9.0, 0.0),
        (pot.asymmetric_1d, (1.0,), -0.3, 1e-15),
        (pot.asymmetric_1d, (-1.0,), 0.3, 1e-15),
        (pot.asymmetric_1d, (0.0,), 1.0, 0.0),
        (pot.sn2_model_1d, (0.0,), 1.5 - 5 * math.exp(-4.5), 1e-15),
        # Published Müller–Brown stationary points (minima A, B and minimum C), scaled by 0.001.
        (pot.muller_brown_2d, (-0.558, 1.442), -0.14670, 2e-5),
        (pot.muller_brown_2d, (0.623, 0.028), -0.10817, 2e-5),
        (pot.muller_brown_2d, (-0.050, 0.467), -0.08077, 2e-5),
        (pot.proton_transfer_evb, (0.0, 1.0, 0.0), 1.0, 0.0),
        (pot.proton_transfer_evb, (0.0, 1.0, 0.5), 0.5, 1e-15),
        (pot.proton_transfer_evb, (0.0, 1.0, -0.5), 0.5, 1e-15),
        (pot.proton_transfer_evb, (1.0, 1.0, 0.0), 0.0, 0.0),
        (pot.proton_transfer_2d_morse, (1.0, 1.0), 12.5, 0.0),
    ],
)
def test_reference_values(fn, args, expected, tol):
    assert fn(*args) == pytest.approx(expected, abs=tol)


def test_sn2_wells_lie_just_below_their_depths():
    left, right = pot.sn2_model_1d(-1.5), pot.sn2_model_1d(1.5)
    assert -2.0 - 1e-3 < left < -2.0
    assert -3.0 - 1e-3 < right < -3.0


def test_muller_brown_origin_and_keywords():
    # T1..T4 at (0, 0) summed by hand: −200e^-1 − 100e^-2.5 − 170e^(-6.5·0.25 − 11·0.75 − 6.5·2.25) + 15e^(0.7 − 0.6 + 0.7)
    t = (-200 * math.exp(-1) - 100 * math.exp(-2.5) - 170 * math.exp(-6.5 * 0.25 - 11 * 0.75 - 6.5 * 2.25)
         + 15 * math.exp(0.8))
    assert pot.muller_brown_2d(y=0, x=0) == pytest.approx(0.001 * t, rel=1e-14)
    assert pot.muller_brown_2d(0, 0) == pytest.approx(-0.0484, abs=1e-4)


def test_non_finite_inputs_propagate():
    assert math.isnan(pot.double_well_1d(float("nan")))
    assert pot.double_well_1d(float("inf")) == math.inf
    assert math.isinf(pot.proton_transfer_2d_morse(-1000.0, 1.0))
