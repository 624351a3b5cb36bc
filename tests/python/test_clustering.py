import math

import pytest

import tessanor


def dimer(length):
    """Two atoms `length` Å apart; two dimers have RMSD |Δlength| / 2."""
    return [0.0, 0.0, 0.0, 0.6 * length, 0.0, 0.8 * length]


@pytest.mark.parametrize(
    "lengths, cutoff, centroids, sizes, assignments",
    [
        ([], 1.0, [], [], []),
        ([1.0], 1.0, [0], [1], [0]),
        ([1.2, 1.2], 1.0, [0], [2], [0, 0]),
        # chain A–B–C: B has two neighbours and takes both
        ([1.0, 1.5, 2.0], 0.3, [1], [3], [0, 0, 0]),
        ([1.0, 1.0, 1.0], -1.0, [0, 1, 2], [1, 1, 1], [0, 1, 2]),
        ([1.0, 1.0, 1.0], float("nan"), [0, 1, 2], [1, 1, 1], [0, 1, 2]),
    ],
)
def test_butina_cluster_cases(lengths, cutoff, centroids, sizes, assignments):
    conformers = [dimer(x) for x in lengths]
    r = tessanor.butina_cluster(conformers, rmsd_cutoff=cutoff)
    assert r.centroid_indices == centroids
    assert r.cluster_sizes == sizes
    assert r.assignments == assignments
    assert r.n_clusters == len(centroids)
    assert sum(r.cluster_sizes) == len(lengths)
    assert r.rmsd_cutoff == cutoff or (math.isnan(cutoff) and math.isnan(r.rmsd_cutoff))
    assert tessanor.filter_diverse(conformers, cutoff) == centroids


def test_pair_exactly_at_cutoff_is_one_cluster():
    conformers = [dimer(1.0), dimer(1.7)]
    d = tessanor.rmsd_matrix(conformers)[0][1]
    assert tessanor.butina_cluster(conformers, d).n_clusters == 1
    assert tessanor.butina_cluster(conformers, math.nextafter(d, 0.0)).n_clusters == 2


def test_default_cutoff_is_one_angstrom():
    conformers = [dimer(1.0), dimer(2.9), dimer(3.1)]
    assert tessanor.butina_cluster(conformers).rmsd_cutoff == 1.0
    assert tessanor.filter_diverse(conformers) == [1]


def test_rmsd_matrix_symmetric_zero_diagonal():
    conformers = [dimer(1.0), dimer(1.6), dimer(3.0), [1.0, 2.0]]
    m = tessanor.rmsd_matrix(conformers)
    assert len(m) == 4 and all(len(row) == 4 for row in m)
    for i in range(4):
        assert m[i][i] == 0.0
    assert m[0][1] == pytest.approx(0.3, abs=1e-12) and m[1][0] == m[0][1]
    assert m[0][2] == pytest.approx(1.0, abs=1e-12)
    assert math.isnan(m[0][3]) and math.isnan(m[3][0])
    assert tessanor.rmsd_matrix([]) == []


@pytest.mark.parametrize("fn", [tessanor.butina_cluster, tessanor.rmsd_matrix, tessanor.filter_diverse])
def test_conformers_refuse_strings(fn):
    with pytest.raises(TypeError, match=r"argument 'conformers': Can't extract `str` to `Vec`"):
        fn(["abc"])
    with pytest.raises(TypeError, match="argument 'conformers'"):
        fn(5)
