import math

import pytest

import tessanor

# A chiral five-atom set and a copy turned 90° about z and shifted.
CHIRAL = [0.0, 0.0, 0.0, 1.5, 0.1, -0.2, -0.4, 1.3, 0.3, -0.5, -0.6, 1.2, 2.6, 0.9, 0.7]
TURNED = [v for i in range(5) for v in (-CHIRAL[3 * i + 1] + 2.0, CHIRAL[3 * i] - 1.0, CHIRAL[3 * i + 2] + 0.5)]


def test_rmsd_of_turned_copy_recovers_reference():
    r = tessanor.rmsd(TURNED, CHIRAL)
    assert r.rmsd < 1e-10
    assert r.aligned_coords == pytest.approx(CHIRAL, abs=1e-10)


def test_rmsd_with_itself_is_zero_and_keeps_coordinates():
    r = tessanor.rmsd(CHIRAL, reference=CHIRAL)
    assert r.rmsd == pytest.approx(0.0, abs=1e-12)
    assert r.aligned_coords == pytest.approx(CHIRAL, abs=1e-12)
    assert repr(r) == "AlignmentResult(rmsd=0.0000 Å)"


@pytest.mark.parametrize("coords, reference", [([1.0] * 6, [1.0] * 9), ([1.0] * 7, [1.0] * 7)])
def test_rmsd_of_unpairable_lists_is_nan(coords, reference):
    r = tessanor.rmsd(coords, reference)
    assert math.isnan(r.rmsd)
    assert r.aligned_coords == coords
    assert repr(r) == "AlignmentResult(rmsd=NaN Å)"


def test_rmsd_of_empty_lists():
    r = tessanor.rmsd([], [])
    assert r.rmsd == 0.0 and r.aligned_coords == []


def test_rmsd_refuses_string_coordinates():
    with pytest.raises(TypeError, match=r"argument 'coords': Can't extract `str` to `Vec`"):
        tessanor.rmsd("1 2 3", [1.0, 2.0, 3.0])


def test_alignment_result_class_shape():
    assert [a for a in ("rmsd", "aligned_coords") if hasattr(tessanor.AlignmentResultPy, a)] == ["rmsd", "aligned_coords"]
    with pytest.raises(TypeError):
        tessanor.AlignmentResultPy()
