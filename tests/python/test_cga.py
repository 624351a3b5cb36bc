"""tessanor.alpha: dihedral rotations and torsion refinement by CGA motors."""
import json
import math
import pathlib

import numpy as np
import pytest

from tessanor import alpha

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"
# RDKit conformers; expected positions from scipy's Rotation and RDKit's
# SetDihedralRad (scripts/reference/cga_reference.py).
REFERENCE = json.loads((DATA / "cga_reference.json").read_text())

CHAIN = [1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, math.cos(0.3), math.sin(0.3), 1.0]
CHAIN_BONDS = [(0, 1), (1, 2), (2, 3)]


def iupac_dihedral(xyz, i, j, k, l):
    b1, b2, b3 = xyz[j] - xyz[i], xyz[k] - xyz[j], xyz[l] - xyz[k]
    n1, n2 = np.cross(b1, b2), np.cross(b2, b3)
    m = np.cross(n1, b2 / np.linalg.norm(b2))
    return -math.atan2(np.dot(m, n2), np.dot(n1, n2))


def angle_gap(a, b):
    return abs(math.remainder(a - b, 2 * math.pi))


@pytest.mark.parametrize("case", REFERENCE["rotations"], ids=lambda c: c["smiles"][:12])
def test_rotation_of_one_side_equals_rodrigues(case):
    coords = case["coords"]
    out = alpha.rotate_dihedral_cga(coords, case["subtree"], case["axis_a"], case["axis_b"], case["angle"])
    big = max(abs(v) for v in coords)
    tol = 1e-14 * (1 + big) ** 3
    assert np.max(np.abs(np.array(out) - case["expected"])) <= tol
    moving = set(case["subtree"])
    for a in range(len(coords) // 3):
        if a not in moving:
            assert out[3 * a : 3 * a + 3] == coords[3 * a : 3 * a + 3]


@pytest.mark.parametrize("case", REFERENCE["torsions"], ids=lambda c: c["smiles"][:12])
def test_refined_torsion_matches_rdkit(case):
    out = alpha.refine_torsion_cga(case["elements"], case["coords"], [tuple(b) for b in case["bonds"]], case["torsion"], case["target"])
    xyz = np.array(out).reshape(-1, 3)
    i, j, k, l = case["torsion"]
    assert angle_gap(iupac_dihedral(xyz, i, j, k, l), -case["target"]) < 1e-9
    assert angle_gap(case["rdkit_dihedral"], -case["target"]) < 1e-9
    assert np.max(np.abs(np.array(out) - case["rdkit_coords"])) < 1e-9
    before = np.array(case["coords"]).reshape(-1, 3)
    moving = set(case["moving"])
    for a in range(len(xyz)):
        if a not in moving:
            assert out[3 * a : 3 * a + 3] == case["coords"][3 * a : 3 * a + 3]
    for a, b in case["bonds"]:
        assert abs(np.linalg.norm(xyz[a] - xyz[b]) - np.linalg.norm(before[a] - before[b])) < 1e-12


@pytest.mark.parametrize(
    "axis_a, axis_b, expected",
    [([0, 0, 0], [0, 0, 1], [0.0, 1.0, 0.0]), ([0, 0, 1], [0, 0, 0], [0.0, -1.0, 0.0])],
)
def test_quarter_turn_is_right_handed_about_a_to_b(axis_a, axis_b, expected):
    out = alpha.rotate_dihedral_cga([1.0, 0.0, 0.0], [0], axis_a, axis_b, math.pi / 2)
    assert out == pytest.approx(expected, abs=1e-15)


def test_rotation_edge_cases():
    coords = [0.25, -1.5, 3.0, 1.0, 2.0, 3.0]
    assert alpha.rotate_dihedral_cga(coords, [], [0, 0, 0], [0, 0, 1], 1.0) == coords
    with pytest.raises(ValueError, match="the axis has zero length"):
        alpha.rotate_dihedral_cga(coords, [0, 1], [1, 1, 1], [1, 1, 1], 1.0)
    once = alpha.rotate_dihedral_cga(coords, [1], [0, 0, 0], [0, 0, 1], 0.4)
    assert alpha.rotate_dihedral_cga(coords, [1, 1], [0, 0, 0], [0, 0, 1], 0.4) == once


def test_refine_turns_only_the_far_side():
    out = alpha.refine_torsion_cga([6, 6, 6, 6], CHAIN, CHAIN_BONDS, [0, 1, 2, 3], 1.0)
    xyz = np.array(out).reshape(-1, 3)
    assert angle_gap(iupac_dihedral(xyz, 0, 1, 2, 3), -1.0) < 1e-12
    assert out[:6] == CHAIN[:6]
    assert out[6:9] == pytest.approx(CHAIN[6:9], abs=1e-15)
    same = alpha.refine_torsion_cga([6] * 4, CHAIN, CHAIN_BONDS, [0, 1, 2, 3], 2 * math.pi - 0.3 + 4 * math.pi)
    assert same == pytest.approx(CHAIN, abs=1e-13)


def test_change_of_three_half_pi_is_applied_as_minus_half_pi():
    # Measured φ = 2π − 0.3; target φ + 3π/2 turns the far side by −π/2 in φ.
    target = 2 * math.pi - 0.3 + 1.5 * math.pi
    out = alpha.refine_torsion_cga([6] * 4, CHAIN, CHAIN_BONDS, [0, 1, 2, 3], target)
    # −π/2 in φ is +π/2 right-handed about j→k (+z): atom 3 goes from 0.3 to 0.3 + π/2.
    assert out[9:12] == pytest.approx([math.cos(0.3 + math.pi / 2), math.sin(0.3 + math.pi / 2), 1.0], abs=1e-14)


@pytest.mark.parametrize(
    "call, exc, message",
    [
        (lambda: alpha.refine_torsion_cga([6] * 4, CHAIN[:-1], CHAIN_BONDS, [0, 1, 2], 1.0), ValueError,
         "torsion_indices must have exactly 4 elements"),
        (lambda: alpha.refine_torsion_cga([6] * 4, CHAIN[:-1], CHAIN_BONDS, [0, 1, 2, 3], 1.0), ValueError,
         "coords length must equal 3 \u00d7 number of elements"),
        (lambda: alpha.refine_torsion_cga([6] * 4, CHAIN, CHAIN_BONDS, [0, 1, 2, 99], 1.0), ValueError,
         "torsion index 99 out of range for 4 atoms"),
        (lambda: alpha.refine_torsion_cga([6] * 4, CHAIN, CHAIN_BONDS, [7, 1, 2, 4], 1.0), ValueError,
         "torsion index 7 out of range for 4 atoms"),
        (lambda: alpha.refine_torsion_cga([6] * 4, CHAIN, CHAIN_BONDS, [0, 1, 2, 3], math.inf), ValueError,
         "target_angle_rad must be finite"),
        (lambda: alpha.refine_torsion_cga([6] * 4, CHAIN, CHAIN_BONDS, [0, 0, 0, 0], 1.0), ValueError,
         "torsion_indices [0, 0, 0, 0] must name four different atoms"),
        (lambda: alpha.refine_torsion_cga([6] * 4, CHAIN, CHAIN_BONDS, [0, 1, 2, 1], 1.0), ValueError,
         "torsion_indices [0, 1, 2, 1] must name four different atoms"),
        (lambda: alpha.refine_torsion_cga([6] * 4, CHAIN, CHAIN_BONDS + [(2, 99)], [0, 1, 2, 3], 1.0), ValueError,
         "bonds[3] = (2, 99) is out of range for 4 atoms"),
        (lambda: alpha.rotate_dihedral_cga(CHAIN, [4], [0, 0, 0], [0, 0, 1], 1.0), ValueError,
         "atom index 4 out of range for 4 atoms"),
        (lambda: alpha.rotate_dihedral_cga(CHAIN[:-3], [3], [0, 0, 0], [0, 0, 1], 1.0), ValueError,
         "atom index 3 out of range for 3 atoms"),
        (lambda: alpha.rotate_dihedral_cga(CHAIN[:-1], [0], [0, 0, 0], [0, 0, 1], 1.0), ValueError,
         "coords length 11 is not three values per atom"),
        (lambda: alpha.rotate_dihedral_cga("abc", [0], [0, 0, 0], [0, 0, 1], 1.0), TypeError,
         "argument 'coords': Can't extract `str` to `Vec`"),
        (lambda: alpha.rotate_dihedral_cga(CHAIN, [0], [0, 0], [0, 0, 1], 1.0), ValueError,
         "expected a sequence of length 3 (got 2)"),
        (lambda: alpha.refine_torsion_cga([6] * 4, CHAIN, "ab", [0, 1, 2, 3], 1.0), TypeError,
         "argument 'bonds': Can't extract `str` to `Vec`"),
    ],
)
def test_refusals(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    assert str(info.value) == message
