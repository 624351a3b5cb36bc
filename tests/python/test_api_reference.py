"""docs/api.md lists every public name of the module with what its docstrings
say, and is what scripts/reference/api_reference.py makes of the built module."""
import importlib.util
import math
import pathlib
import re

import pytest
import tessanor

ROOT = pathlib.Path(__file__).resolve().parents[2]
API = ROOT / "docs" / "api.md"
MODULES = (tessanor, tessanor.alpha, tessanor.beta, tessanor.potentials)


def load_script():
    spec = importlib.util.spec_from_file_location("api_reference", ROOT / "scripts" / "reference" / "api_reference.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


SCRIPT = load_script()
PUBLIC = [(module, name) for module in MODULES for name in module.__all__
          if not name.startswith("__") and callable(getattr(module, name))]
FUNCTIONS = [(m, n) for m, n in PUBLIC if not isinstance(getattr(m, n), type)]
CLASSES = [(m, n) for m, n in PUBLIC if isinstance(getattr(m, n), type)]


def ident(item):
    module, name = item
    return f"{module.__name__}.{name}"


def test_api_reference_is_up_to_date():
    # Regenerated from the module under test; a docstring changed without
    # rerunning the script shows here.
    assert API.read_text(encoding="utf-8") == SCRIPT.reference(), (
        "docs/api.md is out of date: PYTHONPATH=build/python python3 scripts/reference/api_reference.py > docs/api.md")


@pytest.mark.parametrize("item", PUBLIC, ids=ident)
def test_every_public_name_has_a_section(item):
    module, name = item
    assert re.search(rf"^### {re.escape(name)}$", API.read_text(encoding="utf-8"), flags=re.M), f"docs/api.md has no section {name}"


@pytest.mark.parametrize("item", FUNCTIONS, ids=ident)
def test_every_function_documents_arguments_result_and_errors(item):
    module, name = item
    fn = getattr(module, name)
    _, sections = SCRIPT.split_sections(fn.__doc__)
    params = [p.split("=")[0].strip() for p in fn.__text_signature__.strip("()").split(",") if p.strip()]
    documented = set()
    for entry in SCRIPT.items(sections.get("Args", [])):
        names = re.match(r"([\w, ]+?)(?: \(|:)", entry).group(1)
        documented.update(n.strip() for n in names.split(","))
    assert documented == set(params), f"{name}: Args name {sorted(documented)}, the signature {params}"
    assert sections.get("Returns"), f"{name} does not say what it returns"


@pytest.mark.parametrize("item", CLASSES, ids=ident)
def test_every_attribute_has_a_type_and_meaning(item):
    module, name = item
    cls = getattr(module, name)
    for key, value in cls.__dict__.items():
        if key.startswith("__"):
            continue
        doc = value.__doc__ or ""
        if callable(value):
            assert doc.strip(), f"{name}.{key}() has no docstring"
        else:
            kind, _, meaning = doc.partition("; ")
            assert kind and meaning, f"{name}.{key}: the doc should read 'type; meaning and unit', got {doc!r}"


@pytest.mark.parametrize("item", FUNCTIONS, ids=ident)
def test_raised_exceptions_are_documented_by_type(item):
    # A Raises section names Python exception types, one per item.
    module, name = item
    _, sections = SCRIPT.split_sections(getattr(module, name).__doc__)
    for entry in SCRIPT.items(sections.get("Raises", [])):
        assert re.match(r"(ValueError|RuntimeError|TypeError|MemoryError|OverflowError): \S", entry), entry


def units_table():
    """(class, attribute pattern, unit) of every row of docs/units.md. A row
    pairs attribute groups and units separated by " / "; a row with one unit
    gives it to every attribute."""
    rows = []
    for line in (ROOT / "docs" / "units.md").read_text(encoding="utf-8").splitlines():
        if not line.startswith("| `"):
            continue
        cells = [c.strip().replace("\\|", "|") for c in re.split(r"(?<!\\)\|", line.strip().strip("|"))]
        classes = re.findall(r"`(\w+)`", cells[0].split("(")[0])
        groups, units = cells[1].split(" / "), cells[2].split(" / ")
        if len(units) == 1:
            groups = [cells[1]]
        assert len(groups) == len(units), line
        for group, unit in zip(groups, units):
            for attr in re.findall(r"`([\w*]+)`", group):
                rows.append((classes, attr, unit.split(" (")[0].strip()))
    return rows


def result_class(name):
    for module in MODULES:
        if isinstance(getattr(module, name, None), type):
            return getattr(module, name)
    # Reached only through Hf3cResultPy.excitations.
    assert name == "CisExcitationPy", name
    return type(tessanor.hf3c_calculate([1, 1], [0, 0, 0, 0.74, 0, 0]).excitations[0])


def test_attribute_docs_give_the_units_of_units_md():
    # The two must not contradict each other: each unit docs/units.md names
    # for an attribute is in that attribute's doc.
    # A row may list alternative names for its classes ("`energies` /
    # `orbital_energies`"): each name belongs to at least one of them.
    wrong = []
    for cls_names, pattern, unit in units_table():
        matched = [(name, k, v) for name in cls_names for k, v in result_class(name).__dict__.items()
                   if re.fullmatch(pattern.replace("*", r"\w*"), k)]
        assert matched, f"units.md names {pattern} of {cls_names}, which none of them has"
        wrong += [f"{name}.{k}: {unit!r} not in {v.__doc__!r}" for name, k, v in matched
                  if unit not in (v.__doc__ or "")]
    assert not wrong, "\n".join(wrong)


# ---- every exception a function raises is one its entry lists ----
#
# Each function is called with valid arguments (water, methane) in which one
# argument at a time is replaced by a bad value: the wrong type, a value out of
# range, an empty or misshapen list, a SMILES or a name that means nothing.
# Whatever it raises must be named in its Raises section. The one exception
# the header of docs/api.md states for every function, a TypeError or
# OverflowError from converting an argument ("argument 'x': ..."), needs no
# entry of its own.

WATER_EL = [8, 1, 1]
WATER_XYZ = [0.0, 0.0, 0.1173, 0.0, 0.7572, -0.4692, 0.0, -0.7572, -0.4692]
WATER_BENT = [0.0, 0.0, 0.0, 0.96, 0.0, 0.0, -0.24, 0.93, 0.0]
CONFORMERS = [WATER_XYZ, WATER_BENT]
MLFF_LAYER = {"weights": [0.1, 0.2, 0.3, 0.4], "bias": [0.5], "in_features": 4, "out_features": 1,
              "activation": "Gelu"}
MLFF_CONFIG = {"aev_params": {"radial_cutoff": 5.0, "angular_cutoff": 3.5, "radial_shifts": [1.0, 2.0],
                              "radial_etas": [4.0], "angular_shifts": [1.5], "angular_etas": [2.0],
                              "angular_zetas": [1.0, 2.0]},
               "element_nets": {"8": {"layers": [MLFF_LAYER]}, "1": {"layers": [MLFF_LAYER]}}}

# A valid value of every parameter, by name; a function whose parameter of
# that name takes something else has its own row in VALID_FOR.
VALID = {
    "smiles": "O", "elements": WATER_EL, "coords": WATER_XYZ, "reference": WATER_BENT, "seed": 42,
    "smiles_list": ["O", "CC"], "num_threads": 1, "allow_experimental_eht": False, "k": 1.75, "mo_index": 0,
    "spacing": 0.5, "isovalue": 0.02, "probe_radius": 1.4, "sigma": 0.3, "e_min": -30.0, "e_max": 5.0,
    "n_points": 50, "a": 10.0, "b": 10.0, "c": 10.0, "alpha": 90.0, "beta": 90.0, "gamma": 90.0,
    "topology": "pcu", "metal": 30, "geometry": "octahedral", "lattice_a": 10.0, "supercell": 1,
    "n_workers": 2, "n_items": 10, "max_workers": 8, "broadening": "gaussian", "method": "eht",
    "step_size": 0.005, "wn_min": 400.0, "wn_max": 4000.0, "nucleus": "1H", "charge": 0, "uhf": None, "multiplicity": 1,
    "max_scf_iter": 100, "allow_basis_fallback": False, "use_parallel_eri": False, "ppm_min": 0.0,
    "ppm_max": 12.0, "max_radius": 2, "n_cis_states": 2, "corrections": True, "gradient": False, "padding": 2.0, "n_steps": 3,
    "dt_fs": 0.5, "target_temp_k": 300.0, "thermostat_tau_fs": 100.0, "start_coords": WATER_XYZ,
    "end_coords": WATER_BENT, "n_images": 3, "n_iter": 3, "spring_k": 0.1, "n_samples": 2,
    "rmsd_threshold": 0.5, "charges": [-0.8, 0.4, 0.4], "solvent_dielectric": 78.5, "solute_dielectric": 1.0,
    "radius": 2, "n_bits": 64, "rmsd_cutoff": 1.0, "conformers": CONFORMERS,
    "smirks": "[C:1][OH:2]>>[C:1][O-:2]", "config_dict": MLFF_CONFIG, "radial_cutoff": 5.0,
    "angular_cutoff": 3.5, "n": 1, "x": 0.5, "y": 0.5, "alpha_a": 1.0, "alpha_b": 1.0, "alpha_c": 1.0,
    "alpha_d": 1.0, "center_a": [0.0, 0.0, 0.0], "center_b": [0.0, 0.0, 1.0], "center_c": [0.0, 1.0, 0.0],
    "center_d": [1.0, 0.0, 0.0], "subtree_indices": [2], "axis_a": [0.0, 0.0, 0.1173],
    "axis_b": [0.0, 0.7572, -0.4692], "angle_rad": 0.1, "bonds": [(0, 1), (0, 2)],
    "torsion_indices": [2, 0, 1, 2], "target_angle_rad": 0.5, "reactant": WATER_XYZ, "product": WATER_BENT,
    "t": 0.5, "methods": ["uff"], "reactant_coords": WATER_XYZ, "product_coords": WATER_BENT, "n_nodes": 3,
    "distance_pairs": [(0, 1, 1.0), (0, 2, 1.0), (1, 2, 1.0)], "n_atoms": 3, "max_iterations": 50,
    "tolerance": 1e-6, "order": 20, "temperature": 0.0, "fd_step": 0.005, "sketch_size": 4,
    "max_error": 0.001, "matrix_a": [2.0, 0.0, 0.0, 1.0], "matrix_b": [1.0, 0.0, 0.0, 1.0], "dim": 2,
    "matrix": [2.0, 0.0, 0.0, -1.0], "potential": 0.0, "s": 0.1, "coupling": 0.5, "r_ah": 1.0, "r_hb": 1.5,
    "check_minimum": False,
}
VALID_FOR = {
    "vibrational_analysis": {"method": "eht"}, "ir_spectrum": {"n_points": 50},
    "orbital_mesh": {"spacing": 0.5}, "eht_orbital_mesh": {"spacing": 0.5},
    "alpha_schwarz_bound": {"alpha": 1.0, "beta": 1.0}, "dft_calculate": {"method": "pbe"},
    "gsm_find_ts": {"method": "uff"}, "pack_conformers": {"results": None},
    "split_worker_tasks": {"smiles": ["O", "CC", "CCO"]}, "proton_transfer_evb": {"k": 0.5},
    "tanimoto": {"fp1": None, "fp2": None},
    "optimize": {"method": "uff", "uhf": 0, "constraints": {"fixed": [0]}, "max_steps": 5, "convergence": "default",
                 "dft_method": "pbe"},
    "energy_and_gradient": {"method": "uff", "uhf": 0},
}


def valid_arguments(name, fn):
    """Every parameter of fn with a valid value, in signature order."""
    args = {}
    for param in [p.split("=")[0].strip() for p in fn.__text_signature__.strip("()").split(",") if p.strip()]:
        value = VALID_FOR.get(name, {}).get(param, VALID.get(param))
        if name == "pack_conformers":
            value = [tessanor.embed("O")]
        elif name == "tanimoto":
            value = tessanor.ecfp("CCO", 2, 64)
        args[param] = value
    return args


def bad_values(value):
    """Bad values in the shape of a valid one: always the wrong type, then
    what its kind can hold that means nothing."""
    out = [object()]
    if isinstance(value, bool):
        return out
    if isinstance(value, str):
        return out + ["", "C1CC(", "[Xx]", "unknown", "\ud800"]
    if isinstance(value, int):
        return out + [-1, 0, 2 ** 64]
    if isinstance(value, float):
        return out + [math.nan, math.inf, -1.0, 0.0]
    if isinstance(value, list):
        out += [[], value[:-1]]
        if value and isinstance(value[0], int) and not isinstance(value[0], bool):
            out += [[119] * len(value), [-1] * len(value)]
        elif value and isinstance(value[0], float):
            out += [[math.nan] * len(value)]
        elif value and isinstance(value[0], tuple):
            out += [[tuple(-1 if isinstance(v, int) else v for v in value[0])] + value[1:],
                    [value[0][:-1]] + value[1:]]
        elif value and isinstance(value[0], list):
            out += [[value[0], value[1][:-1]]]
        elif value and isinstance(value[0], str):
            out += [["C1CC("] + value[1:], ["\ud800"] + value[1:]]
        return out
    if isinstance(value, dict):
        return out + [{}, {"unknown": 1}]
    return out + [None]


def documented_raises(fn):
    _, sections = SCRIPT.split_sections(fn.__doc__)
    return {entry.split(":")[0] for entry in SCRIPT.items(sections.get("Raises", []))}


def holds_an_int(value):
    if isinstance(value, (list, tuple)):
        return any(holds_an_int(v) for v in value)
    return isinstance(value, int) and not isinstance(value, bool)


def holds_a_surrogate(value):
    if isinstance(value, (list, tuple)):
        return any(holds_a_surrogate(v) for v in value)
    return isinstance(value, str) and any("\ud800" <= ch <= "\udfff" for ch in value)


def undocumented_raise(fn, args, param):
    """What fn(**args) raised that its entry does not list, or None."""
    try:
        fn(**args)
    except Exception as error:  # noqa: BLE001 - the type is what is checked
        if type(error).__name__ in documented_raises(fn):
            return None
        # The header's rules: a conversion error names the argument, an
        # integer past its type's range is an OverflowError, and a lone
        # surrogate has no UTF-8 form.
        if isinstance(error, TypeError) and str(error).startswith(f"argument '{param}'"):
            return None
        if isinstance(error, OverflowError) and holds_an_int(args[param]):
            return None
        if isinstance(error, UnicodeEncodeError) and holds_a_surrogate(args[param]):
            return None
        return f"{type(error).__name__}: {error}"
    return None


@pytest.mark.parametrize("item", FUNCTIONS, ids=ident)
def test_every_raised_exception_type_is_in_the_entry(item):
    module, name = item
    fn = getattr(module, name)
    valid = valid_arguments(name, fn)
    faults = []
    for param, value in valid.items():
        for bad in bad_values(value):
            why = undocumented_raise(fn, {**valid, param: bad}, param)
            if why:
                faults.append(f"{param}={bad!r}: {why}")
    assert not faults, f"{name} raised what docs/api.md does not list:\n" + "\n".join(faults)


def test_an_undocumented_exception_type_is_caught():
    # The check itself: a function whose entry lists no Raises fails it.
    def refuses(smiles):
        raise ValueError("refused")
    refuses.__doc__ = "Refuses everything.\n\nArgs:\n    smiles (str): anything.\n\nReturns:\n    None"
    assert undocumented_raise(refuses, {"smiles": "O"}, "smiles") == "ValueError: refused"
    refuses.__doc__ += "\n\nRaises:\n    ValueError: always."
    assert undocumented_raise(refuses, {"smiles": "O"}, "smiles") is None


# ---- calls whose entries say what happens, checked call by call ----
#
# (function, arguments beside the valid ones, the exception its entry lists,
# a text the message holds).
REFUSALS = [
    (tessanor.vibrational_analysis, {"step_size": 0.0}, ValueError, "step_size must be finite and non-zero"),
    (tessanor.vibrational_analysis, {"step_size": math.nan}, ValueError, "step_size"),
    (tessanor.ir_spectrum, {"step_size": 0.0}, ValueError, "step_size"),
    (tessanor.alpha.gsm_compare_backends, {"coords": WATER_XYZ[:-3]}, RuntimeError,
     "coords length 6 must equal 3 * atom count 3"),
    (tessanor.alpha.gsm_find_ts, {"reactant_coords": WATER_XYZ[:-3]}, RuntimeError,
     "coords length 6 must equal 3 * atom count 3"),
    (tessanor.optimize, {"method": "hartree"}, ValueError, "unknown method 'hartree'"),
    (tessanor.optimize, {"smiles": None}, ValueError, "uff needs smiles"),
    (tessanor.optimize, {"constraints": {"bonds": [(0, 5, 1.0)]}}, ValueError, "names atom 5, which does not exist"),
    (tessanor.optimize, {"coords": [math.inf] + WATER_XYZ[1:]}, ValueError, "coords[0] is inf"),
    (tessanor.optimize, {"max_steps": 0}, ValueError, "max_steps must be > 0"),
    (tessanor.alpha.rotate_dihedral_cga, {"angle_rad": 1e300}, ValueError, "angle_rad must lie within"),
    (tessanor.alpha.rotate_dihedral_cga, {"angle_rad": -2e9}, ValueError, "angle_rad"),
    # Finite-difference steps outside 1e-5 to 0.1 Å give round-off or anharmonicity, not curvature.
    (tessanor.vibrational_analysis, {"step_size": 1e300}, ValueError,
     "step_size must lie between 1e-5 and 0.1 Å in magnitude, got 1e+300"),
    (tessanor.vibrational_analysis, {"step_size": -1e-8}, ValueError, "step_size must lie between 1e-5 and 0.1"),
    (tessanor.ir_spectrum, {"step_size": 0.5}, ValueError, "step_size must lie between 1e-5 and 0.1"),
    (tessanor.beta.mbh_frequencies, {"fd_step": 0.0}, ValueError, "fd_step must be finite and non-zero, got 0"),
    (tessanor.beta.mbh_frequencies, {"fd_step": 1e300}, ValueError, "fd_step must lie between 1e-5 and 0.1"),
    # Node and image counts have caps that keep a call within minutes.
    (tessanor.alpha.gsm_find_ts, {"n_nodes": 10 ** 7}, ValueError, "n_nodes must be at most 50, got 10000000"),
    (tessanor.alpha.gsm_find_ts, {"n_nodes": 51}, ValueError, "n_nodes must be at most 50, got 51"),
    (tessanor.simplified_neb_path, {"n_images": 10 ** 7}, ValueError, "n_images must be at most 1000, got 10000000"),
    (tessanor.simplified_neb_path, {"n_images": 10 ** 12, "smiles": ""}, ValueError, "n_images must be at most 1000"),
    # A Gaussian exponent at or below zero does not decay: no basis function.
    (tessanor.alpha.alpha_eri_ssss, {"alpha_a": 0.0}, ValueError, "alpha_a must be > 0, got 0"),
    (tessanor.alpha.alpha_eri_ssss, {"alpha_d": -1.0}, ValueError, "alpha_d must be > 0, got -1"),
    (tessanor.alpha.alpha_eri_ssss, {"alpha_b": math.inf}, ValueError, "alpha_b must be finite, got inf"),
    (tessanor.alpha.alpha_schwarz_bound, {"alpha": 0.0}, ValueError, "alpha must be > 0, got 0"),
    (tessanor.alpha.alpha_schwarz_bound, {"beta": -1.0}, ValueError, "beta must be > 0, got -1"),
    # Narrower than any nucleus; past 1e154 the pair exponent squared overflows into NaN.
    (tessanor.alpha.alpha_schwarz_bound, {"alpha": 1e200}, ValueError, "alpha must be at most 1e12, got 1e+200"),
    (tessanor.alpha.alpha_eri_ssss, {"alpha_c": 1e20}, ValueError, "alpha_c must be at most 1e12, got 1e+20"),
    # Element numbers outside the periodic table.
    (tessanor.assemble_framework, {"metal": 0}, ValueError, "metal is 0: atomic numbers run from 1 to 118"),
    (tessanor.assemble_framework, {"metal": 200}, ValueError, "metal is 200: atomic numbers run from 1 to 118"),
]


@pytest.mark.parametrize("fn, bad, error, text", REFUSALS, ids=lambda v: getattr(v, "__name__", None))
def test_a_refusal_is_the_one_the_entry_lists(fn, bad, error, text):
    assert error.__name__ in documented_raises(fn)
    with pytest.raises(error, match=re.escape(text)):
        fn(**{**valid_arguments(fn.__name__, fn), **bad})


def test_an_angle_within_the_bound_still_turns():
    # 2 pi + pi/2 about z takes [1, 0, 0] to [0, 1, 0].
    turned = tessanor.alpha.rotate_dihedral_cga([1.0, 0.0, 0.0], [0], [0.0, 0.0, 0.0], [0.0, 0.0, 1.0],
                                                2.5 * math.pi)
    assert turned == pytest.approx([0.0, 1.0, 0.0], abs=1e-12)


# Arguments outside their meaningful range that the calls read in a fixed
# way instead of refusing, each as its entry says: (function, arguments beside
# the valid ones, what holds of the result, a line of the entry saying so).
NO_METAL = "No transition-metal centers detected for topology analysis."
READINGS = [
    (tessanor.rmsd_matrix, {"conformers": [WATER_XYZ, WATER_XYZ[:6]]}, lambda r: math.isnan(r[0][1]),
     "Lists of different lengths, or of a length that is not a multiple of 3, are not refused."),
    (tessanor.butina_cluster, {"conformers": [WATER_XYZ, WATER_XYZ[:6], WATER_XYZ]},
     lambda r: r.centroid_indices == [0, 1] and r.cluster_sizes == [2, 1], "RMSD is NaN, so they are never neighbours"),
    (tessanor.filter_diverse, {"conformers": [WATER_XYZ, WATER_XYZ[:6]]}, lambda r: r == [0, 1],
     "lists that do not pair up with the others are kept, each as its own centroid."),
    (tessanor.filter_diverse, {"conformers": [WATER_XYZ, WATER_XYZ], "rmsd_cutoff": -1.0}, lambda r: r == [0, 1],
     "conformer is kept"),
    (tessanor.filter_diverse, {"conformers": [WATER_XYZ, WATER_XYZ], "rmsd_cutoff": math.nan},
     lambda r: r == [0, 1], "(negative or NaN: every"),
    (tessanor.ir_spectrum, {"gamma": 0.0}, lambda r: r.gamma == 0.0 and max(r.intensities) < 1e-6,
     "A width at or below 1e-6 (zero or negative"),
    (tessanor.ir_spectrum, {"gamma": -15.0, "wn_min": 4000.0, "wn_max": 400.0},
     lambda r: r.gamma == -15.0 and r.wavenumbers[0] == 4000.0 and abs(r.wavenumbers[-1] - 400.0) < 1e-9,
     "below wn_min the grid descends from wn_min to wn_max"),
    (tessanor.unit_cell, {"alpha": 0.0}, lambda r: r.volume == 0.0, "return a flattened cell of volume 0."),
    (tessanor.unit_cell, {"alpha": 400.0}, lambda r: abs(r.alpha - 40.0) < 1e-9, "so 400 acts as 40"),
    (tessanor.unit_cell, {"beta": -40.0}, lambda r: abs(r.beta - 40.0) < 1e-9, "-40 as 40"),
    (tessanor.alpha.gsm_find_ts, {"n_nodes": 0}, lambda r: r.n_nodes == 3, "0 to 3 give"),
    (tessanor.system_capabilities, {"elements": [0, 200]},
     lambda r: r.uff.unsupported_elements == [0, 200] and not r.eht.available and r.embed.available,
     "no element number is refused"),
    (tessanor.uvvis_spectrum, {"sigma": -1.0}, lambda r: r.sigma == -1.0, "A width at or below 1e-6"),
    (tessanor.stda_uvvis, {"sigma": 0.0, "e_min": 8.0, "e_max": 1.0},
     lambda r: r.sigma == 0.0 and r.energies_ev[-1] - r.energies_ev[0] < 2e-6, "at or below e_min the grid spans"),
    (tessanor.nmr_spectrum, {"smiles": "CCO", "coords": None, "gamma": 0.0}, lambda r: r.gamma == 0.0025, "(0.0025 ppm for 1H)"),
    (tessanor.esp, {"spacing": 0.0}, lambda r: r.spacing == 0.5, "zero or negative takes 0.5"),
    (tessanor.topology_analysis, {"elements": [], "coords": []},
     lambda r: r.metal_centers == [] and r.warnings == [NO_METAL], "(`[]`, `[]`)"),
]


@pytest.mark.parametrize("fn, args, holds, text", READINGS, ids=lambda v: getattr(v, "__name__", None))
def test_a_meaningless_argument_is_read_as_the_entry_says(fn, args, holds, text):
    assert text in fn.__doc__
    assert holds(fn(**{**valid_arguments(fn.__name__, fn), **args}))


# Values the entries state for arguments that are not refused: n_bits below 64
# folds into 64 bits, and an empty coordinate list places no atom.
@pytest.mark.parametrize("n_bits, length", [(0, 64), (10, 64), (64, 64), (65, 65)])
def test_ecfp_raises_a_short_length_to_64(n_bits, length):
    fp = tessanor.ecfp("CCO", 2, n_bits)
    assert fp.n_bits == length and max(fp.on_bits) < length
    assert "0 gives 64 bits" in tessanor.ecfp.__doc__


def test_nmr_couplings_reads_an_empty_list_as_no_coordinates():
    without = [(j.h1_index, j.h2_index, j.j_hz) for j in tessanor.nmr_couplings("CCO")]
    assert [(j.h1_index, j.h2_index, j.j_hz) for j in tessanor.nmr_couplings("CCO", [])] == without
    assert "None or empty" in tessanor.nmr_couplings.__doc__
