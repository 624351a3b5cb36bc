import json
import math
import pathlib

import pytest

import tessanor

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"
# PySCF RHF in the library's basis (scripts/reference/hf3c_reference.py).
ENERGIES = json.loads((DATA / "hf3c_reference.json").read_text())["energies"]

WATER = ENERGIES["water"]
# PySCF TDA singlets on the same RHF in the same basis (scripts/reference/hf3c_cis_reference.py).
CIS = json.loads((DATA / "hf3c_cis_reference.json").read_text())
EV_PER_HARTREE = 27.21138602


def test_water_matches_pyscf_hartree_fock_and_adds_corrections():
    r = tessanor.hf3c_calculate(WATER["elements"], WATER["coords"])
    assert r.converged
    assert r.n_basis == 7 and r.n_electrons == 10
    assert r.hf_energy == pytest.approx(WATER["hf_energy"], abs=1e-6)
    assert r.nuclear_repulsion == pytest.approx(WATER["nuclear_repulsion"], rel=1e-10)
    assert r.orbital_energies == pytest.approx(WATER["orbital_energies"], abs=1e-5)
    assert r.mulliken_charges == pytest.approx(WATER["mulliken_charges"], abs=1e-5)
    assert r.homo_energy == r.orbital_energies[4]
    assert r.lumo_energy == r.orbital_energies[5]
    assert r.gap == pytest.approx(r.lumo_energy - r.homo_energy, abs=1e-15)
    assert r.d3_energy < 0 < r.gcp_energy and r.srb_energy < 0
    assert r.energy == ((r.hf_energy + r.d3_energy) + r.gcp_energy) + r.srb_energy


def test_without_corrections_energy_is_hartree_fock():
    r = tessanor.hf3c_calculate(WATER["elements"], WATER["coords"], corrections=False)
    assert (r.d3_energy, r.gcp_energy, r.srb_energy) == (0.0, 0.0, 0.0)
    assert r.energy == r.hf_energy


def test_cis_request_does_not_change_the_result():
    attrs = ["energy", "hf_energy", "orbital_energies", "scf_iterations", "mulliken_charges", "gap"]
    a = tessanor.hf3c_calculate(WATER["elements"], WATER["coords"], n_cis_states=5)
    b = tessanor.hf3c_calculate(WATER["elements"], WATER["coords"], n_cis_states=0)
    assert [getattr(a, k) for k in attrs] == [getattr(b, k) for k in attrs]


@pytest.mark.parametrize("name", ["water", "formaldehyde", "pyridine"])
def test_cis_excitations_match_pyscf_tda(name):
    ref = CIS[name]
    r = tessanor.hf3c_calculate(ref["elements"], ref["coords"])
    assert r.converged and len(r.excitations) == len(ref["roots"]) == 5
    n_occ = r.n_electrons // 2
    energies = [x.energy_ev for x in r.excitations]
    assert energies == sorted(energies)
    for x, root in zip(r.excitations, ref["roots"]):
        assert x.energy_ev / EV_PER_HARTREE == pytest.approx(root["energy_hartree"], abs=1e-6)
        assert x.from_mo < n_occ <= x.to_mo < r.n_basis
        if not root["pair_ambiguous"]:
            assert (x.from_mo, x.to_mo) == (root["from_mo"], root["to_mo"])
        assert x.oscillator_strength >= 0.0
    assert type(r.excitations[0]).__name__ == "CisExcitationPy"
    assert [n for n in type(r.excitations[0]).__dict__ if not n.startswith("_")] == [
        "energy_ev", "oscillator_strength", "from_mo", "to_mo"]


def test_cis_states_requested_are_the_lowest_roots():
    ref = CIS["formaldehyde"]
    five = tessanor.hf3c_calculate(ref["elements"], ref["coords"]).excitations
    two = tessanor.hf3c_calculate(ref["elements"], ref["coords"], n_cis_states=2).excitations
    assert [(x.energy_ev, x.from_mo, x.to_mo) for x in two] == [(x.energy_ev, x.from_mo, x.to_mo) for x in five[:2]]
    assert tessanor.hf3c_calculate(ref["elements"], ref["coords"], n_cis_states=0).excitations == []
    # No roots from an SCF that did not converge; H2 in a minimal basis has one single excitation.
    assert tessanor.hf3c_calculate(ref["elements"], ref["coords"], max_scf_iter=1).excitations == []
    assert len(tessanor.hf3c_calculate([1, 1], [0, 0, 0, 0, 0, 0.74], n_cis_states=50).excitations) == 1


def test_no_iterations_is_refused():
    # No SCF cycle is no HF-3c result: it would only be flagged by converged=False.
    with pytest.raises(ValueError, match=r"^max_scf_iter must be > 0, got 0$"):
        tessanor.hf3c_calculate(WATER["elements"], WATER["coords"], max_scf_iter=0)


def test_one_iteration_reports_charges_summing_to_zero():
    r = tessanor.hf3c_calculate(WATER["elements"], WATER["coords"], max_scf_iter=1)
    assert r.scf_iterations == 1 and not r.converged
    assert math.fsum(r.mulliken_charges) == pytest.approx(0.0, abs=1e-10)


def test_result_class_attributes_in_order():
    r = tessanor.hf3c_calculate([1, 1], [0, 0, 0, 0, 0, 0.74])
    assert type(r).__name__ == "Hf3cResultPy"
    names = [n for n in type(r).__dict__ if not n.startswith("_")]
    assert names == [
        "energy", "hf_energy", "nuclear_repulsion", "d3_energy", "gcp_energy", "srb_energy", "orbital_energies",
        "scf_iterations", "converged", "n_basis", "n_electrons", "homo_energy", "lumo_energy", "gap",
        "mulliken_charges", "excitations", "gradient",
    ]


NAN = float("nan")
CHLORINES = [v for k in range(30) for v in (2.0 * k, 0.0, 0.0)]


@pytest.mark.parametrize(
    "elements, coords, exc, message",
    [
        ([1, 1], [0, 0, 0], ValueError, "coords length 3 != elements.len() * 3 = 6"),
        ([1], [0, 0, 0, 1], ValueError, "coords length 4 != elements.len() * 3 = 3"),
        ([], [], RuntimeError, "empty molecule"),
        ([3, 1], [0, 0, 0, 0, 0, 1.6], RuntimeError, "HF-3c basis not available for Z=3"),
        ([14, 1, 1, 1, 1], [0, 0, 0, 0.9, 0.9, 0.9, -0.9, -0.9, 0.9, -0.9, 0.9, -0.9, 0.9, -0.9, -0.9], RuntimeError,
         "HF-3c basis not available for Z=14"),
        ([35, 1], [0, 0, 0, 0, 0, 1.41], RuntimeError, "HF-3c basis not available for Z=35"),
        ([0, 1], [0, 0, 0, 0, 0, 1.0], ValueError, "elements[0] is 0: atomic numbers run from 1 to 118"),
        ([6, 1, 1, 1], [0, 0, 0, 1.09, 0, 0, -0.5, 0.94, 0, -0.5, -0.94, 0], ValueError,
         "charge 0 leaves 9 electrons, and HF-3c needs an even number of electrons: pass charge=1 or charge=-1 for "
         "an ion with paired electrons; a radical (uhf=1) needs gfn2_calculate or gfn1_calculate"),
        ([1, 8, 1], [0, 0, 0, 1, 0, 0, 1.02, 0, 0], RuntimeError, "atoms 1 and 2 coincide"),
        ([1, 1], [0, 0, 0, 0, NAN, 0.7], ValueError, "coords[4] is nan: every coordinate must be finite"),
        ([17] * 30, CHLORINES, RuntimeError,
         "too many basis functions for in-memory two-electron integrals: 270 (at most 255)"),
    ],
)
def test_refusals(elements, coords, exc, message):
    with pytest.raises(exc) as info:
        tessanor.hf3c_calculate(elements, coords)
    assert str(info.value) == message


@pytest.mark.parametrize(
    "kwargs",
    [{"max_scf_iter": -1}, {"n_cis_states": -1}, {"n_cis_states": "5"}, {"corrections": "yes"}],
)
def test_argument_conversion_refusals(kwargs):
    with pytest.raises((TypeError, OverflowError, ValueError)):
        tessanor.hf3c_calculate([1, 1], [0, 0, 0, 0, 0, 0.74], **kwargs)


def _bent(z_centre, d, angle_deg):
    t = math.radians(angle_deg) / 2
    return [z_centre, 1, 1], [0, 0, 0, d * math.sin(t), 0, d * math.cos(t), -d * math.sin(t), 0, d * math.cos(t)]


def _methane(d):
    a = d / math.sqrt(3)
    return [6, 1, 1, 1, 1], [0, 0, 0, a, a, a, -a, -a, a, -a, a, -a, a, -a, -a]


def _ethylene(cc, ch, hch_deg):
    t = math.radians(hch_deg) / 2
    x, y = ch * math.cos(t), ch * math.sin(t)
    return [6, 6, 1, 1, 1, 1], [-cc / 2, 0, 0, cc / 2, 0, 0, -cc / 2 - x, y, 0, -cc / 2 - x, -y, 0, cc / 2 + x, y, 0,
                                cc / 2 + x, -y, 0]


def _ethane(cc, ch, hcc_deg):
    t = math.pi - math.radians(hcc_deg)
    xyz = [0, 0, -cc / 2, 0, 0, cc / 2]
    for side, sign, shift in ((0, -1, 0.0), (1, 1, math.pi / 3)):
        for k in range(3):
            ph = 2 * math.pi * k / 3 + shift
            xyz += [ch * math.sin(t) * math.cos(ph), ch * math.sin(t) * math.sin(ph), sign * (cc / 2 + ch * math.cos(t))]
    return [6, 6, 1, 1, 1, 1, 1, 1], xyz


def _pyramid(d, hxh_deg):
    hh = 2 * d * math.sin(math.radians(hxh_deg) / 2)
    rho = hh / math.sqrt(3)
    h = math.sqrt(d * d - rho * rho)
    xyz = [0.0, 0.0, 0.0]
    for k in range(3):
        phi = 2 * math.pi * k / 3
        xyz += [rho * math.cos(phi), rho * math.sin(phi), -h]
    return [7, 1, 1, 1], xyz


# Experimental equilibrium structures (ångström, degrees).
REACTANTS = {
    "H2": ([1, 1], [0, 0, 0, 0, 0, 0.7414]),
    "N2": ([7, 7], [0, 0, 0, 0, 0, 1.0977]),
    "NH3": _pyramid(1.012, 106.7),
    "CO": ([6, 8], [0, 0, 0, 0, 0, 1.128]),
    "CH4": _methane(1.087),
    "H2O": _bent(8, 0.958, 104.5),
    "C2H4": _ethylene(1.339, 1.086, 117.6),
    "C2H6": _ethane(1.536, 1.091, 110.9),
}


@pytest.mark.parametrize("lhs, rhs", [
    ({"C2H4": 1, "H2": 1}, {"C2H6": 1}),         # experiment −33 kcal/mol
    ({"CO": 1, "H2": 3}, {"CH4": 1, "H2O": 1}),  # experiment −49 kcal/mol
    ({"N2": 1, "H2": 3}, {"NH3": 2}),            # experiment −22 kcal/mol
])
def test_hydrogenations_are_exothermic_with_the_corrections(lhs, rhs):
    results = {k: tessanor.hf3c_calculate(*REACTANTS[k]) for k in {**lhs, **rhs}}
    assert all(r.converged and r.srb_energy < 0 for r in results.values())
    change = sum(c * results[k].energy for k, c in rhs.items()) - sum(c * results[k].energy for k, c in lhs.items())
    assert change < 0


KCAL_PER_HARTREE = 627.509474


def test_short_range_term_takes_the_d3_cutoff_radii():
    # With R0(N, N) = 2.6225 Å the N2 term is −0.0828 Eh (the sum of two
    # covalent radii made it −0.49 Eh); in ammonia synthesis it costs
    # +20.9 kcal/mol (the published closed form on the shared D3 radii).
    srb = {k: tessanor.hf3c_calculate(*REACTANTS[k], n_cis_states=0).srb_energy for k in ["N2", "H2", "NH3"]}
    assert srb["N2"] == pytest.approx(-0.0828, abs=5e-4)
    share = (2 * srb["NH3"] - srb["N2"] - 3 * srb["H2"]) * KCAL_PER_HARTREE
    assert share == pytest.approx(20.9, abs=1.0)


@pytest.mark.parametrize("name", ["water", "hf", "ph3", "thiophene", "chlorobenzene", "sulfamethoxazole"])
def test_hartree_fock_part_is_pyscf_rhf_in_sto3g(name):
    # PySCF RHF/sto-3g converged to 1e-12 Eh; ours stops at an energy change
    # below 1e-8 Eh, whose energy error is second order in the density's.
    ref = ENERGIES[name]
    r = tessanor.hf3c_calculate(ref["elements"], ref["coords"], n_cis_states=0, corrections=False)
    assert r.converged
    assert r.energy == pytest.approx(ref["hf_energy"], abs=5e-8)


# PySCF's analytic RHF gradient in the same basis, and central differences of
# independent NumPy pair sums for D3, gCP and SRB
# (scripts/reference/hf3c_gradient_reference.py); hartree/bohr.
GRADIENTS = json.loads((DATA / "hf3c_gradient_reference.json").read_text())["molecules"]
BOHR_PER_ANGSTROM = 1.8897259886


def per_bohr(gradient_per_angstrom):
    return [g / BOHR_PER_ANGSTROM for g in gradient_per_angstrom]


@pytest.mark.parametrize("name", sorted(GRADIENTS))
def test_gradient_matches_pyscf_and_the_pair_corrections(name):
    ref = GRADIENTS[name]
    hf = tessanor.hf3c_calculate(ref["elements"], ref["coords"], n_cis_states=0, corrections=False, gradient=True)
    full = tessanor.hf3c_calculate(ref["elements"], ref["coords"], n_cis_states=0, gradient=True)
    assert hf.converged and full.converged
    assert per_bohr(hf.gradient) == pytest.approx(ref["hf_gradient"], abs=1e-6)
    corrections = [a + b + c for a, b, c in zip(ref["d3_gradient"], ref["gcp_gradient"], ref["srb_gradient"])]
    added = [f - h for f, h in zip(per_bohr(full.gradient), per_bohr(hf.gradient))]
    assert added == pytest.approx(corrections, abs=1e-8)
    largest = max(abs(g) for g in full.gradient)
    for axis in range(3):
        assert abs(math.fsum(full.gradient[axis::3])) < 1e-8 * largest


def central_differences(elements, coords, h_angstrom):
    out = []
    for i in range(len(coords)):
        plus, minus = list(coords), list(coords)
        plus[i] += h_angstrom
        minus[i] -= h_angstrom
        e_plus = tessanor.hf3c_calculate(elements, plus, n_cis_states=0).energy
        e_minus = tessanor.hf3c_calculate(elements, minus, n_cis_states=0).energy
        out.append((e_plus - e_minus) / (2 * h_angstrom))
    return out


@pytest.mark.parametrize("name", ["water_bent", "hcl_stretched", "ph3", "formaldehyde"])
def test_gradient_matches_central_differences_of_the_energy(name):
    ref = GRADIENTS[name]
    r = tessanor.hf3c_calculate(ref["elements"], ref["coords"], n_cis_states=0, gradient=True)
    fd = central_differences(ref["elements"], ref["coords"], 1e-3 / BOHR_PER_ANGSTROM)
    assert per_bohr(r.gradient) == pytest.approx(per_bohr(fd), abs=1e-6)


def test_gradient_only_on_request_and_nothing_else_changes():
    plain = tessanor.hf3c_calculate(WATER["elements"], WATER["coords"])
    with_gradient = tessanor.hf3c_calculate(WATER["elements"], WATER["coords"], gradient=True)
    assert plain.gradient is None
    assert len(with_gradient.gradient) == 9
    for attr in ["energy", "hf_energy", "d3_energy", "gcp_energy", "srb_energy", "orbital_energies",
                 "scf_iterations", "mulliken_charges"]:
        assert getattr(plain, attr) == getattr(with_gradient, attr)
    assert [x.energy_ev for x in plain.excitations] == [x.energy_ev for x in with_gradient.excitations]
