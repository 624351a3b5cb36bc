import json
import pathlib

import pytest

import tessanor

DATA = json.loads((pathlib.Path(__file__).resolve().parents[1] / "data" / "giao_reference.json").read_text())
SIGMA_REF = {"1H": 31.7, "13C": 188.0, "15N": 244.0, "17O": 324.0, "19F": 328.0}

WATER = ([8, 1, 1], [0.0, 0.0, 0.1173, 0.0, 0.7572, -0.4692, 0.0, -0.7572, -0.4692])
METHANE = ([6, 1, 1, 1, 1], [0.0, 0.0, 0.0, 0.6291, 0.6291, 0.6291, -0.6291, -0.6291, 0.6291, -0.6291, 0.6291,
                             -0.6291, 0.6291, -0.6291, -0.6291])
AMMONIA = ([7, 1, 1, 1], [0, 0, 0.1162, 0, 0.9377, -0.2711, 0.8121, -0.4689, -0.2711, -0.8121, -0.4689, -0.2711])
H2 = ([1, 1], [0.0, 0.0, 0.0, 0.0, 0.0, 0.74])
NAH = ([11, 1], [0.0, 0.0, 0.0, 0.0, 0.0, 1.89])
# The elements with explicit STO-3G rows; every other one has only the hydrogen-like fallback shell.
SUPPORTED = "H(1), He(2), C(6), N(7), O(8), F(9), P(15), S(16), Cl(17)"
LIF = ([3, 9], [0.0, 0.0, 0.0, 0.0, 0.0, 1.564])
BF3 = ([5, 9, 9, 9], [0.0, 0.0, 0.0, 1.31, 0.0, 0.0, -0.655, 1.1345, 0.0, -0.655, -1.1345, 0.0])


@pytest.mark.parametrize("row", DATA["molecules"], ids=[m["name"] for m in DATA["molecules"]])
def test_energy_and_model_shieldings_match_pyscf_orbitals(row):
    for nucleus, expected in row["shieldings"].items():
        r = tessanor.giao_nmr(row["elements"], row["coords"], nucleus)
        assert r.scf_converged
        assert r.total_energy_hartree == pytest.approx(row["energy"], abs=1e-6)
        assert r.n_basis == row["n_basis"]
        assert [s.atom_index for s in r.shieldings] == [e["atom"] for e in expected]
        for s, e in zip(r.shieldings, expected):
            assert s.isotropic == pytest.approx(e["isotropic"], abs=0.01)
            assert s.chemical_shift == pytest.approx(SIGMA_REF[nucleus] - s.isotropic, abs=1e-12)
        assert r.chemical_shifts == [s.chemical_shift for s in r.shieldings]
        assert r.n_target_atoms == len(expected)
        assert r.nucleus == nucleus and r.method == "RHF/GIAO" and r.basis_set == "STO-3G"


def test_reference_covers_the_requested_molecules():
    assert {m["name"] for m in DATA["molecules"]} >= {"water", "methane", "methanol", "formamide", "fluoromethane"}


@pytest.mark.parametrize("elements,coords,message", [
    ([1, 1], [0.0] * 5, "coords length 5 != elements.len() * 3 = 6"),
    ([], [0.0, 0.0, 0.0], "coords length 3 != elements.len() * 3 = 0"),
    ([1, 1], [0.0, 0.0, 0.0], "coords length 3 != elements.len() * 3 = 6"),
    ([1, 1], [0.0, 0.0, 0.0, 0.0, 0.0, float("inf")], "coords[5] is inf: every coordinate must be finite"),
])
def test_coordinates_are_checked_before_the_preflight(elements, coords, message):
    with pytest.raises(ValueError) as err:
        tessanor.giao_nmr(elements, coords)
    assert str(err.value) == message


@pytest.mark.parametrize("args,kwargs,message", [
    (([], []), {}, "GIAO NMR requires at least one atom."),
    (WATER, {"max_scf_iter": 0, "nucleus": "Hx", "multiplicity": 3}, "GIAO NMR requires max_scf_iterations > 0."),
    (WATER, {"multiplicity": 3, "nucleus": "Hx"},
     "The public GIAO NMR API currently supports singlet closed-shell systems only; got multiplicity 3."),
    (WATER, {"nucleus": "13C"}, "Requested nucleus 13C is not present in the provided element list."),
    (([8, 1], [0.0, 0.0, 0.0, 0.0, 0.0, 0.97]), {},
     "The public GIAO NMR API currently supports even-electron closed-shell systems only; got 9 electrons."),
    (NAH, {}, "The public GIAO NMR SCF route only has explicit STO-3G basis data for " + SUPPORTED + ". This system "
     "includes fallback-only elements: Na(11). Re-run with GiaoNmrConfig.allow_basis_fallback=true for a "
     "screening-only attempt."),
    (NAH, {"allow_basis_fallback": True}, "GIAO NMR preflight failed for 1H: STO-3G supplies 2 basis functions for 6 "
     "occupied orbitals. This usually means one or more elements only have the hydrogen-like fallback basis in the "
     "current SCF path."),
])
def test_preflight_messages_in_order(args, kwargs, message):
    with pytest.raises(RuntimeError) as err:
        tessanor.giao_nmr(*args, **kwargs)
    assert str(err.value) == message


@pytest.mark.parametrize("charge", [2, 4, 5, 2**31 - 1])
def test_a_charge_that_leaves_no_electron_is_refused_by_name(charge):
    # Before any work: the preflight would otherwise count -1 occupied orbitals and blame the basis.
    with pytest.raises(ValueError) as err:
        tessanor.giao_nmr(*H2, charge=charge, allow_basis_fallback=True)
    assert str(err.value) == f"charge must be < 2 (the sum of the element numbers), got {charge}"
    # One electron short of the nuclear charge stays the method's own odd-count refusal.
    with pytest.raises(RuntimeError, match="got 1 electrons"):
        tessanor.giao_nmr(*H2, charge=1)


def test_nucleus_text_errors_and_argument_ranges():
    with pytest.raises(RuntimeError, match=r"^Unknown nucleus 'Hx'\. Supported: 1H, 2H"):
        tessanor.giao_nmr(*WATER, nucleus="Hx")
    with pytest.raises(OverflowError):
        tessanor.giao_nmr(*WATER, multiplicity=-1)
    with pytest.raises(OverflowError):
        tessanor.giao_nmr(*WATER, charge=2 ** 31)
    with pytest.raises(TypeError, match="elements"):
        tessanor.giao_nmr("OHH", WATER[1])
    # Hydroxide: the same atoms as the radical with one more electron pass the parity check.
    r = tessanor.giao_nmr([8, 1], [0.0, 0.0, 0.0, 0.0, 0.0, 0.97], charge=-1)
    assert r.charge == -1 and r.n_target_atoms == 1


def test_notes_by_nucleus():
    proton = tessanor.giao_nmr(*METHANE)
    assert proton.n_target_atoms == 4 and [s.atom_index for s in proton.shieldings] == [1, 2, 3, 4]
    assert proton.notes == [
        "GIAO NMR for ¹H via the public SCF route (RHF/STO-3G).",
        f"SCF converged in {proton.scf_iterations} iterations with total energy "
        f"{proton.total_energy_hartree:.6f} Hartree.",
        "All elements in this system use explicit STO-3G basis data in the current SCF path.",
    ]
    deuteron = tessanor.giao_nmr(*METHANE, nucleus="2H")
    assert deuteron.nucleus == "2H" and len(deuteron.notes) == 5
    assert deuteron.notes[3].startswith("Quadrupolar nucleus selected")
    assert deuteron.notes[4].startswith("Non-1H/13C nuclei remain sensitive")
    nitrogen = tessanor.giao_nmr(*AMMONIA, nucleus="15N")
    assert len(nitrogen.notes) == 4 and nitrogen.notes[3].startswith("Non-1H/13C")
    carbon = tessanor.giao_nmr(*METHANE, nucleus="carbon")
    assert carbon.nucleus == "13C" and carbon.target_atomic_number == 6 and len(carbon.notes) == 3


def test_hydrogen_molecule_tensor():
    r = tessanor.giao_nmr(*H2)
    assert r.multiplicity == 1 and r.fallback_elements == []
    for s in r.shieldings:
        assert s.element == 1
        assert s.tensor == [[s.isotropic, 0.0, 0.0], [0.0, s.isotropic, 0.0], [0.0, 0.0, s.isotropic]]
        assert s.anisotropy == 0.0
        assert s.chemical_shift == pytest.approx(31.7 - s.isotropic, abs=1e-12)
    assert r.shieldings[0].isotropic == pytest.approx(r.shieldings[1].isotropic, abs=1e-9)


def test_unconverged_run_still_returns_shieldings():
    r = tessanor.giao_nmr(*WATER, max_scf_iter=1)
    assert not r.scf_converged
    assert r.notes[1] == ("SCF did not reach the requested threshold after 1 iterations; treat the returned "
                          "shieldings as screening-level only.")
    assert len(r.shieldings) == 2


@pytest.mark.parametrize("molecule,nucleus,label", [(LIF, "19F", "Li(3)"), (BF3, "19F", "B(5)")])
def test_elements_without_explicit_basis_data_are_fallback_elements(molecule, nucleus, label):
    with pytest.raises(RuntimeError) as err:
        tessanor.giao_nmr(*molecule, nucleus)
    assert str(err.value) == (
        f"The public GIAO NMR SCF route only has explicit STO-3G basis data for {SUPPORTED}. This system includes "
        f"fallback-only elements: {label}. Re-run with GiaoNmrConfig.allow_basis_fallback=true for a screening-only "
        "attempt.")
    r = tessanor.giao_nmr(*molecule, nucleus, allow_basis_fallback=True)
    assert r.fallback_elements == [molecule[0][0]]
    assert r.notes[2] == f"Fallback basis enabled for {label}. Heavy-element shieldings are qualitative in this mode."


def test_fallback_elements_are_listed_in_input_order():
    # Two sodium atoms stripped to a four-electron system: the fallback basis
    # has enough functions, so the run goes through.
    elements = [11, 1, 1, 11]
    coords = [0.0, 0.0, 0.0, 0.0, 0.0, 1.9, 0.0, 1.9, 1.9, 0.0, 1.9, 0.0]
    r = tessanor.giao_nmr(elements, coords, charge=20, allow_basis_fallback=True)
    assert r.fallback_elements == [11, 11]
    assert r.notes[2] == "Fallback basis enabled for Na(11). Heavy-element shieldings are qualitative in this mode."


def test_parallel_two_electron_path_gives_the_same_result():
    serial = tessanor.giao_nmr(*WATER)
    parallel = tessanor.giao_nmr(*WATER, use_parallel_eri=True)
    assert parallel.total_energy_hartree == pytest.approx(serial.total_energy_hartree, abs=1e-10)
    assert [s.isotropic for s in parallel.shieldings] == pytest.approx([s.isotropic for s in serial.shieldings],
                                                                       abs=1e-8)
