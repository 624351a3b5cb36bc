"""Dense methods refuse, before they allocate, what would pass the memory limit."""
import os
import re
import subprocess
import sys

import pytest

import tessanor


def lattice(n, spacing=1.5):
    """n positions on a cubic lattice, flat, in ångström."""
    side = round(n ** (1 / 3)) + 1
    coords = []
    for k in range(n):
        coords += [spacing * (k % side), spacing * (k // side % side), spacing * (k // side // side)]
    return coords


def waters(n_molecules):
    """Water molecules 3.1 Å apart: elements and flat coordinates."""
    elements, coords = [], []
    for x, y, z in zip(*[iter(lattice(n_molecules, 3.1))] * 3):
        elements += [8, 1, 1]
        coords += [x, y, z, x + 0.96, y, z, x - 0.24, y + 0.93, z]
    return elements, coords


def alkane(n_carbons):
    """An n-carbon chain: SMILES, elements with hydrogens, flat coordinates."""
    elements = [6] * n_carbons + [1] * (2 * n_carbons + 2)
    return "C" * n_carbons, elements, lattice(len(elements))


# 20 000 carbons: 80 000 EHT functions, nine matrices of 47.7 GiB at the solve's peak.
CARBONS = [6] * 20000
CARBON_COORDS = lattice(20000)
# 8000 waters: 48 000 functions for PM3 and the tight-binding methods.
WATER_ELEMENTS, WATER_COORDS = waters(8000)
CHAIN_SMILES, CHAIN_ELEMENTS, CHAIN_COORDS = alkane(1500)
LONG_SMILES, LONG_ELEMENTS, LONG_COORDS = alkane(5000)

# What follows the method's name in every refusal under the default limit.
SIZE = r" on \d+ atoms \(\d+ basis functions\) needs \d+\.\d GiB \(limit 8 GiB\)$"
HESSIAN = r" vibrational analysis of \d+ atoms needs \d+\.\d GiB \(limit 8 GiB\)$"

# One representative too-large call per family: (id, call, message pattern).
REFUSALS = [
    ("eht_calculate", lambda: tessanor.eht_calculate(CARBONS, CARBON_COORDS),
     r"^EHT on 20000 atoms \(80000 basis functions\) needs 429\.2 GiB \(limit 8 GiB\)$"),
    ("population", lambda: tessanor.population(CARBONS, CARBON_COORDS), "^EHT" + SIZE),
    ("bond_orders", lambda: tessanor.bond_orders(CARBONS, CARBON_COORDS), "^bond_orders" + SIZE),
    ("dipole", lambda: tessanor.dipole(CARBONS, CARBON_COORDS), "^EHT" + SIZE),
    ("esp", lambda: tessanor.esp(CARBONS, CARBON_COORDS, spacing=1.0), "^EHT" + SIZE),
    ("dos", lambda: tessanor.dos(CARBONS, CARBON_COORDS), "^EHT" + SIZE),
    ("fukui_descriptors", lambda: tessanor.fukui_descriptors(CARBONS, CARBON_COORDS), "^EHT" + SIZE),
    ("reactivity_ranking", lambda: tessanor.reactivity_ranking(CARBONS, CARBON_COORDS), "^EHT" + SIZE),
    ("eht_orbital_mesh", lambda: tessanor.eht_orbital_mesh(CARBONS, CARBON_COORDS, 0), "^EHT" + SIZE),
    ("orbital_mesh", lambda: tessanor.orbital_mesh(CARBONS, CARBON_COORDS, method="pm3"), "^orbital_mesh" + SIZE),
    ("uvvis_spectrum", lambda: tessanor.uvvis_spectrum(CARBONS, CARBON_COORDS), "^EHT" + SIZE),
    ("stda_uvvis", lambda: tessanor.stda_uvvis(CARBONS, CARBON_COORDS), "^EHT" + SIZE),
    ("compare_methods", lambda: tessanor.compare_methods(LONG_SMILES, LONG_ELEMENTS, LONG_COORDS),
     "^compare_methods" + SIZE),
    ("eht_or_uff_fallback", lambda: tessanor.eht_or_uff_fallback(LONG_SMILES, LONG_ELEMENTS, LONG_COORDS),
     "^EHT" + SIZE),
    ("kpm_dos", lambda: tessanor.beta.kpm_dos(CARBONS, CARBON_COORDS), "^kpm_dos" + SIZE),
    ("kpm_mulliken", lambda: tessanor.beta.kpm_mulliken(CARBONS, CARBON_COORDS), "^kpm_mulliken" + SIZE),
    ("eht_randnla", lambda: tessanor.beta.eht_randnla(CARBONS, CARBON_COORDS), "^eht_randnla" + SIZE),
    ("pm3_calculate", lambda: tessanor.pm3_calculate(WATER_ELEMENTS, WATER_COORDS), "^PM3" + SIZE),
    ("xtb_calculate", lambda: tessanor.xtb_calculate(WATER_ELEMENTS, WATER_COORDS), "^GFN2-xTB" + SIZE),
    ("gfn1_calculate", lambda: tessanor.gfn1_calculate(WATER_ELEMENTS, WATER_COORDS), "^GFN1-xTB" + SIZE),
    ("gfn2_calculate", lambda: tessanor.gfn2_calculate(WATER_ELEMENTS, WATER_COORDS), "^GFN2-xTB" + SIZE),
    ("vibrational_analysis_eht", lambda: tessanor.vibrational_analysis(CARBONS, CARBON_COORDS), "^EHT" + HESSIAN),
    ("ir_spectrum_pm3", lambda: tessanor.ir_spectrum(WATER_ELEMENTS, WATER_COORDS, method="pm3"), "^PM3" + HESSIAN),
    ("vibrational_analysis_xtb", lambda: tessanor.vibrational_analysis(WATER_ELEMENTS, WATER_COORDS, method="xtb"),
     "^GFN2-xTB" + HESSIAN),
    ("vibrational_analysis_uff",
     lambda: tessanor.vibrational_analysis(CHAIN_ELEMENTS, CHAIN_COORDS, method="uff", smiles=CHAIN_SMILES),
     "^UFF" + HESSIAN),
    ("mbh_frequencies", lambda: tessanor.beta.mbh_frequencies(CHAIN_ELEMENTS, CHAIN_COORDS, CHAIN_SMILES),
     r"^MBH Hessian of \d+ reduced coordinates needs \d+\.\d GiB \(limit 8 GiB\)$"),
    ("gsm_gfn2", lambda: tessanor.alpha.gsm_find_ts(CHAIN_SMILES, CHAIN_COORDS, CHAIN_COORDS, method="gfn2"),
     "^GFN2-xTB" + SIZE),
]


@pytest.mark.parametrize("call, text", [r[1:] for r in REFUSALS], ids=[r[0] for r in REFUSALS])
def test_too_large_request_raises_memory_error_naming_size_and_limit(call, text):
    with pytest.raises(MemoryError, match=text):
        call()


def run_with_limit(value, source):
    env = dict(os.environ)
    if value is None:
        env.pop("TESSANOR_MEMORY_LIMIT_GB", None)
    else:
        env["TESSANOR_MEMORY_LIMIT_GB"] = value
    done = subprocess.run([sys.executable, "-c", "import tessanor\n" + source], env=env, capture_output=True,
                          text=True, timeout=120)
    return done.returncode, done.stdout + done.stderr


SMALL_EHT = "tessanor.eht_calculate([6] * 100, [1.5 * k for k in range(300)])"
LARGE_EHT = "tessanor.eht_calculate([6] * 20000, [1.5 * k for k in range(60000)])"


@pytest.mark.parametrize(
    "value, source, limit",
    [
        # 100 carbons: 400 functions, nine matrices of 1.2 MiB.
        ("0.001", SMALL_EHT, "0.001"),
        (" 0.5 ", LARGE_EHT, "0.5"),
        ("100", LARGE_EHT, "100"),
        # Anything but a positive finite number keeps the default.
        (None, LARGE_EHT, "8"),
        ("", LARGE_EHT, "8"),
        ("0", LARGE_EHT, "8"),
        ("-4", LARGE_EHT, "8"),
        ("4GB", LARGE_EHT, "8"),
        ("nan", LARGE_EHT, "8"),
        ("inf", LARGE_EHT, "8"),
    ],
)
def test_limit_is_read_from_the_environment(value, source, limit):
    code, output = run_with_limit(value, source)
    assert code != 0
    assert re.search(r"MemoryError: EHT on \d+ atoms \(\d+ basis functions\) needs [\d.]+ GiB \(limit "
                     + re.escape(limit) + r" GiB\)", output), output


def test_request_within_a_small_limit_still_runs():
    code, output = run_with_limit("0.05", SMALL_EHT + "\nprint('done')")
    assert code == 0 and output.strip() == "done", output


def test_limit_is_read_once():
    # Read at the first refusal check; a later change in the environment does not count.
    attempt = "try:\n    " + LARGE_EHT + "\nexcept MemoryError as e:\n    print(e)\n"
    source = "import os\n" + attempt + "os.environ['TESSANOR_MEMORY_LIMIT_GB'] = '0.5'\n" + attempt
    code, output = run_with_limit("2", source)
    assert code == 0
    assert output.count("(limit 2 GiB)") == 2, output


def test_cis_too_large_is_refused_before_the_scf_and_can_be_skipped():
    # Water's CIS needs a few kilobytes: more than a limit of 1e-7 GiB.
    water = "tessanor.hf3c_calculate([8, 1, 1], [0, 0, 0, 0.96, 0, 0, -0.24, 0.93, 0]"
    code, output = run_with_limit("0.0000001", water + ")")
    assert code != 0
    assert re.search(r"MemoryError: CIS of \d+ singles \(\d+ basis functions; n_cis_states=0 skips it\) needs",
                     output), output
    code, output = run_with_limit("0.0000001", "print(len(" + water + ", n_cis_states=0).excitations))")
    assert code == 0 and output.strip() == "0", output
