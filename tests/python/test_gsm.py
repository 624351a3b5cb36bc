"""tessanor.alpha: growing-string search, its single-point backends and their capability records."""
import math

import numpy as np
import pytest

import tessanor
from tessanor import alpha

ORDER = ["uff", "mmff94", "eht", "pm3", "xtb", "gfn1", "gfn2", "hf3c", "reaxff"]
UNKNOWN = "Unknown GSM backend '{}'. Expected one of: uff, mmff94, eht, pm3, xtb, gfn1, gfn2, hf3c, reaxff"
EHT_FIRST = "EHT exposes orbital trends, not a calibrated total-energy surface for barrier heights."
EHT_SECOND = "Use PM3, xTB/GFN, HF-3c, or a force field backend for GSM path searches."

# Element sets as the published parameter tables have them.
PM3 = {1, 6, 7, 8, 9, 13, 14, 15, 16, 17, 22, 24, 25, 26, 27, 28, 29, 30, 35, 53}
# GFN1-xTB and GFN2-xTB as published: H to Rn.
GFN_XTB = set(range(1, 87))
HF3C_BASIS = {1, 6, 7, 8, 9, 15, 16, 17}
CHON = {1, 6, 7, 8}

H2 = [0.0, 0.0, 0.0, 0.708, 0.0, 0.0]  # UFF bond length


def fields(obj, names):
    return {n: getattr(obj, n) for n in names}


def listed(zs):
    return "[" + ", ".join(str(z) for z in zs) + "]"


def distinct_missing(elements, supported):
    out = []
    for z in elements:
        if z not in supported and z not in out:
            out.append(z)
    return out


def element_tested(backend, family, unit, elements, supported, label, warnings):
    missing = distinct_missing(elements, supported)
    return {"backend": backend, "available": not missing, "suitable_for_reaction_path": not missing,
            "model_family": family, "energy_unit": unit, "support_level": None, "warnings": warnings,
            "limitations": [f"{label} does not support elements {listed(missing)}"] if missing else []}


def mmff94_refusal(smiles):
    """MMFF94's own message for an atom it cannot type, or None."""
    conf = tessanor.embed(smiles)
    try:
        tessanor.mmff94_energy(smiles, conf.coords)
    except ValueError as e:
        return str(e)
    return None


def expected_plan(elements, smiles):
    eht = tessanor.eht_support(elements)
    refusal = mmff94_refusal(smiles)
    mmff_limits = ["Reactive bond breaking/forming can exceed the intended MMFF94 domain."]
    eht_limits = [EHT_FIRST, EHT_SECOND]
    if eht.unsupported_elements:
        eht_limits.append(f"Unsupported EHT elements: {listed(eht.unsupported_elements)}")
    hf3c_limits = ["HF-3c is much more expensive inside GSM because the path search uses many "
                   "finite-difference single points."]
    no_basis = [z for z in elements if z not in HF3C_BASIS]
    if no_basis:
        hf3c_limits.insert(0, f"HF-3c basis not available for Z={no_basis[0]}")
    elif sum(elements) % 2:
        hf3c_limits.insert(0, f"charge 0 leaves {sum(elements)} electrons, and HF-3c needs an even number of "
                              "electrons: pass charge=1 or charge=-1 for an ion with paired electrons; a radical "
                              "(uhf=1) needs gfn2_calculate or gfn1_calculate")
    hf3c_runs = len(hf3c_limits) == 1
    return [
        {"backend": "uff", "available": True, "suitable_for_reaction_path": True, "model_family": "force_field",
         "energy_unit": "kcal/mol", "support_level": None,
         "warnings": ["UFF is broadly covered but still topology- and typing-dependent."],
         "limitations": ["Useful for exploratory paths, not a quantitative electronic barrier method."]},
        {"backend": "mmff94", "available": refusal is None, "suitable_for_reaction_path": refusal is None,
         "model_family": "force_field", "energy_unit": "kcal/mol", "support_level": None,
         "warnings": ["MMFF94 is most reliable for organic-like valence states and conventional atom typing."],
         "limitations": mmff_limits if refusal is None else [refusal] + mmff_limits},
        {"backend": "eht", "available": eht.level.lower() != "unsupported", "suitable_for_reaction_path": False,
         "model_family": "orbital_method", "energy_unit": "eV", "support_level": eht.level.lower(),
         "warnings": list(eht.warnings), "limitations": eht_limits},
        element_tested("pm3", "semiempirical_scf", "eV", elements, PM3, "PM3", []),
        element_tested("xtb", "tight_binding", "eV", elements, GFN_XTB, "XTB", []),
        element_tested("gfn1", "tight_binding", "eV", elements, GFN_XTB, "GFN1", []),
        element_tested("gfn2", "tight_binding", "eV", elements, GFN_XTB, "GFN2", []),
        {"backend": "hf3c", "available": hf3c_runs, "suitable_for_reaction_path": hf3c_runs,
         "model_family": "ab_initio_composite", "energy_unit": "hartree", "support_level": None,
         "warnings": [], "limitations": hf3c_limits},
        element_tested("reaxff", "reactive_force_field", "kcal/mol", elements, CHON, "ReaxFF default CHON parameter set",
               ["Current alpha ReaxFF exposure uses the default CHON parameter set."]),
    ]


CAPABILITY_FIELDS = ["backend", "available", "suitable_for_reaction_path", "model_family", "energy_unit",
                     "support_level", "warnings", "limitations"]


@pytest.mark.parametrize("smiles", ["NCC(=O)O", "[SiH3][SiH3]", "B", "[SeH2]", "[Zn]", "[GeH3]I", "[AlH3]", "P",
                                    "[H][H]"])
def test_backend_plan_matches_the_capability_table(smiles):
    elements = tessanor.embed(smiles).elements
    plan = alpha.gsm_backend_plan(smiles)
    assert [fields(c, CAPABILITY_FIELDS) for c in plan] == expected_plan(elements, smiles)


def test_silicon_refused_by_hf3c_and_listed_once_for_reaxff():
    plan = {c.backend: c for c in alpha.gsm_backend_plan("[SiH3][SiH3]")}
    assert (plan["hf3c"].available, plan["hf3c"].suitable_for_reaction_path) == (False, False)
    assert plan["hf3c"].warnings == [] and plan["hf3c"].limitations[0] == "HF-3c basis not available for Z=14"
    assert plan["reaxff"].limitations == ["ReaxFF default CHON parameter set does not support elements [14]"]


def test_odd_electron_counts_refused_by_the_closed_shell_backends():
    plan = {c.backend: c for c in alpha.gsm_backend_plan("[H]")}
    for backend, method in [("pm3", "PM3"), ("hf3c", "HF-3c")]:
        reason = (f"charge 0 leaves 1 electrons, and {method} needs an even number of electrons: pass charge=1 or "
                  "charge=-1 for an ion with paired electrons; a radical (uhf=1) needs gfn2_calculate or "
                  "gfn1_calculate")
        assert (plan[backend].available, plan[backend].limitations[0]) == (False, reason)
    # GFN2 and GFN1 fill an odd count as a radical (one unpaired electron).
    assert plan["xtb"].available and plan["gfn2"].available and plan["gfn1"].available


# ReaxFF's charge equilibration distributes zero: it refuses a charged SMILES.
# The electronic-structure backends compute the ion of its formal charges,
# the closed-shell ones refusing an odd electron count as their single point does.
@pytest.mark.parametrize("smiles, charge, electrons_even", [("[NH3+]", "+1", False), ("C[N+](C)C", "+1", False),
                                                            ("CC(=O)[O-]", "-1", True), ("[NH4+].[Cl-]", "+1", True)])
def test_charged_smiles_run_as_ions_except_on_reaxff(smiles, charge, electrons_even):
    conf = tessanor.embed(smiles)
    assert conf.is_ok()
    plan = {c.backend: c for c in alpha.gsm_backend_plan(smiles)}
    entries = {e.backend: e for e in alpha.gsm_compare_backends(smiles, conf.coords)}
    reason = f"GSM backend 'reaxff' takes no charge; the SMILES has a net formal charge of {charge}"
    assert (plan["reaxff"].available, plan["reaxff"].limitations[0]) == (False, reason)
    assert (entries["reaxff"].status, entries["reaxff"].error) == ("unavailable", reason)
    with pytest.raises(RuntimeError, match=f"^GSM backend 'reaxff' takes no charge; .* of \\{charge}$"):
        alpha.gsm_find_ts(smiles, conf.coords, conf.coords, method="reaxff")
    for backend in ["xtb", "gfn1", "gfn2"]:
        assert plan[backend].available and entries[backend].status == "success", backend
    for backend, method in [("pm3", "PM3"), ("hf3c", "HF-3c")]:
        if electrons_even:
            assert plan[backend].available and entries[backend].status == "success", backend
        else:
            assert not plan[backend].available
            assert plan[backend].limitations[0].startswith(f"charge {int(charge)} leaves ")
            assert f"and {method} needs an even number of electrons" in plan[backend].limitations[0]
    # The force fields run on the charged molecule as before.
    assert all(entries[b].status == "success" for b in ["uff", "mmff94"])
    # The single points are those of the ion.
    gfn2 = tessanor.gfn2_calculate(conf.elements, conf.coords, charge=int(charge))
    assert entries["gfn2"].raw_energy == gfn2.total_energy


# SiH4, PH3, water, an iron complex (iron pentacarbonyl, neutral), a bromide, a hydrogen atom and a cation.
AGREEMENT = ["[SiH4]", "P", "O", "[Fe]([C-]#[O+])([C-]#[O+])([C-]#[O+])([C-]#[O+])[C-]#[O+]", "CBr", "[H]", "[NH4+]"]


@pytest.mark.parametrize("smiles", AGREEMENT)
def test_plan_says_available_exactly_when_the_backend_runs(smiles):
    conf = tessanor.embed(smiles)
    assert conf.is_ok()
    plan = alpha.gsm_backend_plan(smiles)
    entries = alpha.gsm_compare_backends(smiles, conf.coords)
    for cap, entry in zip(plan, entries):
        if cap.available and cap.suitable_for_reaction_path:
            # Run: an energy, or an SCF that did not converge at this geometry; never a refusal.
            assert entry.status == "success" or entry.error.endswith("did not converge at this geometry"), (
                cap.backend, entry.error)
        else:
            assert (entry.status, entry.error) == ("unavailable", (cap.limitations or cap.warnings)[0])
    # The plan's reason is the driver's own refusal (the driver takes no charge to refuse).
    hf3c = plan[ORDER.index("hf3c")]
    if not hf3c.available and "charge" not in hf3c.limitations[0]:
        with pytest.raises(RuntimeError) as info:
            tessanor.hf3c_calculate(conf.elements, conf.coords)
        assert str(info.value) == hf3c.limitations[0]


@pytest.mark.parametrize(
    "name, backend",
    [(" GFN2-XTB ", "gfn2"), ("HE", "eht"), ("\u2003gfn1-XTB\u00a0", "gfn1"), ("mmff", "mmff94"),
     ("MMFF", "mmff94"), ("hf-3c", "hf3c"), ("ReaxFF", "reaxff"), ("uff", "uff"), ("pm3", "pm3"),
     ("gfn2_xtb", "gfn2")],
)
def test_backend_names_and_aliases(name, backend):
    (entry,) = alpha.gsm_compare_backends("[H][H]", H2, [name])
    assert entry.backend == backend


# GFN0-xTB is not built: its names are refused, never answered by another method.
@pytest.mark.parametrize("name, shown", [("gfn3", "gfn3"), ("   ", ""), ("\uff35\uff26\uff26", "\uff35\uff26\uff26"),
                                         (" GFN3 ", "gfn3"), ("gfn0", "gfn0"), ("gfn0_xtb", "gfn0_xtb"),
                                         ("\tGFN0-XTB \n", "gfn0-xtb"), ("dft", "dft")])
def test_unknown_backend_names(name, shown):
    with pytest.raises(ValueError) as info:
        alpha.gsm_find_ts("[H][H]", H2, H2, method=name)
    assert str(info.value) == UNKNOWN.format(shown)
    # Names are read before the SMILES.
    with pytest.raises(ValueError) as info:
        alpha.gsm_compare_backends("C1CC(", H2, ["uff", name])
    assert str(info.value) == UNKNOWN.format(shown)


def test_default_and_repeated_backend_lists():
    for methods in (None, []):
        assert [e.backend for e in alpha.gsm_compare_backends("[H][H]", H2, methods)] == ORDER
    assert [e.backend for e in alpha.gsm_compare_backends("[H][H]", H2)] == ORDER
    assert [e.backend for e in alpha.gsm_compare_backends("[H][H]", H2, ["xtb", "XTB"])] == ["xtb", "xtb"]


def rel(a, b):
    return abs(a - b) <= 1e-9 * max(1.0, abs(b))


@pytest.fixture(scope="module")
def ethanol():
    return tessanor.embed("CCO")


def test_force_field_entries_equal_their_functions(ethanol):
    entries = {e.backend: e for e in alpha.gsm_compare_backends("CCO", ethanol.coords, ["uff", "mmff94", "reaxff"])}
    expected = {"uff": tessanor.uff_energy("CCO", ethanol.coords),
                "mmff94": tessanor.mmff94_energy("CCO", ethanol.coords),
                "reaxff": alpha.reaxff_energy(ethanol.elements, ethanol.coords).total}
    for name, energy in expected.items():
        e = entries[name]
        assert (e.status, e.raw_energy_unit, e.converged, e.error) == ("success", "kcal/mol", None, None)
        assert rel(e.raw_energy, energy) and e.energy_kcal_mol == e.raw_energy


@pytest.mark.parametrize(
    "smiles, method, unit, factor, reference",
    [("CCO", "pm3", "eV", 23.06054783062068, lambda m: tessanor.pm3_calculate(m.elements, m.coords).total_energy),
     ("[H][H]", "gfn1", "eV", 23.06054783062068, lambda m: tessanor.gfn1_calculate(m.elements, m.coords).total_energy),
     ("O", "hf3c", "hartree", 627.5094740631, lambda m: tessanor.hf3c_calculate(m.elements, m.coords).energy)],
)
def test_scf_entries_equal_their_methods(smiles, method, unit, factor, reference):
    mol = tessanor.embed(smiles)
    (e,) = alpha.gsm_compare_backends(smiles, mol.coords, [method])
    assert (e.status, e.raw_energy_unit, e.converged, e.error) == ("success", unit, True, None)
    assert rel(e.raw_energy, reference(mol))
    assert e.energy_kcal_mol == e.raw_energy * factor


def test_unconverged_tight_binding_is_an_error_entry(ethanol):
    (e,) = alpha.gsm_compare_backends("CCO", ethanol.coords, ["gfn1"])
    if tessanor.gfn1_calculate(ethanol.elements, ethanol.coords).converged:
        assert e.status == "success"
    else:
        assert (e.status, e.error, e.energy_kcal_mol, e.converged) == (
            "error", "GFN1-xTB did not converge at this geometry", None, None)


@pytest.mark.parametrize("method", ["xtb", "gfn2-xtb", "gfn2"])
def test_tight_binding_entries_run_the_gfn2_solver(method, ethanol):
    (e,) = alpha.gsm_compare_backends("CCO", ethanol.coords, [method])
    reference = tessanor.gfn2_calculate(ethanol.elements, ethanol.coords)
    assert reference.converged
    assert (e.status, e.raw_energy_unit, e.converged, e.error) == ("success", "eV", True, None)
    assert rel(e.raw_energy, reference.total_energy)
    assert e.energy_kcal_mol == e.raw_energy * 23.06054783062068


def test_search_with_the_gfn2_backend():
    product = [v + (0.3 if k % 3 == 1 else 0.0) for k, v in enumerate(H2)]
    res = alpha.gsm_find_ts("[H][H]", H2, product, n_nodes=2, method="gfn2")
    assert (res.backend, res.n_nodes, res.energy_evaluations) == ("gfn2", 3, 276)
    mid = alpha.gsm_interpolate(H2, product, 0.5)
    ends = [tessanor.gfn2_calculate([1, 1], c).total_energy * 23.06054783062068 for c in (H2, mid, product)]
    assert all(rel(a, b) for a, b in zip(res.path_energies, ends))


def test_unavailable_entries(ethanol):
    (eht,) = alpha.gsm_compare_backends("CCO", ethanol.coords, ["eht"])
    assert (eht.status, eht.energy_kcal_mol, eht.raw_energy, eht.raw_energy_unit, eht.converged, eht.error) == (
        "unavailable", None, None, None, None, EHT_FIRST)
    silane = tessanor.embed("[SiH4]")
    (rx,) = alpha.gsm_compare_backends("[SiH4]", silane.coords, ["reaxff"])
    assert (rx.status, rx.available, rx.error) == (
        "unavailable", False, "ReaxFF default CHON parameter set does not support elements [14]")


def test_coordinate_count_ends_the_comparison(ethanol):
    short = ethanol.coords[:-1]
    with pytest.raises(RuntimeError) as info:
        alpha.gsm_compare_backends("CCO", short)
    assert str(info.value) == f"coords length {len(short)} must equal 3 * atom count 9"
    with pytest.raises(RuntimeError) as info:
        alpha.gsm_find_ts("[H][H]", H2, H2[:-1])
    assert str(info.value) == "coords length 5 must equal 3 * atom count 2"


def test_search_on_a_rigidly_translated_bond():
    product = [v + (0.4 if k % 3 == 0 else 0.0) for k, v in enumerate(H2)]
    res = alpha.gsm_find_ts("[H][H]", H2, product)
    assert (res.backend, res.n_nodes, res.energy_evaluations) == ("uff", 5, 300)
    assert res.path_coords[0] == H2 and res.path_coords[-1] == product
    assert 1 <= res.ts_node_index <= 3
    assert res.reverse_barrier == res.ts_energy - res.path_energies[-1]
    two = alpha.gsm_find_ts("[H][H]", H2, product, n_nodes=2, method=" UFF ")
    assert (two.n_nodes, two.ts_node_index, two.energy_evaluations) == (3, 1, 276)
    assert two.path_coords[1] == alpha.gsm_interpolate(H2, product, 0.5)


def test_search_refusals():
    with pytest.raises(RuntimeError) as info:
        alpha.gsm_find_ts("[H][H]", H2, H2, method="eht")
    assert str(info.value) == EHT_FIRST
    with pytest.raises(RuntimeError):
        alpha.gsm_find_ts("C1CC(", H2, H2)
    with pytest.raises(OverflowError):
        alpha.gsm_find_ts("[H][H]", H2, H2, n_nodes=-1)


def bond_lengths(coords, bonds):
    xyz = np.array(coords).reshape(-1, 3)
    return np.array([np.linalg.norm(xyz[a] - xyz[b]) for a, b in bonds])


def ammonia_inversion():
    mol = tessanor.embed("N")
    x = np.array(mol.coords).reshape(-1, 3)
    x -= x[1:].mean(axis=0)
    n = np.cross(x[2] - x[1], x[3] - x[1])
    n /= np.linalg.norm(n)
    mirrored = x - 2 * np.outer(x @ n, n)
    return "N", x.ravel().tolist(), mirrored.ravel().tolist(), [(0, 1), (0, 2), (0, 3)]


def ethane_rotation():
    mol = tessanor.embed("CC")
    bonds = [(a, b) for a, b, _ in mol.bonds]
    c = mol.coords
    moving = [1] + [b for a, b in bonds if a == 1 and b != 0]
    turned = alpha.rotate_dihedral_cga(c, moving, c[0:3], c[3:6], math.pi / 3)  # staggered to eclipsed
    return "CC", c, turned, bonds


@pytest.mark.parametrize("case", [ammonia_inversion, ethane_rotation], ids=["ammonia", "ethane"])
def test_stiff_surfaces_give_a_sane_path_or_refuse(case):
    smiles, reactant, product, bonds = case()
    try:
        res = alpha.gsm_find_ts(smiles, reactant, product)
    except RuntimeError as e:
        assert str(e).startswith("GSM diverged at iteration ")
        return
    ends = max(res.path_energies[0], res.path_energies[-1])
    assert all(math.isfinite(v) for v in res.path_energies + [res.ts_energy])
    assert max(res.path_energies) <= ends + 30.0
    reference = bond_lengths(reactant, bonds)
    for node in res.path_coords + [res.ts_coords]:
        assert np.max(np.abs(bond_lengths(node, bonds) - reference)) <= 0.3


def test_interpolation():
    assert alpha.gsm_interpolate([0, 0], [1, 2, 3], 0.5) == [0.5, 1.0]
    assert alpha.gsm_interpolate([0, 0], [1, 2, 3], 2) == [2.0, 4.0]
    assert alpha.gsm_interpolate([1, 2, 3], [0, 0], 0.0) == [1.0, 2.0]
    assert len(alpha.gsm_interpolate([0.0] * 6, [1.0] * 9, 0.3)) == 6
    with pytest.raises(TypeError, match="^argument 'reactant': Can't extract `str` to `Vec`$"):
        alpha.gsm_interpolate("ab", [1.0], 0.5)
