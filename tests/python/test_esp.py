"""Electrostatic potential of EHT Mulliken charges on a grid."""
import math

import numpy as np
import pytest

import tessanor

BOHR = 1.8897268777743552
HF = [0.0, 0.0, 0.0, 0.0, 0.0, 0.917]
WATER = [0.0, 0.0, 0.1173, 0.0, 0.7572, -0.4692, 0.0, -0.7572, -0.4692]


def grid_points(g):
    nx, ny, nz = g.dims
    ix, iy, iz = np.meshgrid(np.arange(nx), np.arange(ny), np.arange(nz), indexing="ij")
    o = g.origin
    return np.stack([o[0] + g.spacing * ix, o[1] + g.spacing * iy, o[2] + g.spacing * iz], -1).reshape(-1, 3)


def test_lone_hydrogen_grid():
    g = tessanor.esp([1], [0.0, 0.0, 0.0])
    assert g.dims == (13, 13, 13) and g.origin == (-3.0, -3.0, -3.0) and g.spacing == 0.5
    assert len(g.values) == 13**3 and set(g.values) == {0.0}
    assert repr(g).startswith("<builtins.EspGridPy object at")


@pytest.mark.parametrize("elements, coords", [([8, 1, 1], WATER), ([1, 9], HF)])
def test_values_are_the_point_charge_sum(elements, coords):
    g = tessanor.esp(elements, coords, spacing=0.4, padding=2.0)
    q = np.array(tessanor.population(elements, coords).mulliken_charges)
    pts = grid_points(g)
    d = np.linalg.norm(pts[:, None, :] - np.array(coords).reshape(-1, 3)[None], axis=-1)
    want = (q[None, :] / (np.maximum(d, 0.1) * BOHR)).sum(1)
    assert np.max(np.abs(np.array(g.values) - want)) < 1e-12
    assert len(g.values) == math.prod(g.dims)


def test_hydrogen_fluoride_sign_near_each_nucleus():
    g = tessanor.esp([1, 9], HF, spacing=0.1, padding=1.0)
    pts = grid_points(g)
    v = np.array(g.values)
    near_h = np.argmin(np.linalg.norm(pts - [0, 0, 0], axis=1))
    near_f = np.argmin(np.linalg.norm(pts - [0, 0, 0.917], axis=1))
    assert v[near_h] > 0 > v[near_f]


@pytest.mark.parametrize("spacing, padding, used_spacing, origin", [
    (0.0, 3.0, 0.5, (-3.0, -3.0, -3.0)),
    (-1.0, 3.0, 0.5, (-3.0, -3.0, -3.0)),
    (0.5, -2.0, 0.5, (0.0, 0.0, 0.0)),
])
def test_spacing_and_padding_defaults(spacing, padding, used_spacing, origin):
    g = tessanor.esp([1, 9], HF, spacing=spacing, padding=padding)
    assert g.spacing == used_spacing and g.origin == origin


@pytest.mark.parametrize("kwargs, exc, text", [
    ({"coords": [0.0] * 5}, ValueError, "coords length 5 != elements.len() * 3 = 6"),
    ({"spacing": math.nan}, ValueError, "spacing must be finite"),
    ({"spacing": math.inf}, ValueError, "spacing must be finite"),
    ({"padding": math.nan}, ValueError, "padding must be finite"),
    ({"padding": -math.inf}, ValueError, "padding must be finite"),
    ({"spacing": 0.001}, ValueError,
     "ESP grid of {n} x {n} x {m} points exceeds the limit of 134217728 points; use a larger spacing".format(
         n=math.ceil(6.0 / 0.001) + 1, m=math.ceil((6.0 + 0.917) / 0.001) + 1)),
])
def test_refusals(kwargs, exc, text):
    args = {"elements": [1, 9], "coords": HF} | kwargs
    with pytest.raises(exc) as e:
        tessanor.esp(**args)
    assert str(e.value) == text


def test_product_of_huge_axes_is_refused_not_wrapped():
    with pytest.raises(ValueError, match="exceeds the limit of 134217728 points"):
        tessanor.esp([1], [0.0, 0.0, 0.0], spacing=1e-300, padding=1e300)
