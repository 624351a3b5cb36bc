"""Fukui descriptors and attack-site rankings from the EHT frontier orbitals."""
import pytest

import tessanor

H2 = [0.0, 0.0, 0.0, 0.0, 0.0, 0.74]
HF = [0.0, 0.0, 0.0, 0.0, 0.0, 0.917]
WATER = [0.0, 0.0, 0.1173, 0.0, 0.7572, -0.4692, 0.0, -0.7572, -0.4692]
FE_CO = [0.0, 0.0, 0.0, 1.8, 0.0, 0.0, 2.95, 0.0, 0.0]

NOTES = [
    "Fukui descriptors are computed from frontier-orbital atom contributions (EHT proxy), not from full "
    "finite-difference electron-addition/removal calculations.",
    "Interpret values comparatively within related structures; absolute values are semi-quantitative.",
]
SUPPORTED = "Element set is in supported EHT domain; qualitative organic trend interpretation is usually reliable."
EXPERIMENTAL = ("Element set is in experimental EHT domain (typically transition metals); use rankings as "
                "exploratory guidance only.")
PROVISIONAL = ("Transition-metal EHT parameters are provisional for elements [26]; results should be treated as "
               "experimental until benchmark calibration is completed.")
RANKING_NOTES = [
    "Scores are empirical composites of condensed Fukui terms and Mulliken charge bias.",
    "Use ranking order for exploratory prioritization; values are not calibrated kinetic barriers.",
]


@pytest.mark.parametrize("elements, coords, notes", [
    ([8, 1, 1], WATER, NOTES + [SUPPORTED]),
    ([26, 6, 8], FE_CO, NOTES + [EXPERIMENTAL, PROVISIONAL]),
])
def test_fukui_descriptors_lists_and_notes(elements, coords, notes):
    f = tessanor.fukui_descriptors(elements, coords)
    n = len(elements)
    assert f.num_atoms == n and f.validity_notes == notes
    assert f.condensed_atom_indices == list(range(n))
    assert f.condensed_f_plus == f.f_plus and f.condensed_f_minus == f.f_minus
    assert f.condensed_f_radical == f.f_radical and f.condensed_dual_descriptor == f.dual_descriptor
    assert f.f_radical == [0.5 * (p + m) for p, m in zip(f.f_plus, f.f_minus)]
    assert f.dual_descriptor == [p - m for p, m in zip(f.f_plus, f.f_minus)]
    fr = tessanor.frontier_descriptors(elements, coords)
    assert f.f_plus == fr.lumo_atom_contributions and f.f_minus == fr.homo_atom_contributions
    assert f.dual_descriptor == fr.dual_descriptor
    assert (f.homo_energy, f.lumo_energy, f.gap) == (fr.homo_energy, fr.lumo_energy, fr.gap)
    assert repr(f) == f"FukuiDescriptors(n_atoms={n}, gap={f.gap:.3f} eV)"


def test_fully_occupied_shell_uses_one_orbital_for_both_indices():
    # Chlorine atom: 7 electrons in 4 orbitals, so the LUMO index is the HOMO's.
    f = tessanor.fukui_descriptors([17], [0.0, 0.0, 0.0])
    assert f.f_plus == f.f_minus == f.f_radical and f.dual_descriptor == [0.0] and f.gap == 0.0


# Scores this close are one tie in the ranking (kept in input order).
TIE_BOUND = 1e-10
ETHYLENE = [0.6695, 0.0, 0.0, -0.6695, 0.0, 0.0, 1.2321, 0.9289, 0.0, 1.2321, -0.9289, 0.0,
            -1.2321, 0.9289, 0.0, -1.2321, -0.9289, 0.0]


def assert_ranked(sites):
    for a, b in zip(sites, sites[1:]):
        assert a.score >= b.score - TIE_BOUND
        if a.score - b.score <= TIE_BOUND:
            assert a.atom_index < b.atom_index


# Symmetry-equivalent atoms (non-degenerate frontier orbitals) get scores that
# differ only by the eigen-solver's round-off, larger on one atom or the other
# depending on the BLAS kernel; the ranking lists them together in input order.
@pytest.mark.parametrize("elements, coords, equivalent", [
    ([1, 1], H2, [[0, 1]]),
    ([8, 1, 1], WATER, [[1, 2]]),
    ([6, 6, 1, 1, 1, 1], ETHYLENE, [[0, 1], [2, 3, 4, 5]]),
])
def test_ranking_lists_equivalent_atoms_in_input_order(elements, coords, equivalent):
    r = tessanor.reactivity_ranking(elements, coords)
    assert r.notes == RANKING_NOTES
    for sites in (r.nucleophilic_attack_sites, r.electrophilic_attack_sites, r.radical_attack_sites):
        assert sorted(s.atom_index for s in sites) == list(range(len(elements)))
        assert_ranked(sites)
        order = [s.atom_index for s in sites]
        score = {s.atom_index: s.score for s in sites}
        for atoms in equivalent:
            assert max(score[a] for a in atoms) - min(score[a] for a in atoms) <= 1e-13
            start = order.index(atoms[0])
            assert order[start:start + len(atoms)] == atoms
    n = len(elements)
    assert repr(r) == f"ReactivityRanking(nuc={n}, elec={n}, rad={n})"


def test_ranking_adds_the_charge_bias_to_the_fukui_terms():
    f = tessanor.fukui_descriptors([1, 9], HF)
    q = tessanor.population([1, 9], HF).mulliken_charges
    assert q[0] > 0 > q[1]
    r = tessanor.reactivity_ranking([1, 9], HF)
    nuc = {s.atom_index: s.score for s in r.nucleophilic_attack_sites}
    ele = {s.atom_index: s.score for s in r.electrophilic_attack_sites}
    rad = {s.atom_index: s.score for s in r.radical_attack_sites}
    assert nuc == {0: pytest.approx(f.f_plus[0] + 0.25 * q[0], abs=1e-14), 1: pytest.approx(f.f_plus[1], abs=1e-14)}
    assert ele == {0: pytest.approx(f.f_minus[0], abs=1e-14), 1: pytest.approx(f.f_minus[1] - 0.25 * q[1], abs=1e-14)}
    assert rad == {a: pytest.approx(f.f_radical[a] + 0.1 * abs(q[a]), abs=1e-14) for a in (0, 1)}


def test_ranking_lists_are_sorted_with_stable_ties():
    # Ethane-like symmetric hydrogens give equal scores in several lists.
    coords = [0.0, 0.0, 0.7655, 0.0, 0.0, -0.7655, 1.0189, 0.0, 1.1613, -0.5094, 0.8824, 1.1613,
              -0.5094, -0.8824, 1.1613, -1.0189, 0.0, -1.1613, 0.5094, -0.8824, -1.1613, 0.5094, 0.8824, -1.1613]
    r = tessanor.reactivity_ranking([6, 6, 1, 1, 1, 1, 1, 1], coords)
    for sites in (r.nucleophilic_attack_sites, r.electrophilic_attack_sites, r.radical_attack_sites):
        assert sorted(s.atom_index for s in sites) == list(range(8))
        assert_ranked(sites)
    first = r.radical_attack_sites[0]
    assert type(first).__name__ == "ReactivitySiteScorePy"
    assert r.radical_attack_sites[0] is not first  # every read builds new objects
