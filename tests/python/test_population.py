"""EHT analyses against an independent NumPy recomputation, their identities
and invariances, and the population/bond-order functions' own cases."""
import json
import math
import pathlib
import re

import numpy as np
import pytest

import tessanor

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"
# Charges, bond indices, dipoles, frontier shares and ranking scores from
# PySCF overlaps and scipy eigenpairs (scripts/reference/eht_analysis_reference.py).
REFERENCE = json.loads((DATA / "eht_analysis_reference.json").read_text())["molecules"]
BY_NAME = {m["name"]: m for m in REFERENCE}

H2 = [0.0, 0.0, 0.0, 0.0, 0.0, 0.74]
HF = [0.0, 0.0, 0.0, 0.0, 0.0, 0.917]
HELIUM_TEXT = "No EHT parameters are available for elements [2]."


def rotate(coords, shift=(0.0, 0.0, 0.0)):
    # A general rotation (no symmetry axis of any test molecule), then a shift.
    a, b, c = 0.7, -1.3, 2.1
    rz = np.array([[math.cos(a), -math.sin(a), 0], [math.sin(a), math.cos(a), 0], [0, 0, 1]])
    ry = np.array([[math.cos(b), 0, math.sin(b)], [0, 1, 0], [-math.sin(b), 0, math.cos(b)]])
    rx = np.array([[1, 0, 0], [0, math.cos(c), -math.sin(c)], [0, math.sin(c), math.cos(c)]])
    r = rz @ ry @ rx
    xyz = np.array(coords).reshape(-1, 3) @ r.T + np.array(shift)
    return xyz.ravel().tolist(), r


def scores_by_atom(sites):
    return {s.atom_index: s.score for s in sites}


def exp_form(x):
    mantissa, exponent = f"{x:.1e}".split("e")
    return f"{mantissa}e{int(exponent)}"


# ------------------------------------------------------ independent reference


@pytest.mark.parametrize("mol", REFERENCE, ids=[m["name"] for m in REFERENCE])
def test_analyses_match_independent_recomputation(mol):
    el, co = mol["elements"], mol["coords"]
    assert tessanor.eht_calculate(el, co).energies == pytest.approx(mol["energies"], abs=1e-8)

    pop = tessanor.population(el, co)
    assert pop.mulliken_charges == pytest.approx(mol["mulliken"], abs=1e-8)
    assert pop.lowdin_charges == pytest.approx(mol["lowdin"], abs=1e-8)

    bo = tessanor.bond_orders(el, co)
    assert bo.atom_pairs == [tuple(p) for p in mol["pairs"]]
    assert bo.wiberg == pytest.approx(mol["wiberg"], abs=1e-8)
    assert bo.mayer == pytest.approx(mol["mayer"], abs=1e-8)

    # The reference dipole is 4.80321 · Σ q_A R_A of its own charges.
    assert tessanor.dipole(el, co).vector == pytest.approx(mol["dipole"], abs=1e-7)

    # Shares inside a degenerate set depend on the eigen-solver's basis.
    fr = tessanor.frontier_descriptors(el, co)
    if not mol["homo_degenerate"]:
        assert fr.homo_atom_contributions == pytest.approx(mol["homo_shares"], abs=1e-8)
    if not mol["lumo_degenerate"]:
        assert fr.lumo_atom_contributions == pytest.approx(mol["lumo_shares"], abs=1e-8)
    if not (mol["homo_degenerate"] or mol["lumo_degenerate"]):
        rk = tessanor.reactivity_ranking(el, co)
        for attr, key in [("nucleophilic_attack_sites", "nucleophilic"),
                          ("electrophilic_attack_sites", "electrophilic"), ("radical_attack_sites", "radical")]:
            got = scores_by_atom(getattr(rk, attr))
            assert [got[i] for i in range(len(el))] == pytest.approx(mol[key], abs=1e-8)


def test_reference_table_covers_the_required_chemistry():
    elements = {z for m in REFERENCE for z in m["elements"]}
    assert {1, 6, 7, 8, 9, 16, 17, 35} <= elements
    assert len(REFERENCE) >= 20
    assert any(m["n_electrons"] % 2 for m in REFERENCE)  # the methyl radical


# ---------------------------------------------------------------- identities


@pytest.mark.parametrize("mol", REFERENCE, ids=[m["name"] for m in REFERENCE])
def test_population_identities(mol):
    el, co = mol["elements"], mol["coords"]
    pop = tessanor.population(el, co)
    assert abs(pop.total_charge_mulliken) < 1e-10 and abs(pop.total_charge_lowdin) < 1e-10
    assert pop.charge_conservation_error < 1e-10
    assert pop.total_charge_mulliken == sum(pop.mulliken_charges)
    fr = tessanor.frontier_descriptors(el, co)
    assert sum(fr.homo_atom_contributions) == pytest.approx(1.0, abs=1e-12)
    assert sum(fr.lumo_atom_contributions) == pytest.approx(1.0, abs=1e-12)
    assert fr.dual_descriptor == [l - h for l, h in zip(fr.lumo_atom_contributions, fr.homo_atom_contributions)]

    bo = tessanor.bond_orders(el, co)
    n = len(el)
    for valence, index in [(bo.wiberg_valence, bo.wiberg), (bo.mayer_valence, bo.mayer)]:
        want = [sum(v for (i, j), v in zip(bo.atom_pairs, index) if a in (i, j)) for a in range(n)]
        assert valence == pytest.approx(want, abs=1e-12)
    if mol["n_electrons"] % 2 == 0:
        # Idempotent closed-shell density: a hydrogen's valence is 1 − q².
        for a, z in enumerate(el):
            if z == 1:
                assert bo.mayer_valence[a] == pytest.approx(1 - pop.mulliken_charges[a] ** 2, abs=1e-10)
                assert bo.wiberg_valence[a] == pytest.approx(1 - pop.lowdin_charges[a] ** 2, abs=1e-10)

    d = tessanor.dipole(el, co)
    assert [x + y for x, y in zip(d.nuclear_dipole, d.electronic_dipole)] == pytest.approx(d.vector, abs=1e-9)
    assert d.magnitude == pytest.approx(math.sqrt(sum(v * v for v in d.vector)), rel=1e-15)


# ---------------------------------------------------------------- invariance


@pytest.mark.parametrize("name", ["water", "formamide", "bromobenzene", "methyl_radical"])
def test_rotation_and_translation_leave_analyses_unchanged(name):
    mol = BY_NAME[name]
    el, co = mol["elements"], mol["coords"]
    shift = (30.0, -20.0, 50.0)
    moved, _ = rotate(co, shift)
    for f, attrs in [(tessanor.population, ["mulliken_charges", "lowdin_charges"]),
                     (tessanor.bond_orders, ["wiberg", "mayer", "wiberg_valence", "mayer_valence", "distances"]),
                     (tessanor.dos, ["total_dos"])]:
        a, b = f(el, co), f(el, moved)
        for attr in attrs:
            assert getattr(b, attr) == pytest.approx(getattr(a, attr), abs=1e-9), attr
    assert tessanor.dipole(el, moved).magnitude == pytest.approx(tessanor.dipole(el, co).magnitude, abs=1e-9)

    # A pure translation moves the nuclear and electronic parts by equal and
    # opposite amounts and leaves the vector alone.
    shifted = [v + shift[k % 3] for k, v in enumerate(co)]
    d0, d1 = tessanor.dipole(el, co), tessanor.dipole(el, shifted)
    assert d1.vector == pytest.approx(d0.vector, abs=1e-9)
    dn = [b - a for a, b in zip(d0.nuclear_dipole, d1.nuclear_dipole)]
    de = [b - a for a, b in zip(d0.electronic_dipole, d1.electronic_dipole)]
    assert dn == pytest.approx([-x for x in de], abs=1e-9)
    valence = sum({1: 1, 6: 4, 7: 5, 8: 6, 35: 7}[z] for z in el)
    assert dn == pytest.approx([4.80321 * valence * s for s in shift], rel=1e-12)


# ---------------------------------------------------------------- small cases


def test_hydrogen_molecule():
    pop = tessanor.population([1, 1], H2)
    assert pop.mulliken_charges == pytest.approx([0, 0], abs=1e-10)
    assert pop.lowdin_charges == pytest.approx([0, 0], abs=1e-10)
    assert pop.num_atoms == 2
    assert not hasattr(pop, "mulliken_orbital_populations")
    bo = tessanor.bond_orders([1, 1], H2)
    assert bo.atom_pairs == [(0, 1)]
    assert bo.distances == pytest.approx([0.74], rel=1e-15)
    assert bo.wiberg == pytest.approx([1.0], abs=1e-10) and bo.mayer == pytest.approx([1.0], abs=1e-10)
    assert bo.wiberg_valence == pytest.approx([1, 1], abs=1e-10)
    assert bo.mayer_valence == pytest.approx([1, 1], abs=1e-10)
    fr = tessanor.frontier_descriptors([1, 1], H2)
    assert fr.homo_atom_contributions == pytest.approx([0.5, 0.5], abs=1e-12)
    assert fr.lumo_atom_contributions == pytest.approx([0.5, 0.5], abs=1e-12)
    assert fr.gap == fr.lumo_energy - fr.homo_energy


def test_hydrogen_fluoride_polarity():
    pop = tessanor.population([1, 9], HF)
    assert pop.mulliken_charges[0] > 0 > pop.mulliken_charges[1]
    assert pop.lowdin_charges[0] > 0 > pop.lowdin_charges[1]


def test_single_atom_and_methane_pairs():
    bo = tessanor.bond_orders([6], [0.0, 0.0, 0.0])
    assert (bo.atom_pairs, bo.distances, bo.wiberg, bo.mayer) == ([], [], [], [])
    assert bo.wiberg_valence == [0.0] and bo.mayer_valence == [0.0] and bo.num_atoms == 1
    m = BY_NAME["methane"]
    bo = tessanor.bond_orders(m["elements"], m["coords"])
    assert bo.atom_pairs == [(0, 1), (0, 2), (0, 3), (0, 4), (1, 2), (1, 3), (1, 4), (2, 3), (2, 4), (3, 4)]
    assert min(bo.wiberg[:4]) > 0.9 > 0.1 > max(bo.wiberg[4:])


def test_coincident_hydrogens_keep_zero_charges():
    # A singular overlap: the dropped direction must not leak charge.
    pop = tessanor.population([1, 1], [0.0, 0.0, 0.0, 0.0, 0.0, 0.0])
    assert pop.mulliken_charges == pytest.approx([0, 0], abs=1e-8)
    assert pop.lowdin_charges == pytest.approx([0, 0], abs=1e-8)


def test_iron_molecule_is_computed():
    pop = tessanor.population([26, 6, 8], [0, 0, 0, 1.8, 0, 0, 2.95, 0, 0])
    assert abs(pop.total_charge_mulliken) < 1e-10


# ---------------------------------------------------------------- texts


EHT_FUNCTIONS = [
    tessanor.population, tessanor.bond_orders, tessanor.frontier_descriptors, tessanor.dipole, tessanor.dos,
    tessanor.fukui_descriptors, tessanor.reactivity_ranking, tessanor.esp,
]


@pytest.mark.parametrize("f", EHT_FUNCTIONS, ids=lambda f: f.__name__)
def test_eht_errors_pass_through(f):
    with pytest.raises(RuntimeError) as e:
        f([2], [0.0, 0.0, 0.0])
    assert str(e.value) == HELIUM_TEXT
    # A coordinate list that does not place every atom is refused before the EHT run, as
    # eht_calculate refuses it; esp words it as the grid functions do.
    with pytest.raises(ValueError) as e:
        f([1, 1], [0.0, 0.0, 0.0])
    assert str(e.value) == ("coords length 3 != elements.len() * 3 = 6" if f is tessanor.esp
                            else "coords length must be 3 * len(elements)")
    if f is not tessanor.esp:
        with pytest.raises(RuntimeError, match="^No valence orbitals found for given elements$"):
            f([], [])


def test_population_representation_uses_the_exponent_form():
    lone = tessanor.population([1], [0.0, 0.0, 0.0])
    assert lone.charge_conservation_error == 0.0
    assert repr(lone) == "PopulationResult(n_atoms=1, total_mulliken=0.0000, conservation_err=0.0e0)"
    pop = tessanor.population(BY_NAME["acetic_acid"]["elements"], BY_NAME["acetic_acid"]["coords"])
    m = re.fullmatch(r"PopulationResult\(n_atoms=8, total_mulliken=(-?0\.0000), conservation_err=(.*)\)", repr(pop))
    assert m and m.group(2) == exp_form(pop.charge_conservation_error)
    assert repr(tessanor.bond_orders([1, 1], H2)) == "BondOrderResult(n_atoms=2, n_pairs=1)"
    assert re.fullmatch(r"FrontierDescriptors\(n_atoms=2, gap=\d+\.\d{3} eV\)", repr(
        tessanor.frontier_descriptors([1, 1], H2)))
