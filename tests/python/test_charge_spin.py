"""Ions and radicals: the `charge` and `uhf` arguments of the electronic-structure calls."""
import json
import pathlib

import pytest

import tessanor

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"
# tblite GFN2-xTB with the same charge and uhf (scripts/reference/gfn2_ions_reference.py).
GFN2_IONS = json.loads((DATA / "gfn2_ions_tblite.json").read_text())
HARTREE_EV = 27.21138505
DFT_HARTREE_EV = 27.211386245988  # the factor dft_calculate converts with (tests/python/test_dft.py)
WATER = ([8, 1, 1], [0.0, 0.0, 0.0, 0.0, 0.757, 0.586, 0.0, -0.757, 0.586])
METHYL = ([6, 1, 1, 1], [0.0, 0.0, 0.0, 1.079, 0.0, 0.0, -0.5395, 0.9344, 0.0, -0.5395, -0.9344, 0.0])


def uhf_of(entry):
    return {} if entry["uhf"] is None else {"uhf": entry["uhf"]}


METALS = (28, 29, 30, 46, 47, 78, 79)
NON_METAL = [e for e in GFN2_IONS if not any(z in METALS for z in e["elements"])]
METAL = [e for e in GFN2_IONS if any(z in METALS for z in e["elements"])]


def gfn2_of(entry):
    r = tessanor.gfn2_calculate(entry["elements"], entry["coords"], charge=entry["charge"], **uhf_of(entry))
    assert r.converged
    assert r.n_electrons == round(sum(entry["occupations"]))
    assert sum(r.mulliken_charges) == pytest.approx(entry["charge"], abs=1e-8)
    return r


@pytest.mark.parametrize("entry", NON_METAL, ids=lambda e: e["name"])
def test_gfn2_ion_or_radical_matches_tblite(entry):
    # 1e-5 Eh; the charges of this file come from tblite's default (looser)
    # convergence, so 2e-4 e and 1e-3 eV. Measured: within 1.3e-7 Eh and
    # 1.1e-4 e. tests/python/test_gfn2_tblite.py compares tightly converged ones.
    r = gfn2_of(entry)
    assert r.halogen_bond_energy == 0.0
    assert r.total_energy / HARTREE_EV == pytest.approx(entry["energy"], abs=1e-5)
    assert r.mulliken_charges == pytest.approx(entry["charges"], abs=2e-4)
    assert r.homo_energy == pytest.approx(entry["homo_ev"], abs=1e-3)


@pytest.mark.parametrize("entry", METAL, ids=lambda e: e["name"])
def test_gfn2_charged_metal_complex_matches_tblite(entry):
    # As the ions above; Zn counts two valence electrons and the Pd, Ag and Au
    # charges sum to the total charge, as in tblite. Measured: within 2e-8 Eh
    # and 1.2e-4 e (the Cu(II) dication at tblite's default convergence).
    r = gfn2_of(entry)
    assert r.total_energy / HARTREE_EV == pytest.approx(entry["energy"], abs=1e-5)
    assert r.mulliken_charges == pytest.approx(entry["charges"], abs=2e-4)
    assert r.homo_energy == pytest.approx(entry["homo_ev"], abs=1e-3)


def test_gfn2_default_uhf_is_the_parity_of_the_electron_count():
    # tblite's default: 0 unpaired electrons for an even count, 1 for an odd one.
    radical = tessanor.gfn2_calculate(*METHYL)
    assert radical.n_electrons == 7
    assert radical.total_energy == tessanor.gfn2_calculate(*METHYL, uhf=1).total_energy
    cation = tessanor.gfn2_calculate(*METHYL, charge=1)
    assert cation.n_electrons == 6
    assert cation.total_energy == tessanor.gfn2_calculate(*METHYL, charge=1, uhf=0).total_energy


@pytest.mark.parametrize("fn", [tessanor.gfn2_calculate, tessanor.xtb_calculate, tessanor.gfn1_calculate,
                                tessanor.pm3_calculate])
def test_charge_zero_is_the_call_without_it(fn):
    plain = fn(*WATER)
    explicit = fn(*WATER, charge=0, uhf=0)
    assert explicit.total_energy == plain.total_energy
    assert explicit.orbital_energies == plain.orbital_energies
    assert explicit.mulliken_charges == plain.mulliken_charges


@pytest.mark.parametrize("fn", [tessanor.gfn2_calculate, tessanor.gfn1_calculate, tessanor.pm3_calculate])
@pytest.mark.parametrize("charge", [2, -2])
def test_charges_sum_to_the_total_charge(fn, charge):
    r = fn(*WATER, charge=charge)
    assert r.n_electrons == 8 - charge
    assert sum(r.mulliken_charges) == pytest.approx(charge, abs=1e-8)


def test_gfn1_open_shell_fills_alpha_and_beta_separately():
    # Triplet O2: the two alpha electrons above the closed shells fill the
    # degenerate pi* pair, whose upper orbital is the HOMO; 12 valence
    # electrons either way.
    o2 = ([8, 8], [0.0, 0.0, 0.0, 0.0, 0.0, 1.208])
    triplet = tessanor.gfn1_calculate(*o2, uhf=2)
    singlet = tessanor.gfn1_calculate(*o2)
    assert triplet.n_electrons == singlet.n_electrons == 12
    assert triplet.homo_energy == triplet.orbital_energies[6]
    assert sum(triplet.mulliken_charges) == pytest.approx(0.0, abs=1e-8)


CLOSED_SHELL_REFUSALS = [
    (tessanor.pm3_calculate, "PM3"),
    (tessanor.hf3c_calculate, "HF-3c"),
    (tessanor.alpha.dft_calculate, "KS-DFT"),
]


@pytest.mark.parametrize("fn, method", CLOSED_SHELL_REFUSALS, ids=lambda v: getattr(v, "__name__", v))
def test_closed_shell_methods_say_how_to_ask_for_an_ion_or_a_radical(fn, method):
    with pytest.raises(ValueError, match=rf"charge 0 leaves \d+ electrons, and {method} needs an even number of "
                                         r"electrons: pass charge=1 or charge=-1 for an ion with paired electrons; "
                                         r"a radical \(uhf=1\) needs gfn2_calculate or gfn1_calculate"):
        fn([8, 1], [0.0, 0.0, 0.0, 0.0, 0.0, 0.97])
    with pytest.raises(ValueError, match=rf"uhf 2 asks for an open shell \(charge 0\), and {method} fills closed "
                                         r"shells only"):
        fn(*WATER, uhf=2)


BAD_INPUT = [
    ({"charge": 9}, ValueError, "charge 9 leaves -1 electrons; it must be below 8"),
    ({"charge": 8}, ValueError, "charge 8 leaves 0 electrons"),
    # The orbital counts are the method's: 6 for water in GFN2, 8 in GFN1-xTB (H's 2s); see below.
    ({"charge": -100}, ValueError, "charge -100 puts 108 electrons into "),
    ({"charge": 2 ** 70}, ValueError, "charge must fit in 64 bits"),
    ({"uhf": -1}, ValueError, "uhf must be >= 0 (unpaired electrons), got -1"),
    ({"uhf": 1}, ValueError, "uhf 1 does not match the 8 electrons left by charge 0: an even count takes an even uhf"),
    ({"charge": 1, "uhf": 0}, ValueError, "uhf 0 does not match the 7 electrons left by charge 1"),
    ({"uhf": 10}, ValueError, "uhf 10 exceeds the 8 electrons left by charge 0"),
    ({"charge": 1.0}, TypeError, "argument 'charge'"),
    ({"charge": "1"}, TypeError, "argument 'charge'"),
    ({"charge": None}, TypeError, "argument 'charge'"),
    ({"uhf": 1.5}, TypeError, "argument 'uhf'"),
]


@pytest.mark.parametrize("fn", [tessanor.gfn2_calculate, tessanor.xtb_calculate, tessanor.gfn1_calculate])
@pytest.mark.parametrize("bad, error, text", BAD_INPUT)
def test_bad_charge_or_uhf_is_refused_naming_the_argument(fn, bad, error, text):
    with pytest.raises(error, match=__import__("re").escape(text)):
        fn(*WATER, **bad)


@pytest.mark.parametrize("fn, orbitals", [(tessanor.gfn2_calculate, 6), (tessanor.xtb_calculate, 6),
                                         (tessanor.gfn1_calculate, 8)])
def test_overfull_charge_or_spin_names_the_methods_orbital_count(fn, orbitals):
    text = f"charge -100 puts 108 electrons into {orbitals} orbitals, which hold at most {2 * orbitals}"
    with pytest.raises(ValueError, match=__import__("re").escape(text)):
        fn(*WATER, charge=-100)
    text = f"uhf {orbitals + 2} puts {orbitals + 2} electrons of one spin into {orbitals} orbitals"
    with pytest.raises(ValueError, match=__import__("re").escape(text)):
        fn(*WATER, charge=-(orbitals - 6), uhf=orbitals + 2)


# SCINE Sparrow PM3 and PySCF RHF/RKS with the same charge (scripts/reference/charged_scf_reference.py).
SCF = json.loads((DATA / "charged_scf_reference.json").read_text())
KCAL_PER_EV = 23.061
PM3_CORE = {1: 1, 6: 4, 7: 5, 8: 6, 9: 7, 15: 5, 16: 6, 17: 7}
# Our PM3 total energy minus Sparrow's, kcal/mol: the range of the neutral
# molecules (docs/accuracy.md); the ions lie from -0.149 to +0.004.
PM3_RANGE = (-0.43, 0.005)


@pytest.mark.parametrize("row", SCF["pm3"], ids=lambda r: r["name"])
def test_pm3_ion_matches_sparrow(row):
    # As on neutral molecules (tests/python/test_drug_sized.py) the total
    # energies lie just below Sparrow's: exact Slater overlaps here, STO-6G
    # expansions there, and different hartree factors.
    r = tessanor.pm3_calculate(row["elements"], row["coords"], charge=row["charge"])
    assert r.converged
    assert r.n_electrons == sum(PM3_CORE[z] for z in row["elements"]) - row["charge"]
    difference = (r.total_energy - row["sparrow_total_energy_ev"]) * KCAL_PER_EV
    assert PM3_RANGE[0] <= difference <= PM3_RANGE[1]


@pytest.mark.parametrize("row", SCF["rhf"], ids=lambda r: r["name"])
def test_hartree_fock_part_of_an_ion_is_pyscf_rhf(row):
    # PySCF converged to 1e-12 Eh; ours stops at an energy change below 1e-8 Eh.
    r = tessanor.hf3c_calculate(row["elements"], row["coords"], n_cis_states=0, corrections=False,
                                charge=row["charge"])
    assert r.converged
    assert r.energy == pytest.approx(row["rhf_energy"], abs=1e-7)


def test_hf3c_corrections_do_not_depend_on_the_charge():
    # D3, gCP and SRB are functions of the geometry alone (Sure and Grimme 2013).
    row = next(r for r in SCF["rhf"] if r["name"] == "acetate")
    anion = tessanor.hf3c_calculate(row["elements"], row["coords"], n_cis_states=0, charge=-1)
    cation = tessanor.hf3c_calculate(row["elements"], row["coords"], n_cis_states=0, charge=1)
    assert (anion.d3_energy, anion.gcp_energy, anion.srb_energy) == \
        (cation.d3_energy, cation.gcp_energy, cation.srb_energy)
    assert anion.n_electrons == cation.n_electrons + 2 == 32


@pytest.mark.parametrize("row", SCF["dft"], ids=lambda r: r["name"])
@pytest.mark.parametrize("method", ["svwn", "pbe"])
def test_kohn_sham_ion_matches_pyscf_on_the_same_grid(row, method):
    # The neutral set's same-grid agreement (docs/accuracy.md): SVWN to
    # round-off, PBE within 5.4e-5 Eh (the library's mu and PW92 constants).
    r = tessanor.alpha.dft_calculate(row["elements"], row["coords"], method=method, charge=row["charge"])
    assert r.converged
    assert r.energy / DFT_HARTREE_EV == pytest.approx(row[method], abs=1e-6 if method == "svwn" else 6e-5)


def test_eht_charge_moves_the_frontier():
    # EHT's Hamiltonian does not depend on the charge: the dication of water
    # has the neutral molecule's orbitals with the HOMO one level lower.
    neutral = tessanor.eht_calculate(*WATER)
    dication = tessanor.eht_calculate(*WATER, charge=2)
    assert dication.energies == neutral.energies
    assert (dication.n_electrons, dication.homo_index) == (6, neutral.homo_index - 1)
    with pytest.raises(ValueError, match="charge 9 leaves -1 electrons"):
        tessanor.eht_calculate(*WATER, charge=9)


def acetate():
    c = tessanor.embed("CC(=O)[O-]", seed=7)
    assert c.is_ok()
    return list(c.elements), list(c.coords)


def test_vibrations_of_an_ion_use_its_charge():
    # PM3 refuses the 23 valence electrons of the neutral atoms and computes
    # the anion's modes with charge=-1; GFN2's IR spectrum of the anion has
    # its strongest band from the carboxylate's stretches (1200-1800 cm-1).
    elements, coords = acetate()
    with pytest.raises(ValueError, match="charge 0 leaves 23 electrons, and PM3 needs an even number"):
        tessanor.vibrational_analysis(elements, coords, method="pm3")
    modes = tessanor.vibrational_analysis(elements, coords, method="pm3", charge=-1)
    assert len(modes.modes) == 3 * len(elements)
    spectrum = tessanor.ir_spectrum(elements, coords, method="xtb", charge=-1, n_points=50)
    assert 1200.0 < spectrum.peaks[0].frequency_cm1 < 1800.0


@pytest.mark.parametrize("fn", [tessanor.population, tessanor.dipole, tessanor.esp, tessanor.stda_uvvis])
def test_eht_consumers_take_the_charge(fn):
    # The EHT charges of the anion sum to -1; each consumer sees that count.
    elements, coords = acetate()
    assert fn(elements, coords, charge=0) is not None
    ion = fn(elements, coords, charge=-1)
    if fn is tessanor.population:
        assert sum(ion.mulliken_charges) == pytest.approx(-1.0, abs=1e-9)
    with pytest.raises(ValueError, match="charge 23 leaves 0 electrons"):
        fn(elements, coords, charge=23)


@pytest.mark.parametrize("bad, text", [({"charge": 1, "method": "uff", "smiles": "CC(=O)[O-]"}, '"uff" reads the SMILES'),
                                       ({"uhf": 1, "method": "eht"}, '"eht" takes a charge only')])
def test_vibrations_refuse_charge_and_spin_where_they_do_not_apply(bad, text):
    elements, coords = acetate()
    with pytest.raises(ValueError, match=__import__("re").escape(text)):
        tessanor.vibrational_analysis(elements, coords, **bad)


def test_orbital_mesh_reports_the_ions_frontier():
    # The method's energies and HOMO are those of its single point with the
    # same charge and spin; "gfn0" has neither.
    elements, coords = acetate()
    mesh = tessanor.orbital_mesh(elements, coords, "xtb", spacing=0.5, charge=-1)
    anion = tessanor.gfn2_calculate(elements, coords, charge=-1)
    assert mesh.orbital_energies == anion.orbital_energies
    assert mesh.orbital_energies[mesh.homo_index] == anion.homo_energy
    o2 = ([8, 8], [0.0, 0.0, 0.0, 0.0, 0.0, 1.208])
    triplet = tessanor.orbital_mesh(*o2, "xtb", spacing=0.5, uhf=2)
    assert triplet.homo_index == 6
    with pytest.raises(ValueError, match="gfn0 computes the neutral molecule"):
        tessanor.orbital_mesh(elements, coords, "gfn0", spacing=0.5, charge=-1)
    with pytest.raises(ValueError, match="charge 0 leaves 23 electrons, and PM3 needs an even number"):
        tessanor.orbital_mesh(elements, coords, "pm3", spacing=0.5)
