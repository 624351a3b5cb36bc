"""thermochemistry: ideal-gas RRHO terms against ASE's IdealGasThermo, and
Grimme's quasi-RRHO entropy against a transcription of the published formula."""
import json
import math
import pathlib

import pytest

import tessanor

DATA = json.loads((pathlib.Path(__file__).resolve().parents[1] / "data" / "thermochemistry_ase.json").read_text())
MOLECULES = {m["smiles"]: m for m in DATA["molecules"]}

# Exact SI constants (2019).
K_B = 1.380649e-23
H_PLANCK = 6.62607015e-34
C_LIGHT = 299792458.0
E_CHARGE = 1.602176634e-19
KB_EV = K_B / E_CHARGE


def run(m, **kwargs):
    return tessanor.thermochemistry(m["elements"], m["coords"], m["frequencies_cm1"], masses=m["masses"], **kwargs)


@pytest.mark.parametrize("smiles", list(MOLECULES))
def test_symmetry_number_and_shape_are_found(smiles):
    m = MOLECULES[smiles]
    t = run(m)
    assert (t.symmetry_number, t.geometry, t.symmetry_number_found) == (m["symmetry_number"], m["geometry"], True)
    assert t.n_modes == len(m["frequencies_cm1"])


# ASE's constants are CODATA 2014's, ours the exact SI values: Boltzmann's
# constant differs by 3.5e-7 relative (1.38064852e-23 against 1.380649e-23 J/K),
# which moves T·S and G by up to 8e-7 eV here (2.3 eV of T·S at 500 K); the
# other constants differ by 2e-8 or less. Within the 1e-6 eV asked for.
@pytest.mark.parametrize("smiles", list(MOLECULES))
@pytest.mark.parametrize("condition", [0, 1])
def test_rrho_terms_equal_ase_ideal_gas_thermo(smiles, condition):
    m = MOLECULES[smiles]
    ref = m["conditions"][condition]
    t = run(m, temperature_k=ref["temperature_k"], pressure_pa=ref["pressure_pa"],
            symmetry_number=m["symmetry_number"])
    assert not t.symmetry_number_found
    assert t.zpe_ev == pytest.approx(m["zpe_ev"], abs=1e-6)
    assert t.enthalpy_ev == pytest.approx(ref["enthalpy_ev"], abs=1e-6)
    assert t.temperature_k * t.entropy_ev_k == pytest.approx(ref["temperature_k"] * ref["entropy_ev_k"], abs=1e-6)
    assert t.gibbs_ev == pytest.approx(ref["gibbs_ev"], abs=1e-6)
    assert t.entropy_ev_k == pytest.approx(t.translational_entropy_ev_k + t.rotational_entropy_ev_k
                                           + t.vibrational_entropy_ev_k + t.electronic_entropy_ev_k, rel=1e-14)


def qrrho_vibrational_entropy(frequencies_cm1, temperature_k, cutoff_cm1):
    """Grimme, Chem. Eur. J. 18, 9955 (2012), eqs. 3-7, in units of k, then eV/K."""
    b_av = 1e-44
    total = 0.0
    for w in frequencies_cm1:
        nu = w * 100.0 * C_LIGHT
        x = H_PLANCK * nu / (K_B * temperature_k)
        s_v = x / (math.exp(x) - 1.0) - math.log(1.0 - math.exp(-x))
        mu = H_PLANCK / (8.0 * math.pi ** 2 * nu)
        mu_eff = mu * b_av / (mu + b_av)
        s_r = 0.5 + math.log(math.sqrt(8.0 * math.pi ** 3 * mu_eff * K_B * temperature_k / H_PLANCK ** 2))
        weight = 1.0 / (1.0 + (cutoff_cm1 / w) ** 4)
        total += weight * s_v + (1.0 - weight) * s_r
    return total * KB_EV


@pytest.mark.parametrize("smiles, temperature, cutoff", [("CC", 298.15, 100.0), ("CO", 500.0, 100.0),
                                                         ("c1ccccc1", 298.15, 50.0), ("OO", 200.0, 400.0),
                                                         ("FC(F)=C(F)F", 298.15, 100.0)])
def test_quasi_rrho_entropy_is_the_published_formula(smiles, temperature, cutoff):
    m = MOLECULES[smiles]
    t = run(m, temperature_k=temperature, qrrho_cutoff_cm1=cutoff)
    ref = qrrho_vibrational_entropy(m["frequencies_cm1"], temperature, cutoff)
    assert t.vibrational_entropy_qrrho_ev_k == pytest.approx(ref, rel=1e-12)
    assert t.entropy_qrrho_ev_k - t.vibrational_entropy_qrrho_ev_k == pytest.approx(
        t.entropy_ev_k - t.vibrational_entropy_ev_k, rel=1e-14)
    assert t.gibbs_qrrho_ev == pytest.approx(t.enthalpy_ev - temperature * t.entropy_qrrho_ev_k, rel=1e-14)


def test_quasi_rrho_damps_only_the_low_modes():
    # A 10 cm-1 mode's harmonic entropy diverges as ln(kT/hν); the free rotor's stays finite.
    low = tessanor.thermochemistry([8, 1, 1], MOLECULES["O"]["coords"], [10.0, 1600.0, 3700.0])
    assert low.vibrational_entropy_qrrho_ev_k < low.vibrational_entropy_ev_k
    # At 16 ω0 the weight is 1 − 1.5e-5; the modes' entropies are tiny there, so the
    # difference stays below 1e-4 of them.
    high = tessanor.thermochemistry([8, 1, 1], MOLECULES["O"]["coords"], [1600.0, 3700.0, 3800.0])
    assert high.vibrational_entropy_qrrho_ev_k == pytest.approx(high.vibrational_entropy_ev_k, rel=1e-4)


@pytest.mark.parametrize("smiles", ["O", "O=C=O", "c1ccccc1"])
def test_heat_capacity_is_the_temperature_derivative_of_the_enthalpy(smiles):
    m = MOLECULES[smiles]
    dt = 1e-3
    h = [run(m, temperature_k=298.15 + s * dt).enthalpy_ev for s in (1, -1)]
    assert run(m).heat_capacity_ev_k == pytest.approx((h[0] - h[1]) / (2 * dt), rel=1e-6)


def test_an_atom_has_only_translation_and_its_spin():
    t = tessanor.thermochemistry([18], [0.0, 0.0, 0.0], [], spin_multiplicity=1)
    assert (t.geometry, t.symmetry_number, t.n_modes) == ("atom", 1, 0)
    assert t.enthalpy_ev == pytest.approx(2.5 * KB_EV * 298.15, rel=1e-14)
    assert t.heat_capacity_ev_k == pytest.approx(2.5 * KB_EV, rel=1e-14)
    assert t.rotational_entropy_ev_k == 0.0 and t.vibrational_entropy_ev_k == 0.0
    # Sackur-Tetrode for argon at 298.15 K and 1 bar: 154.85 J/(mol K) (NIST-JANAF: 154.845).
    s = tessanor.thermochemistry([18], [0.0, 0.0, 0.0], [], pressure_pa=1e5, masses=[39.948])
    assert s.entropy_ev_k * E_CHARGE * 6.02214076e23 == pytest.approx(154.845, abs=0.01)
    o2 = tessanor.thermochemistry([8], [0.0, 0.0, 0.0], [], spin_multiplicity=3)
    assert o2.electronic_entropy_ev_k == pytest.approx(KB_EV * math.log(3), rel=1e-14)


def test_imaginary_modes_are_left_out_with_a_note():
    m = MOLECULES["O"]
    t = tessanor.thermochemistry(m["elements"], m["coords"], [-50.0] + m["frequencies_cm1"])
    assert t.n_modes == 3
    assert t.notes == ["1 frequencies at or below zero (imaginary modes) were left out."]


@pytest.mark.parametrize("kwargs, message", [
    ({"temperature_k": 0.0}, "temperature_k must be finite and > 0"),
    ({"temperature_k": math.nan}, "temperature_k must be finite and > 0"),
    ({"pressure_pa": -1.0}, "pressure_pa must be finite and > 0"),
    ({"symmetry_number": 0}, "symmetry_number must be >= 1"),
    ({"spin_multiplicity": 0}, "spin_multiplicity must be >= 1"),
    ({"qrrho_cutoff_cm1": math.inf}, "qrrho_cutoff_cm1 must be finite and > 0"),
    ({"masses": [1.0, 1.0]}, "masses length 2 != atoms 3"),
    ({"masses": [16.0, 1.0, -1.0]}, "masses must be finite and > 0"),
    ({"frequencies_cm1": [math.nan]}, "frequencies_cm1 must be finite"),
    ({"frequencies_cm1": [1.0, 2.0, 3.0, 4.0]}, "4 frequencies for 3 vibrational modes"),
])
def test_bad_arguments_are_refused_by_name(kwargs, message):
    m = MOLECULES["O"]
    args = {"frequencies_cm1": m["frequencies_cm1"], **kwargs}
    with pytest.raises(ValueError, match="^" + message.replace("(", r"\(") + "$"):
        tessanor.thermochemistry(m["elements"], m["coords"], **args)
