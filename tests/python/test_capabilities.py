"""Method capabilities, per-property plans, the UFF-versus-EHT comparison and
the EHT-or-UFF route. Complete reports are pinned for a table of element
sets; the comparison and the route are checked against the functions they
wrap (`uff_energy`, `eht_calculate`), which are deterministic, to the bit."""
import pathlib

import pytest

import tessanor

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
LEVELS = {"unsupported", "experimental", "supported"}
METHODS = {"embed", "uff", "eht", "pm3", "xtb", "mmff94", "ani", "hf3c"}
PROPERTIES = ["geometry", "force_field_energy", "orbitals", "population", "orbital_grid"]
CAPABILITIES = ["embed", "uff", "eht", "population", "orbital_grid"]

EMBED_WARNING = (
    "Embed capability is inferred from element presence only; final success still depends on full molecular "
    "graph and geometry constraints."
)
TM_NOTE = "Transition-metal EHT parameters remain provisional and should be treated as experimental."
LIMITATION = {
    "geometry": "Geometry generation still depends on graph topology, stereochemistry, and embedding constraints.",
    "force_field_energy": "This recommendation applies to force-field energy evaluation, not molecular orbital "
    "analysis.",
    "orbitals": "EHT is the only current top-level orbital method in tessanor.",
    "population": "Population analysis is derived from the EHT density and overlap matrices.",
    "orbital_grid": "Orbital-grid rendering currently depends on EHT molecular-orbital coefficients.",
}
RATIONALE = {
    "geometry": "Embedding is the top-level geometry generation path in tessanor.",
    "force_field_energy": "UFF is the top-level force-field energy path when atom typing is available.",
    "orbitals": "Orbital energies and MO coefficients are produced by the EHT workflow.",
    "population": "Population analysis currently requires a successful EHT calculation.",
    "orbital_grid": "Orbital-grid generation currently requires a successful EHT calculation.",
}
PLAN_METHOD = {"geometry": "embed", "force_field_energy": "uff", "orbitals": "eht", "population": "eht",
               "orbital_grid": "eht"}
PLAN_CAPABILITY = {"geometry": "embed", "force_field_energy": "uff", "orbitals": "eht", "population": "population",
                   "orbital_grid": "orbital_grid"}


def provisional(zs):
    return (f"Transition-metal EHT parameters are provisional for elements {zs}; results should be treated as "
            "experimental until benchmark calibration is completed.")


def no_eht(zs):
    return f"No EHT parameters are available for elements {zs}."


def no_uff(zs):
    return f"UFF atom typing is unavailable for elements {zs}."


# elements → capability (available, confidence, unsupported elements, warnings) and score, per capability.
REPORTS = {
    "empty": ([], {
        "embed": (False, "experimental", [], [EMBED_WARNING], 0.0),
        "uff": (True, "supported", [], [], 0.95),
        "eht": (True, "supported", [], [], 0.95),
    }),
    "water": ([8, 1, 1], {
        "embed": (True, "experimental", [], [EMBED_WARNING], 0.8),
        "uff": (True, "supported", [], [], 0.95),
        "eht": (True, "supported", [], [], 0.95),
    }),
    "iron": ([26, 6, 1], {
        "embed": (True, "experimental", [], [EMBED_WARNING], 0.8),
        "uff": (True, "supported", [], [], 0.95),
        "eht": (True, "experimental", [], [provisional([26])], 0.6),
    }),
    "scandium": ([21, 1], {
        "embed": (True, "experimental", [], [EMBED_WARNING], 0.8),
        "uff": (False, "unsupported", [21], [no_uff([21])], 0.0),
        "eht": (True, "experimental", [], [provisional([21])], 0.6),
    }),
    "xenon": ([54, 6], {
        "embed": (True, "experimental", [], [EMBED_WARNING], 0.8),
        "uff": (False, "unsupported", [54], [no_uff([54])], 0.0),
        "eht": (False, "unsupported", [54], [no_eht([54])], 0.0),
    }),
    "repeats sorted": ([86, 1, 54, 86, 6, 54], {
        "embed": (True, "experimental", [], [EMBED_WARNING], 0.8),
        "uff": (False, "unsupported", [54, 86], [no_uff([54, 86])], 0.0),
        "eht": (False, "unsupported", [54, 86], [no_eht([54, 86])], 0.0),
    }),
    "metal and unparameterised": ([29, 54, 29], {
        "embed": (True, "experimental", [], [EMBED_WARNING], 0.8),
        "uff": (False, "unsupported", [54], [no_uff([54])], 0.0),
        "eht": (False, "unsupported", [54], [provisional([29]), no_eht([54])], 0.0),
    }),
    "gold and tin": ([79, 50, 6], {
        "embed": (True, "experimental", [], [EMBED_WARNING], 0.8),
        "uff": (True, "supported", [], [], 0.95),
        "eht": (False, "unsupported", [50], [provisional([79]), no_eht([50])], 0.0),
    }),
}


def expected_capability(table, name):
    return table["eht" if name in ("population", "orbital_grid") else name]


def capability_tuple(c):
    return (c.available, c.confidence, c.unsupported_elements, c.warnings)


@pytest.mark.parametrize("case", list(REPORTS))
def test_complete_reports(case):
    elements, table = REPORTS[case]
    caps = tessanor.system_capabilities(elements)
    plan = tessanor.system_method_plan(elements)
    for name in CAPABILITIES:
        want = expected_capability(table, name)[:4]
        assert capability_tuple(getattr(caps, name)) == want, name
        assert capability_tuple(getattr(plan.capabilities, name)) == want, name
    for prop in PROPERTIES:
        p = getattr(plan, prop)
        available, confidence, unsupported, warnings, score = expected_capability(table, PLAN_CAPABILITY[prop])
        limitations = [LIMITATION[prop]]
        if unsupported:
            limitations.append(f"Unsupported elements for this method: {unsupported}.")
        if PLAN_METHOD[prop] == "eht" and confidence == "experimental":
            limitations.append(TM_NOTE)
        assert p.property == prop
        assert p.recommended == (PLAN_METHOD[prop] if available else None)
        assert p.fallback is None
        assert p.rationale == [RATIONALE[prop]]
        assert len(p.methods) == 1
        m = p.methods[0]
        assert (m.method, m.available, m.confidence, m.confidence_score, m.limitations, m.warnings) == (
            PLAN_METHOD[prop], available, confidence, score, limitations, warnings)


def test_every_name_is_one_of_the_published_names():
    # Every text the reports show is one of the published names.
    for elements, _ in REPORTS.values():
        plan = tessanor.system_method_plan(elements)
        for prop in PROPERTIES:
            p = getattr(plan, prop)
            assert p.property in PROPERTIES
            assert p.recommended is None or p.recommended in METHODS
            for m in p.methods:
                assert m.method in METHODS and m.confidence in LEVELS
        for name in CAPABILITIES:
            assert getattr(plan.capabilities, name).confidence in LEVELS


def test_nested_reads_build_new_equal_objects():
    caps = tessanor.system_capabilities([8, 1, 1])
    a, b = caps.embed, caps.embed
    assert a is not b and a != b
    assert capability_tuple(a) == capability_tuple(b)
    assert type(a).__name__ == "MethodCapabilityPy"
    assert type(a).__module__ == "builtins"
    assert not hasattr(tessanor, "MethodCapabilityPy")
    assert "MethodCapabilityPy" not in tessanor.__all__
    with pytest.raises(TypeError):
        type(a)()
    plan = tessanor.system_method_plan([8, 1, 1])
    assert plan.orbitals.methods[0] is not plan.orbitals.methods[0]
    assert type(plan.capabilities).__name__ == "SystemCapabilitiesPy"


def test_registration_order_of_the_module_body():
    names = tessanor.__all__
    start = names.index("system_capabilities")
    assert names[start:start + 15] == [
        "system_capabilities", "system_method_plan", "SystemCapabilitiesPy", "MethodMetadataPy",
        "PropertyMethodPlanPy", "SystemMethodPlanPy", "compare_methods", "MethodComparisonEntryPy",
        "MethodComparisonResultPy", "eht_calculate", "eht_or_uff_fallback", "eht_support", "eht_orbital_mesh",
        "EhtResultPy", "EhtSupportPy"]
    assert names[start - 1] == "ConformerResult"


def drug_like(count=30):
    smiles = [line.split()[0] for line in (ROOT / "tests/data/druglike_200.smi").read_text().splitlines()]
    out = []
    for smi in smiles:
        r = tessanor.embed(smi)
        if r.is_ok():
            out.append((smi, list(r.elements), list(r.coords)))
        if len(out) == count:
            break
    return out


@pytest.fixture(scope="module")
def molecules():
    return drug_like()


def plan_content(plan):
    caps = tuple(capability_tuple(getattr(plan.capabilities, n)) for n in CAPABILITIES)
    props = tuple(
        (p.property, p.recommended, p.fallback, p.rationale,
         [(m.method, m.available, m.confidence, m.confidence_score, m.limitations, m.warnings) for m in p.methods])
        for p in (getattr(plan, n) for n in PROPERTIES))
    return caps, props


def test_comparison_equals_the_calls_it_wraps(molecules):
    assert len(molecules) >= 30
    for smi, elements, coords in molecules:
        r = tessanor.compare_methods(smi, elements, coords)
        uff, eht = r.comparisons
        assert plan_content(r.plan) == plan_content(tessanor.system_method_plan(elements))
        assert (uff.method, uff.status, uff.error) == ("uff", "success", None)
        assert uff.energy_kcal_mol == tessanor.uff_energy(smi, coords)
        assert (uff.homo_energy, uff.lumo_energy, uff.gap, uff.support_level) == (None, None, None, None)
        assert uff.limitations == ["Comparison uses UFF force-field energy as the UFF observable."]
        ref = tessanor.eht_calculate(elements, coords)
        assert (eht.method, eht.status, eht.error, eht.energy_kcal_mol) == ("eht", "success", None, None)
        assert (eht.homo_energy, eht.lumo_energy, eht.gap) == (ref.homo_energy, ref.lumo_energy, ref.gap)
        assert eht.support_level == ref.support_level == "supported"
        assert eht.limitations == ["Comparison uses frontier orbital energies and gap as the EHT observable."]
        assert (eht.available, eht.confidence, eht.confidence_score, eht.warnings) == (True, "supported", 0.95, [])


def test_fallback_takes_the_eht_route_for_supported_elements(molecules):
    for smi, elements, coords in molecules:
        d = tessanor.eht_or_uff_fallback(smi, elements, coords)
        ref = tessanor.eht_calculate(elements, coords)
        assert list(d) == ["mode", "energies", "n_electrons", "homo_index", "lumo_index", "homo_energy",
                           "lumo_energy", "gap", "support_level", "warnings"]
        assert d["mode"] == "eht"
        assert d["energies"] == ref.energies
        assert (d["n_electrons"], d["homo_index"], d["lumo_index"]) == (ref.n_electrons, ref.homo_index,
                                                                        ref.lumo_index)
        assert (d["homo_energy"], d["lumo_energy"], d["gap"]) == (ref.homo_energy, ref.lumo_energy, ref.gap)
        assert (d["support_level"], d["warnings"]) == ("supported", [])


EXPERIMENTAL_REASON = "EHT confidence is experimental and experimental mode is disabled; routed to UFF-only workflow."
UNSUPPORTED_REASON = "EHT unsupported for one or more elements; routed to UFF-only workflow."


@pytest.mark.parametrize("smiles, reason, level", [
    ("C[Se]C", UNSUPPORTED_REASON, "unsupported"),
    ("C[Ge](C)(C)C", UNSUPPORTED_REASON, "unsupported"),
    ("Cl[Fe]Cl", EXPERIMENTAL_REASON, "experimental"),
    ("C[Zn]C", EXPERIMENTAL_REASON, "experimental"),
])
def test_fallback_routes_to_uff(smiles, reason, level):
    r = tessanor.embed(smiles)
    assert r.is_ok()
    elements, coords = list(r.elements), list(r.coords)
    d = tessanor.eht_or_uff_fallback(smiles, elements, coords)
    assert list(d) == ["mode", "energy_kcal_mol", "reason", "support_level", "warnings"]
    assert d["mode"] == "uff_fallback"
    assert d["energy_kcal_mol"] == tessanor.uff_energy(smiles, coords)
    assert (d["reason"], d["support_level"]) == (reason, level)
    assert d["warnings"] == tessanor.eht_support(elements).warnings
    allowed = tessanor.eht_or_uff_fallback(smiles, elements, coords, allow_experimental_eht=True)
    if level == "experimental":
        assert allowed["mode"] == "eht"
        assert allowed["energies"] == tessanor.eht_calculate(elements, coords).energies
        assert allowed["support_level"] == "experimental"
    else:
        assert allowed == d


def test_comparison_of_a_provisional_element():
    r = tessanor.embed("Cl[Fe]Cl")
    elements, coords = list(r.elements), list(r.coords)
    uff, eht = tessanor.compare_methods("Cl[Fe]Cl", elements, coords).comparisons
    assert (uff.status, uff.energy_kcal_mol) == ("success", tessanor.uff_energy("Cl[Fe]Cl", coords))
    assert (eht.status, eht.available, eht.confidence, eht.confidence_score) == ("unavailable", True,
                                                                                 "experimental", 0.6)
    assert eht.error == "EHT confidence is experimental and allow_experimental_eht=false."
    assert eht.limitations[-1] == TM_NOTE
    assert eht.homo_energy is None and eht.support_level is None
    allowed = tessanor.compare_methods("Cl[Fe]Cl", elements, coords, allow_experimental_eht=True).comparisons[1]
    ref = tessanor.eht_calculate(elements, coords)
    assert (allowed.status, allowed.gap, allowed.support_level) == ("success", ref.gap, "experimental")


def test_comparison_of_unsupported_elements():
    uff, eht = tessanor.compare_methods("[Xe]C", [54, 6, 1, 1, 1], [float(k) for k in range(15)]).comparisons
    assert (uff.status, uff.available, uff.error) == ("unavailable", False, "UFF is unavailable for this element set.")
    assert uff.warnings == [no_uff([54])]
    assert (eht.status, eht.available, eht.error) == ("unavailable", False, "EHT is unavailable for this element set.")
    assert eht.limitations == ["Comparison uses frontier orbital energies and gap as the EHT observable.",
                               "Unsupported elements for this method: [54]."]


@pytest.mark.parametrize("fn", ["compare_methods", "eht_or_uff_fallback"])
@pytest.mark.parametrize("smiles,elements,text", [
    # One atom short: the SMILES counts its hydrogens.
    ("CCCO", [6, 6, 8, 1, 1, 1, 1, 1, 1], "elements has 9 atoms but smiles has 12 (hydrogens included)"),
    ("O", [6, 1, 1], "elements[0] is 6 but atom 0 of smiles is 8"),
    ("[H]O[H]", [8, 1, 1], "elements[0] is 8 but atom 0 of smiles is 1"),
])
def test_elements_must_be_the_atoms_of_the_smiles(fn, smiles, elements, text):
    with pytest.raises(ValueError) as e:
        getattr(tessanor, fn)(smiles, elements, [float(k) for k in range(3 * len(elements))])
    assert str(e.value) == text


def test_empty_element_list_runs_eht_and_fails():
    uff, eht = tessanor.compare_methods("", [], []).comparisons
    assert (eht.status, eht.error) == ("error", "No valence orbitals found for given elements")
    with pytest.raises(RuntimeError, match="^No valence orbitals found for given elements$"):
        tessanor.eht_or_uff_fallback("", [], [])


def test_fallback_failure_text():
    with pytest.raises(RuntimeError) as e:
        tessanor.eht_or_uff_fallback("[Xe", [54], [0.0, 0.0, 0.0])
    assert str(e.value) == ("EHT is not appropriate for this system (support: Unsupported) and UFF fallback failed: "
                            "Expected ']'")


@pytest.mark.parametrize("fn", ["compare_methods", "eht_or_uff_fallback"])
def test_coordinate_length_is_checked_before_any_method(fn):
    with pytest.raises(ValueError, match=r"^coords length must be 3 \* len\(elements\)$"):
        getattr(tessanor, fn)("not a smiles ((", [6, 1], [0.0] * 5)


def test_signatures():
    assert tessanor.system_capabilities.__text_signature__ == "(elements)"
    assert tessanor.system_method_plan.__text_signature__ == "(elements)"
    assert tessanor.compare_methods.__text_signature__ == "(smiles, elements, coords, allow_experimental_eht=False)"
    assert tessanor.eht_or_uff_fallback.__text_signature__ == (
        "(smiles, elements, coords, allow_experimental_eht=False)")
