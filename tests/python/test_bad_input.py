"""Bad input through the public functions: each call gets its clean error or a
finite result, never a made-up number, a crash or a hang. One representative
call per fault; the calls that could run for minutes run in a child process."""
import math
import os
import signal
import subprocess
import sys
import time

import pytest

import tessanor
from tessanor import alpha, beta

NAN, INF = float("nan"), float("inf")
WATER_EL = [8, 1, 1]
WATER = [0.0, 0.0, 0.0, 0.96, 0.0, 0.0, -0.24, 0.93, 0.0]
WATER_NAN_H = WATER[:6] + [NAN, 0.93, 0.0]
UNKNOWN = [119, 1, 1]
AEV = {"radial_cutoff": 5.0, "angular_cutoff": 3.5, "radial_shifts": [1.0, 2.0], "radial_etas": [4.0],
       "angular_shifts": [1.5], "angular_etas": [2.0], "angular_zetas": [1.0, 2.0]}


def mlff_config(weight, bias):
    layer = {"weights": [weight] * 4, "bias": [bias], "in_features": 4, "out_features": 1, "activation": "Gelu"}
    return {"aev_params": AEV, "element_nets": {"8": {"layers": [layer]}, "1": {"layers": [layer]}}}


NAN_COORDS = "coords[6] is nan: every coordinate must be finite"
# The analyses that run one EHT calculation on (elements, coords).
EHT_ANALYSES = [tessanor.population, tessanor.bond_orders, tessanor.dipole, tessanor.dos,
                tessanor.frontier_descriptors, tessanor.fukui_descriptors, tessanor.reactivity_ranking,
                tessanor.uvvis_spectrum]
Z119 = "elements[0] is 119: atomic numbers run from 1 to 118"

REFUSALS = [
    # Non-finite coordinates.
    ("sasa nan", lambda: tessanor.sasa(WATER_EL, WATER_NAN_H), ValueError, NAN_COORDS),
    ("nonpolar nan", lambda: tessanor.nonpolar_solvation(WATER_EL, WATER_NAN_H), ValueError, NAN_COORDS),
    ("gb nan", lambda: tessanor.gb_solvation(WATER_EL, WATER_NAN_H, [-0.8, 0.4, 0.4]), ValueError, NAN_COORDS),
    ("aevs inf", lambda: alpha.alpha_compute_aevs(WATER_EL, WATER[:6] + [INF, 0.93, 0.0]), ValueError,
     "coords[6] is inf: every coordinate must be finite"),
    ("mlff nan", lambda: alpha.alpha_compute_mlff(WATER_EL, WATER_NAN_H, mlff_config(0.1, 0.5)), ValueError,
     NAN_COORDS),
    ("eem nan", lambda: alpha.eem_charges(WATER_EL, WATER_NAN_H), ValueError, NAN_COORDS),
    ("reaxff energy nan", lambda: alpha.reaxff_energy(WATER_EL, WATER_NAN_H), ValueError, NAN_COORDS),
    ("reaxff gradient nan", lambda: alpha.reaxff_gradient(WATER_EL, WATER_NAN_H), ValueError, NAN_COORDS),
    ("cpm nan", lambda: beta.cpm_charges(WATER_EL, WATER_NAN_H), ValueError, NAN_COORDS),
    ("compare nan", lambda: tessanor.compare_methods("O", WATER_EL, WATER_NAN_H), ValueError, NAN_COORDS),
    ("gsm compare nan", lambda: alpha.gsm_compare_backends("O", WATER_NAN_H), ValueError, NAN_COORDS),
    ("cga rotate nan", lambda: alpha.rotate_dihedral_cga(WATER_NAN_H, [2], [0, 0, 0], [0.96, 0, 0], 1.0), ValueError,
     NAN_COORDS),
    ("cga rotate axis inf", lambda: alpha.rotate_dihedral_cga(WATER, [2], [0, INF, 0], [0.96, 0, 0], 1.0), ValueError,
     "axis_a[1] is inf: every coordinate must be finite"),
    ("cga rotate angle nan", lambda: alpha.rotate_dihedral_cga(WATER, [2], [0, 0, 0], [0.96, 0, 0], NAN), ValueError,
     "angle_rad must be finite, got nan"),
    ("cga refine nan", lambda: alpha.refine_torsion_cga(
        [6] * 4, [1, 0, 0, 0, 0, 0, NAN, 0, 1, 1, 1, 1], [(0, 1), (1, 2), (2, 3)], [0, 1, 2, 3], 1.0),
     ValueError, NAN_COORDS),
    # Every function that takes coordinates refuses a non-finite one first, in the shared words.
    *[(f"{f.__name__} nan", lambda f=f: f(WATER_EL, WATER_NAN_H), ValueError, NAN_COORDS) for f in [
        tessanor.eht_calculate, *EHT_ANALYSES, tessanor.stda_uvvis, tessanor.esp, tessanor.orbital_mesh,
        tessanor.vibrational_analysis, tessanor.ir_spectrum, tessanor.gfn1_calculate, tessanor.gfn2_calculate,
        tessanor.xtb_calculate, tessanor.pm3_calculate, tessanor.hf3c_calculate, alpha.dft_calculate,
        tessanor.giao_nmr, beta.kpm_mulliken, beta.eht_randnla]],
    *[(f"{name} nan", call, ValueError, NAN_COORDS) for name, call in [
        ("eht mesh", lambda: tessanor.eht_orbital_mesh(WATER_EL, WATER_NAN_H, 3)),
        ("md", lambda: tessanor.md_trajectory("O", WATER_NAN_H)),
        ("md nvt", lambda: tessanor.md_trajectory_nvt("O", WATER_NAN_H)),
        ("mbh", lambda: beta.mbh_frequencies(WATER_EL, WATER_NAN_H, "O")),
    ]],
    *[(f"{name} nan", call, ValueError, "coords[0] is nan: every coordinate must be finite") for name, call in [
        ("nmr spectrum", lambda: tessanor.nmr_spectrum("CCO", [NAN] * 27)),
        ("nmr couplings", lambda: tessanor.nmr_couplings("CCO", [NAN] * 27)),
        ("stereo", lambda: tessanor.stereo_analysis("CCO", [NAN] * 27)),
        ("topology", lambda: tessanor.topology_analysis([26, 6, 8], [NAN] * 9)),
    ]],
    ("gsm find ts nan", lambda: alpha.gsm_find_ts("O", WATER_NAN_H, WATER), ValueError,
     "reactant_coords[6] is nan: every coordinate must be finite"),
    ("neb inf", lambda: tessanor.simplified_neb_path("O", WATER, WATER[:6] + [INF, 0.93, 0.0]), ValueError,
     "end_coords[6] is inf: every coordinate must be finite"),
    # Finite coordinates whose distances or dipole would overflow.
    *[(f"{f.__name__} 1e300", lambda f=f: f(WATER_EL, WATER[:6] + [1e300, 0.93, 0.0]), ValueError,
       "coords[6] is 1e+300: every coordinate must lie within \u00b11e9 \u00c5")
      for f in (tessanor.bond_orders, tessanor.dipole)],
    ("gsm find ts past the bound", lambda: alpha.gsm_find_ts("O", WATER, WATER[:6] + [-2e9, 0.93, 0.0]), ValueError,
     "product_coords[6] is -2000000000: every coordinate must lie within \u00b11e9 \u00c5"),
    # A coordinate list that does not place every atom.
    ("nmr spectrum water coords", lambda: tessanor.nmr_spectrum("CCO", WATER), ValueError,
     "coords length 9 != 3 * 9 atoms = 27"),
    ("nmr spectrum 6 coords", lambda: tessanor.nmr_spectrum("CCO", [0.0] * 6), ValueError,
     "coords length 6 != 3 * 9 atoms = 27"),
    *[(f"{f.__name__} 10 coords", lambda f=f: f(WATER_EL, WATER + [0.0]), ValueError,
       "coords length must be 3 * len(elements)") for f in EHT_ANALYSES if f is not tessanor.uvvis_spectrum],
    ("uvvis_spectrum 10 coords", lambda: tessanor.uvvis_spectrum(WATER_EL, WATER + [0.0]), ValueError,
     "coords length 10 != elements.len() * 3 = 9"),
    ("giao 10 coords", lambda: tessanor.giao_nmr(WATER_EL, WATER + [0.0]), ValueError,
     "coords length 10 != elements.len() * 3 = 9"),
    ("aevs 2 triples", lambda: alpha.alpha_compute_aevs(WATER_EL, WATER[:6]), ValueError,
     "coords length 6 != elements.len() * 3 = 9"),
    # Elements that are not the atoms of the SMILES.
    ("vibrations uff other molecule", lambda: tessanor.vibrational_analysis([6, 1, 1], WATER, method="uff", smiles="O"),
     ValueError, "elements[0] is 6 but atom 0 of smiles is 8"),
    ("ir uff other molecule", lambda: tessanor.ir_spectrum([6, 1, 1], WATER, method="uff", smiles="O"), ValueError,
     "elements[0] is 6 but atom 0 of smiles is 8"),
    ("mbh other molecule", lambda: beta.mbh_frequencies([6, 1, 1], WATER, "O"), ValueError,
     "elements[0] is 6 but atom 0 of smiles is 8"),
    # Settings that cannot mean anything.
    *[(f"gb charge {q}", lambda q=q: tessanor.gb_solvation(WATER_EL, WATER, [q, 0.4, 0.4]), ValueError,
       f"charges[0] must be finite, got {q}") for q in (NAN, INF, -INF)],
    ("gb extra charge", lambda: tessanor.gb_solvation(WATER_EL, WATER, [-0.8, 0.4, 0.4, 5.0]), ValueError,
     "charges length 4 != elements 3"),
    ("eht k nan", lambda: tessanor.eht_calculate(WATER_EL, WATER, k=NAN), ValueError, "k must be finite, got nan"),
    # Off-diagonal elements grow with k: past the bound the eigenvalues approach overflow.
    ("eht k 1e300", lambda: tessanor.eht_calculate(WATER_EL, WATER, k=1e300), ValueError,
     "k must lie within \u00b11000, got 1e+300"),
    ("giao charge past the electrons", lambda: tessanor.giao_nmr(WATER_EL, WATER, charge=12), ValueError,
     "charge must be < 10 (the sum of the element numbers), got 12"),
    ("giao charge no electrons", lambda: tessanor.giao_nmr(WATER_EL, WATER, charge=10), ValueError,
     "charge must be < 10 (the sum of the element numbers), got 10"),
    ("gb charge overflow", lambda: tessanor.gb_solvation(WATER_EL, WATER, [1e300, 0.4, 0.4]), ValueError,
     "charges are too large: the electrostatic energy overflows"),
    *[(f"gb {name} {eps}", lambda name=name, eps=eps: tessanor.gb_solvation(WATER_EL, WATER, [-0.8, 0.4, 0.4],
                                                                             **{name: eps}),
       ValueError, f"{name} must be > 0, got 0" if eps == 0 else f"{name} must be finite, got {eps}")
      for name in ("solvent_dielectric", "solute_dielectric") for eps in (0.0, NAN, INF, -INF)],
    ("gb solute negative", lambda: tessanor.gb_solvation(WATER_EL, WATER, [-0.8, 0.4, 0.4], solute_dielectric=-1.0),
     ValueError, "solute_dielectric must be > 0, got -1"),
    ("sasa probe overflow", lambda: tessanor.sasa(WATER_EL, WATER, probe_radius=1e300), ValueError,
     "probe_radius 1e+300 is too large: the areas overflow"),
    ("nonpolar probe overflow", lambda: tessanor.nonpolar_solvation(WATER_EL, WATER, probe_radius=1e300), ValueError,
     "probe_radius 1e+300 is too large: the areas overflow"),
    ("orbital mesh isovalue", lambda: tessanor.orbital_mesh(WATER_EL, WATER, isovalue=NAN), ValueError,
     "isovalue must be finite, got nan"),
    ("orbital mesh isovalue past float", lambda: tessanor.orbital_mesh(WATER_EL, WATER, isovalue=1e300), ValueError,
     "isovalue must lie within \u00b13.4028234663852886e+38, got 1e+300"),
    ("eht mesh isovalue", lambda: tessanor.eht_orbital_mesh(WATER_EL, WATER, 3, isovalue=INF), ValueError,
     "isovalue must be finite, got inf"),
    ("randnla max_error", lambda: beta.eht_randnla(WATER_EL, WATER, max_error=NAN), ValueError,
     "max_error must be finite, got nan"),
    ("randnla negative max_error", lambda: beta.eht_randnla(WATER_EL, WATER, max_error=-1.0), ValueError,
     "max_error must be >= 0, got -1"),
    ("aevs radial cutoff", lambda: alpha.alpha_compute_aevs(WATER_EL, WATER, radial_cutoff=NAN), ValueError,
     "radial_cutoff must be finite, got nan"),
    ("aevs angular cutoff", lambda: alpha.alpha_compute_aevs(WATER_EL, WATER, angular_cutoff=INF), ValueError,
     "angular_cutoff must be finite, got inf"),
    ("aevs zero cutoff", lambda: alpha.alpha_compute_aevs(WATER_EL, WATER, radial_cutoff=0.0), ValueError,
     "radial_cutoff must be > 0, got 0"),
    ("md nvt tau", lambda: tessanor.md_trajectory_nvt("O", WATER, thermostat_tau_fs=NAN), ValueError,
     "thermostat_tau_fs must be finite, got nan"),
    ("md nvt negative temperature", lambda: tessanor.md_trajectory_nvt("O", WATER, target_temp_k=-5.0), ValueError,
     "target_temp_k must be >= 0, got -5"),
    ("nmr gamma", lambda: tessanor.nmr_spectrum("CCO", gamma=NAN), ValueError, "gamma must be finite, got nan"),
    ("topology 119", lambda: tessanor.topology_analysis([119, 6, 8], [0.0] * 9), ValueError, Z119),
    ("boys negative", lambda: alpha.alpha_boys_function(0, -1.0), ValueError, "x must be >= 0, got -1"),
    ("boys inf", lambda: alpha.alpha_boys_function(2, INF), ValueError, "x must be finite, got inf"),
    ("hf3c n_cis_states", lambda: tessanor.hf3c_calculate(WATER_EL, WATER, n_cis_states=-1), ValueError,
     "n_cis_states must be >= 0, got -1"),
    ("hf3c max_scf_iter", lambda: tessanor.hf3c_calculate(WATER_EL, WATER, max_scf_iter=-1), ValueError,
     "max_scf_iter must be >= 0, got -1"),
    # Non-finite spectrum windows and widths.
    ("dos e_min", lambda: tessanor.dos(WATER_EL, WATER, e_min=NAN), ValueError, "e_min must be finite, got nan"),
    ("ir wn_min", lambda: tessanor.ir_spectrum(WATER_EL, WATER, wn_min=NAN), ValueError,
     "wn_min must be finite, got nan"),
    ("ir wn_max", lambda: tessanor.ir_spectrum(WATER_EL, WATER, wn_max=INF), ValueError,
     "wn_max must be finite, got inf"),
    ("ir gamma", lambda: tessanor.ir_spectrum(WATER_EL, WATER, gamma=NAN), ValueError,
     "gamma must be finite, got nan"),
    ("nmr ppm_min", lambda: tessanor.nmr_spectrum("CCO", ppm_min=NAN), ValueError,
     "ppm_min must be finite, got nan"),
    ("nmr ppm_max", lambda: tessanor.nmr_spectrum("CCO", ppm_max=-INF), ValueError,
     "ppm_max must be finite, got -inf"),
    ("uvvis sigma", lambda: tessanor.uvvis_spectrum(WATER_EL, WATER, sigma=NAN), ValueError,
     "sigma must be finite, got nan"),
    ("stda sigma", lambda: tessanor.stda_uvvis(WATER_EL, WATER, sigma=INF), ValueError,
     "sigma must be finite, got inf"),
    # Elements outside the periodic table.
    ("sasa 119", lambda: tessanor.sasa(UNKNOWN, WATER), ValueError, Z119),
    ("nonpolar 255", lambda: tessanor.nonpolar_solvation([8, 1, 255], WATER), ValueError,
     "elements[2] is 255: atomic numbers run from 1 to 118"),
    ("gb 119", lambda: tessanor.gb_solvation(UNKNOWN, WATER, [0.0] * 3), ValueError, Z119),
    ("eem 119", lambda: alpha.eem_charges(UNKNOWN, WATER), ValueError, Z119),
    ("reaxff 119", lambda: alpha.reaxff_energy(UNKNOWN, WATER), ValueError, Z119),
    ("kpm 119", lambda: beta.kpm_dos(UNKNOWN, WATER), ValueError, Z119),
    ("mbh 119", lambda: beta.mbh_frequencies(UNKNOWN, WATER, "O"), ValueError, Z119),
    ("aevs 0", lambda: alpha.alpha_compute_aevs([0, 1, 1], WATER), ValueError,
     "elements[0] is 0: atomic numbers run from 1 to 118"),
    ("vibrations uff 119", lambda: tessanor.vibrational_analysis(UNKNOWN, WATER, method="uff", smiles="O"), ValueError,
     Z119),
    ("giao 119", lambda: tessanor.giao_nmr(UNKNOWN, WATER), ValueError, Z119),
    # The methods check the periodic table before their own parameter tables.
    *[(f"{f.__name__} 119", lambda f=f: f(UNKNOWN, WATER), ValueError, Z119) for f in [
        tessanor.eht_calculate, tessanor.population, tessanor.dipole, tessanor.orbital_mesh, tessanor.pm3_calculate,
        tessanor.gfn1_calculate, tessanor.gfn2_calculate, tessanor.hf3c_calculate, alpha.dft_calculate,
        tessanor.ani_calculate]],
    # ReaxFF takes no charge; the closed-shell backends refuse the odd count of
    # the ion (the plan and comparison: tests/python/test_gsm.py).
    ("gsm find ts charged odd", lambda: alpha.gsm_find_ts("[NH3+]", [0.0] * 12, [0.0] * 12, method="pm3"),
     RuntimeError, "charge 1 leaves 7 electrons, and PM3 needs an even number of electrons: pass charge=2 or "
                   "charge=0 for an ion with paired electrons; a radical (uhf=1) needs gfn2_calculate or gfn1_calculate"),
    ("gsm find ts charged reaxff", lambda: alpha.gsm_find_ts("CC(=O)[O-]", [0.0] * 21, [0.0] * 21, method="reaxff"),
     RuntimeError, "GSM backend 'reaxff' takes no charge; the SMILES has a net formal charge of -1"),
    # Geometry that would give NaN.
    ("ani coincident", lambda: tessanor.ani_calculate([1, 1], [0.0] * 6), RuntimeError, "atoms 0 and 1 coincide"),
    ("unit cell zero", lambda: tessanor.unit_cell(0, 5, 5), ValueError, "a must be finite and non-zero, got 0"),
    ("unit cell overflow", lambda: tessanor.unit_cell(1e300, 1e300, 5), ValueError,
     "cell lengths (1e+300, 1e+300, 5) overflow the volume or the angles"),
    ("framework tiny lattice", lambda: tessanor.assemble_framework(lattice_a=1e-300), ValueError,
     "lattice_a 1e-300 gives non-finite coordinates"),
    ("cpm huge potential", lambda: beta.cpm_charges(WATER_EL, WATER, 1e300), ValueError,
     "potential 1e+300 eV is too large: the charges or the energy overflow"),
    ("mlff overflow", lambda: alpha.alpha_compute_mlff(WATER_EL, WATER, mlff_config(1e308, 1e308)), RuntimeError,
     "MLFF energy or forces are not finite: the network parameters overflow"),
    # Mismatched input.
    ("compare other molecule", lambda: tessanor.compare_methods("O", [6, 1, 1], WATER), ValueError,
     "elements[0] is 6 but atom 0 of smiles is 8"),
    ("fallback other molecule", lambda: tessanor.eht_or_uff_fallback("CO", WATER_EL, WATER), ValueError,
     "elements has 3 atoms but smiles has 6 (hydrogens included)"),
    ("tanimoto lengths", lambda: tessanor.tanimoto(tessanor.ecfp("CCO", n_bits=1024), tessanor.ecfp("CCO")),
     ValueError, "fp2 has n_bits 2048 but fp1 has n_bits 1024: fingerprints must have the same length"),
    ("couplings short coords", lambda: tessanor.nmr_couplings("O", WATER[:6]), ValueError,
     "coords length 6 != 3 * 3 atoms = 9"),
    ("stereo long coords", lambda: tessanor.stereo_analysis("O", WATER + [0.0] * 3), ValueError,
     "coords length 12 != 3 * 3 atoms = 9"),
    ("topology short coords", lambda: tessanor.topology_analysis([26, 8, 8], [0.0] * 6), ValueError,
     "coords length 6 != 3 * elements 3"),
    ("topology long coords", lambda: tessanor.topology_analysis([26, 8, 8], [0.0] * 12), ValueError,
     "coords length 12 != 3 * elements 3"),
    ("torsion bond to atom 99", lambda: alpha.refine_torsion_cga(
        [6] * 4, [1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1], [(0, 1), (1, 2), (2, 3), (3, 99)], [0, 1, 2, 3], 1.0),
     ValueError, "bonds[3] = (3, 99) is out of range for 4 atoms"),
    ("torsion degenerate", lambda: alpha.refine_torsion_cga(
        [6] * 4, [1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1], [(0, 1), (1, 2), (2, 3)], [0, 0, 0, 0], 1.0),
     ValueError, "torsion_indices [0, 0, 0, 0] must name four different atoms"),
    # Error texts.
    ("parse accented", lambda: tessanor.parse("CéC"), ValueError, "Unexpected character: é (U+00E9)"),
    ("parse brackets", lambda: tessanor.parse("[" * 10**6), ValueError,
     "Unknown bracket element: expected an element symbol, found ["),
    ("nucleus echo", lambda: tessanor.nmr_spectrum("CCO", nucleus="X" * 10**6), RuntimeError,
     "Unknown nucleus '" + "X" * 100 + "...'. Supported: "),
    ("method echo", lambda: tessanor.vibrational_analysis(WATER_EL, WATER, method="y" * 10**6), ValueError,
     "Unknown method '" + "y" * 100 + "...', use eht/pm3/xtb/gfn1/uff"),
    ("backend echo", lambda: alpha.gsm_compare_backends("O", WATER, ["z" * 10**6]), ValueError,
     "Unknown GSM backend '" + "z" * 100 + "...'. Expected one of: "),
]


@pytest.mark.parametrize("call,exc,text", [r[1:] for r in REFUSALS], ids=[r[0] for r in REFUSALS])
def test_bad_input_is_refused_with_a_clear_message(call, exc, text):
    with pytest.raises(exc) as e:
        call()
    message = str(e.value)
    # Texts that go on to list the accepted names are compared up to that list.
    assert message == text or (text.endswith(": ") and message.startswith(text))


def test_coordinates_whose_distances_overflow_are_refused_before_a_comparison():
    # Finite coordinates whose squared distances overflow would give a
    # non-finite UFF energy; the comparisons, like the energy itself, refuse
    # them at the door (their own guard against a non-finite energy is tested
    # on the core).
    huge = [1e200 * v for v in WATER]
    text = "coords[3] is 9.599999999999999e+199: every coordinate must lie within \u00b11e9 \u00c5"
    for call in (lambda: tessanor.compare_methods("O", WATER_EL, huge), lambda: alpha.gsm_compare_backends("O", huge),
                 lambda: tessanor.uff_energy("O", huge)):
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == text


@pytest.mark.parametrize("call", [
    # The overflow checks refuse only what overflows: these stay finite.
    lambda: tessanor.gb_solvation(WATER_EL, WATER, [1e150, 0.4, 0.4]).total_energy_kcal_mol,
    lambda: tessanor.gb_solvation(WATER_EL, WATER, [-0.8, 0.4, 0.4], solute_dielectric=1e-300).total_energy_kcal_mol,
    lambda: tessanor.sasa(WATER_EL, WATER, probe_radius=1e150).total_sasa,
    lambda: tessanor.orbital_mesh(WATER_EL, WATER, isovalue=3e38).gap,
], ids=["gb charge 1e150", "gb solute 1e-300", "sasa probe 1e150", "mesh isovalue 3e38"])
def test_large_but_representable_settings_give_finite_results(call):
    assert math.isfinite(call())


def test_documented_pass_throughs_stay():
    assert math.isnan(alpha.alpha_boys_function(0, NAN))
    # An empty list is "no geometry" where there is no metal centre to measure.
    assert tessanor.topology_analysis([6, 8, 8], []).metal_centers == []


CHILD = r"""
import sys, tessanor
chain = "C" * 100000
tessanor.sssr(chain)
tessanor.nmr_couplings(chain)
tessanor.nmr_spectrum(chain)
tessanor.ml_descriptors(chain)
assert tessanor.embed(chain).error.startswith("embedding is limited to 1000 atoms")
try:
    tessanor.search_conformers(chain)
    sys.exit("search_conformers accepted a chain above the embedding limit")
except RuntimeError as e:
    assert str(e).startswith("embedding is limited to 1000 atoms"), e
print("done")
"""


def test_graph_passes_on_a_long_chain_end():
    # The timeout only guards against a hang; the speed is measured in bench/graph_passes.py.
    out = subprocess.run([sys.executable, "-c", CHILD], capture_output=True, text=True, timeout=600,
                         env=dict(os.environ))
    assert out.returncode == 0, out.stderr
    assert out.stdout.strip() == "done"


INTERRUPTED = r"""
import signal, sys, tessanor
signal.signal(signal.SIGINT, signal.default_int_handler)
# Two atoms joined by three paths of 100 000 carbons: its ring search runs for minutes.
theta = "C12" + "C" * 100000 + "C1" + "C" * 100000 + "C2"
print("ready", flush=True)
try:
    tessanor.sssr(theta)
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
"""


def test_ctrl_c_stops_a_long_ring_search():
    child = subprocess.Popen([sys.executable, "-c", INTERRUPTED], stdout=subprocess.PIPE, text=True,
                             env=dict(os.environ))
    try:
        assert child.stdout.readline().strip() == "ready"
        time.sleep(1.0)
        child.send_signal(signal.SIGINT)
        assert child.stdout.readline().strip() == "interrupted"
        assert child.wait(timeout=60) == 0
    finally:
        child.kill()
        child.wait()
