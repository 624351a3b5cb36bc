import math

import pytest

import tessanor

NOTE = (
    "Conformers are preconditioned with Monte Carlo torsion sampling + greedy torsion refinement, ranked by UFF "
    "energy, deduplicated by Kabsch-aligned RMSD threshold, and summarized as explicit RMSD clusters."
)


def check_invariants(r, smiles, seed, n_samples):
    assert r.unique == len(r.conformers) == len(r.clusters)
    energies = [c.energy_kcal_mol for c in r.conformers]
    assert energies == sorted(energies)
    for k, (c, cl) in enumerate(zip(r.conformers, r.clusters)):
        assert c.cluster_id == k and cl.cluster_id == k
        assert cl.representative_seed == c.seed == cl.member_seeds[0]
        assert cl.size == len(cl.member_seeds)
        assert c.energy_kcal_mol == pytest.approx(tessanor.uff_energy(smiles, c.coords), rel=1e-12, abs=1e-12)
    seeds = [s for cl in r.clusters for s in cl.member_seeds]
    assert sum(cl.size for cl in r.clusters) == r.generated == len(seeds) == len(set(seeds))
    assert all(seed <= s < seed + n_samples for s in seeds)
    assert r.notes == [NOTE]


@pytest.mark.parametrize("smiles, torsions", [("CCCC", 3), ("CCO", 2), ("CC(=O)Nc1ccc(O)cc1", 4)])
def test_search_invariants(smiles, torsions):
    r = tessanor.search_conformers(smiles, n_samples=6, seed=100, rmsd_threshold=0.5)
    assert r.rotatable_bonds == torsions
    assert r.generated == 6
    check_invariants(r, smiles, 100, 6)


def test_search_is_deterministic():
    a = tessanor.search_conformers("CCCCO", n_samples=4, seed=3)
    b = tessanor.search_conformers("CCCCO", n_samples=4, seed=3)
    assert [c.coords for c in a.conformers] == [c.coords for c in b.conformers]
    assert [k.member_seeds for k in a.clusters] == [k.member_seeds for k in b.clusters]


def test_rigid_molecule_keeps_embedded_coordinates():
    r = tessanor.search_conformers("c1ccccc1", n_samples=3, seed=7)
    assert r.rotatable_bonds == 0
    for c in r.conformers:
        assert c.coords == tessanor.embed("c1ccccc1", seed=c.seed).coords


def test_single_sample_is_one_cluster():
    r = tessanor.search_conformers("CCO", n_samples=1, seed=5)
    assert r.unique == 1 and r.generated == 1
    assert r.clusters[0].size == 1 and r.clusters[0].member_seeds == [5]


def test_huge_threshold_gives_one_cluster_of_all_samples():
    r = tessanor.search_conformers("CCCC", n_samples=5, seed=11, rmsd_threshold=1e9)
    assert r.unique == 1
    assert sorted(r.clusters[0].member_seeds) == [11, 12, 13, 14, 15]
    fine = tessanor.search_conformers("CCCC", n_samples=5, seed=11, rmsd_threshold=1e-9)
    assert r.conformers[0].energy_kcal_mol == min(c.energy_kcal_mol for c in fine.conformers)


def test_seeds_wrap_around():
    r = tessanor.search_conformers("CCO", n_samples=2, seed=2**64 - 1, rmsd_threshold=1e9)
    assert sorted(r.clusters[0].member_seeds) == [0, 2**64 - 1]


@pytest.mark.parametrize(
    "smiles, kwargs, message",
    [
        ("C(", {"n_samples": 0, "rmsd_threshold": 0.0}, "n_samples must be > 0"),
        ("C(", {"rmsd_threshold": 0.0}, "rmsd_threshold must be > 0"),
        ("C(", {"rmsd_threshold": -1.0}, "rmsd_threshold must be > 0"),
        ("C(", {"rmsd_threshold": math.nan}, "rmsd_threshold must be > 0"),
        ("C(", {}, "Expected ')'"),
        ("", {"n_samples": 2}, "failed to generate any valid conformers"),
    ],
)
def test_search_errors(smiles, kwargs, message):
    with pytest.raises(RuntimeError) as err:
        tessanor.search_conformers(smiles, **kwargs)
    assert str(err.value) == message


def test_result_classes_are_registered_in_order():
    names = tessanor.__all__
    order = ["md_trajectory", "md_trajectory_nvt", "simplified_neb_path", "search_conformers", "MdFramePy",
             "MdTrajectoryPy", "NebImagePy", "NebPathResultPy", "ConformerEnsembleMemberPy",
             "ConformerClusterSummaryPy", "ConformerSearchResultPy"]
    start = names.index("md_trajectory")
    assert names[start:start + len(order)] == order


@pytest.mark.parametrize("smiles", ["CCCCO", "CC(=O)Nc1ccc(O)cc1"])
def test_torsion_moves_keep_every_bond_length(smiles):
    # Each move turns one side of a bond rigidly about that bond, so the refined
    # conformer keeps the embedded bond lengths up to single-precision rounding.
    r = tessanor.search_conformers(smiles, n_samples=4, seed=21, rmsd_threshold=1e-9)
    assert r.rotatable_bonds > 0
    for c in r.conformers:
        embedded = tessanor.embed(smiles, seed=c.seed)
        for i, j, _ in embedded.bonds:
            before = math.dist(embedded.coords[3 * i:3 * i + 3], embedded.coords[3 * j:3 * j + 3])
            after = math.dist(c.coords[3 * i:3 * i + 3], c.coords[3 * j:3 * j + 3])
            assert after == pytest.approx(before, abs=1e-4)
        moved = max(abs(a - b) for a, b in zip(c.coords, embedded.coords))
        assert moved > 1e-3  # the refinement did turn something
