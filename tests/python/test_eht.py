import json
import math
import pathlib

import pytest

import tessanor

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"
# Overlaps and generalised-eigenproblem energies from PySCF integrals and
# scipy (scripts/reference/eht_reference.py).
REFERENCE = {m["name"]: m for m in json.loads((DATA / "eht_reference.json").read_text())["molecules"]}

H2 = [0.0, 0.0, 0.0, 0.0, 0.0, 0.74]
WATER = [0.0, 0.0, 0.1173, 0.0, 0.7572, -0.4692, 0.0, -0.7572, -0.4692]
METHANE = [0, 0, 0, 0.629, 0.629, 0.629, -0.629, -0.629, 0.629, -0.629, 0.629, -0.629, 0.629, -0.629, -0.629]
TM_TEXT = (
    "Transition-metal EHT parameters are provisional for elements {}; results should be treated as "
    "experimental until benchmark calibration is completed."
)


def flat(positions):
    return [v for p in positions for v in p]


# ------------------------------------------------------------------ support


@pytest.mark.parametrize(
    "elements, level, supported, provisional, unsupported, warnings",
    [
        ([], "supported", [], [], [], []),
        ([6, 1, 1, 8, 6], "supported", [1, 6, 8], [], [], []),
        ([29, 26, 6, 26], "experimental", [6], [26, 29], [], [TM_TEXT.format("[26, 29]")]),
        (
            [26, 2, 54],
            "unsupported",
            [],
            [26],
            [2, 54],
            [TM_TEXT.format("[26]"), "No EHT parameters are available for elements [2, 54]."],
        ),
        ((57, 0), "unsupported", [], [], [0, 57], ["No EHT parameters are available for elements [0, 57]."]),
    ],
)
def test_eht_support_classification(elements, level, supported, provisional, unsupported, warnings):
    s = tessanor.eht_support(elements)
    assert type(s).__name__ == "EhtSupportPy"
    assert s.level == level
    assert s.supported_elements == supported
    assert s.provisional_elements == provisional
    assert s.unsupported_elements == unsupported
    assert s.warnings == warnings
    assert s.has_transition_metals is bool(provisional)


# ------------------------------------------------------------------ calculate


def test_h2_matches_reference_energies_and_frontier():
    r = tessanor.eht_calculate([1, 1], H2)
    assert r.energies == pytest.approx(REFERENCE["h2"]["energies"], abs=1e-9)
    assert r.energies[0] < -13.6
    assert (r.n_electrons, r.homo_index, r.lumo_index) == (2, 0, 1)
    assert r.homo_energy == r.energies[0] and r.lumo_energy == r.energies[1]
    assert r.gap == r.lumo_energy - r.homo_energy > 0
    assert r.support_level == "supported"
    assert r.has_transition_metals is False
    assert r.supported_elements == [1] and r.provisional_elements == [] and r.unsupported_elements == []
    assert r.warnings == []
    assert repr(r) == "EhtResult(n_mo=2, gap={:.3f} eV, HOMO={:.3f} eV, LUMO={:.3f} eV)".format(
        r.gap, r.homo_energy, r.lumo_energy
    )


@pytest.mark.parametrize("name", ["methane", "water", "iron_carbonyl_fragment", "platinum_complex"])
def test_energies_match_reference(name):
    m = REFERENCE[name]
    r = tessanor.eht_calculate(m["elements"], flat(m["positions"]))
    assert r.energies == pytest.approx(m["energies"], abs=1e-9)
    assert r.n_electrons == m["n_electrons"]


# RDKit's extended-Hückel code at RDKit ETKDG + MMFF geometries
# (scripts/reference/eht_rdkit_reference.py): exact Slater overlaps where we use their
# three-Gaussian fits, the same Hoffmann parameters and K = 1.75.
RDKIT = json.loads((DATA / "eht_rdkit_reference.json").read_text())


@pytest.mark.parametrize("m", RDKIT["main"], ids=lambda m: m["name"])
def test_frontier_orbitals_match_rdkit(m):
    # The fits overlap their Slater orbitals by 0.9998 or better; that leaves
    # overlaps off by a few 1e-3 and the frontier levels off by about 0.1 eV.
    r = tessanor.eht_calculate(m["elements"], m["coords"])
    assert r.n_electrons == m["n_electrons"]
    assert r.homo_energy == pytest.approx(m["homo_ev"], abs=0.15)
    assert r.gap == pytest.approx(m["lumo_ev"] - m["homo_ev"], abs=0.25)


@pytest.mark.parametrize("m", RDKIT["main"] + RDKIT["sigma_star"], ids=lambda m: m["name"])
def test_frontier_orbitals_match_rdkit_overlaps_with_the_plain_constant(m):
    # RDKit weights K by the difference of the two diagonal energies; with the
    # plain constant on its own Slater overlaps only the fit separates us, also
    # for the C-F, C-Cl and C-Br sigma* levels the weighting lifts by up to 1.5 eV.
    r = tessanor.eht_calculate(m["elements"], m["coords"])
    assert r.homo_energy == pytest.approx(m["plain_homo_ev"], abs=0.1)
    assert r.gap == pytest.approx(m["plain_lumo_ev"] - m["plain_homo_ev"], abs=0.2)


def test_methane_frontier_indices():
    r = tessanor.eht_calculate((6, 1, 1, 1, 1), tuple(METHANE))
    assert (len(r.energies), r.n_electrons, r.homo_index, r.lumo_index) == (8, 8, 3, 4)
    assert r.energies == sorted(r.energies)


# Radicals whose singly occupied orbital is fixed by symmetry: the carbon 2pz
# of planar CH3 overlaps none of the in-plane functions, and a lone hydrogen
# has its 1s only, so each keeps its parameter's energy (C 2p −11.4 eV,
# H 1s −13.6 eV). The HOMO is that orbital, ⌈n/2⌉ − 1, the LUMO the next one.
CH3_PLANAR = [0.0, 0.0, 0.0, 1.08, 0.0, 0.0, -0.54, 0.54 * math.sqrt(3), 0.0, -0.54, -0.54 * math.sqrt(3), 0.0]


@pytest.mark.parametrize("elements, coords, n_electrons, homo, lumo, somo_energy", [
    ([6, 1, 1, 1], CH3_PLANAR, 7, 3, 4, -11.4),
    ([1], [0.0, 0.0, 0.0], 1, 0, 0, -13.6),
], ids=["methyl", "hydrogen_atom"])
def test_radical_homo_is_the_singly_occupied_orbital(elements, coords, n_electrons, homo, lumo, somo_energy):
    r = tessanor.eht_calculate(elements, coords)
    assert (r.n_electrons, r.homo_index, r.lumo_index) == (n_electrons, homo, lumo)
    assert r.homo_energy == pytest.approx(somo_energy, abs=1e-9)
    assert (r.homo_energy, r.lumo_energy) == (r.energies[homo], r.energies[lumo])
    assert r.gap == r.lumo_energy - r.homo_energy
    # The consumers of EHT's frontier report the same orbitals.
    q = tessanor.beta.eht_randnla(elements, coords)
    assert (q.homo_index, q.homo_energy, q.lumo_energy) == (homo, r.homo_energy, r.lumo_energy)
    assert q.gap == pytest.approx(r.gap, abs=1e-12)
    m = tessanor.orbital_mesh(elements, coords)
    assert (m.homo_index, m.gap) == (homo, r.gap)


def test_transition_metal_result_carries_the_warning():
    m = REFERENCE["iron_carbonyl_fragment"]
    r = tessanor.eht_calculate(m["elements"], flat(m["positions"]))
    assert r.support_level == "experimental"
    assert r.has_transition_metals is True
    assert r.provisional_elements == [26]
    assert r.warnings == [TM_TEXT.format("[26]")]


def test_default_constant_is_bit_identical_and_custom_changes_gap():
    base = tessanor.eht_calculate([6, 1, 1, 1, 1], METHANE)
    for k in (1.75, 1.75 + 5e-11, 1.75 - 5e-11):
        same = tessanor.eht_calculate([6, 1, 1, 1, 1], METHANE, k=k)
        assert same.energies == base.energies
        assert same.gap == base.gap
    other = tessanor.eht_calculate([6, 1, 1, 1, 1], METHANE, 2.0)
    assert other.gap != base.gap


@pytest.mark.parametrize(
    "elements, coords, exc, message",
    [
        ([1, 1], [0.0] * 7, ValueError, "coords length must be 3 * len(elements)"),
        ([1], [0.0, 0.0], ValueError, "coords length must be 3 * len(elements)"),
        ([6, 54], [0, 0, 0, 2, 0, 0], RuntimeError, "No EHT parameters are available for elements [54]."),
        (
            [26, 54],
            [0, 0, 0, 2, 0, 0],
            RuntimeError,
            TM_TEXT.format("[26]") + " No EHT parameters are available for elements [54].",
        ),
        ([], [], RuntimeError, "No valence orbitals found for given elements"),
        ([1, 1], [0, 0, 0, 0, 0, math.nan], ValueError, "coords[5] is nan: every coordinate must be finite"),
    ],
)
def test_eht_calculate_errors(elements, coords, exc, message):
    with pytest.raises(exc) as info:
        tessanor.eht_calculate(elements, coords)
    assert str(info.value) == message


def test_argument_errors():
    with pytest.raises(TypeError, match=r"^eht_calculate\(\) missing 2 required positional arguments: 'elements' and 'coords'$"):
        tessanor.eht_calculate()
    with pytest.raises(TypeError, match=r"^eht_support\(\) takes 1 positional arguments but 2 were given$"):
        tessanor.eht_support([1], [2])
    with pytest.raises(TypeError, match="^argument 'elements': Can't extract `str` to `Vec`$"):
        tessanor.eht_calculate("CC", [])
    with pytest.raises(OverflowError, match="^out of range integral type conversion attempted$"):
        tessanor.eht_calculate([300], [0, 0, 0])
    with pytest.raises(TypeError, match="^argument 'elements': 'int' object cannot be converted to 'Sequence'$"):
        tessanor.eht_calculate(6, [0, 0, 0])
    with pytest.raises(TypeError, match="^argument 'k': "):
        tessanor.eht_calculate([1], [0, 0, 0], None)


def test_signatures_and_class_behaviour():
    assert tessanor.eht_calculate.__text_signature__ == "(elements, coords, k=1.75, charge=0)"
    assert tessanor.eht_support.__text_signature__ == "(elements)"
    assert tessanor.eht_orbital_mesh.__text_signature__ == "(elements, coords, mo_index, spacing=0.2, isovalue=0.02)"
    names = tessanor.__all__
    order = ["eht_calculate", "eht_support", "eht_orbital_mesh", "EhtResultPy", "EhtSupportPy"]
    assert [names.index(n) for n in order] == sorted(names.index(n) for n in order)
    r = tessanor.eht_calculate([1], [0, 0, 0])
    cls = type(r)
    assert cls is tessanor.EhtResultPy and cls.__module__ == "builtins" and cls.__doc__ is None
    with pytest.raises(TypeError, match="^No constructor defined for EhtResultPy$"):
        cls()
    with pytest.raises(AttributeError):
        r.gap = 1.0
    first = r.energies
    first.append(0.0)
    assert r.energies == [-13.6]
    assert repr(tessanor.eht_support([])).startswith("<builtins.EhtSupportPy object at ")


def test_rotation_leaves_d_block_energies_unchanged():
    m = REFERENCE["iron_carbonyl_fragment"]
    c, s = math.cos(0.7), math.sin(0.7)
    turned = [(c * x - s * y + 0.3, s * x + c * y - 1.1, z + 0.4) for x, y, z in m["positions"]]
    turned = [(x, c * y - s * z, s * y + c * z) for x, y, z in turned]
    a = tessanor.eht_calculate(m["elements"], flat(m["positions"]))
    b = tessanor.eht_calculate(m["elements"], flat(turned))
    assert b.energies == pytest.approx(a.energies, abs=1e-9)


# ------------------------------------------------------------------ mesh


def check_mesh(mesh, coords, spacing=0.2):
    t = mesh["num_triangles"]
    assert t > 0
    assert len(mesh["vertices"]) == len(mesh["normals"]) == 9 * t
    assert mesh["indices"] == list(range(3 * t))
    for i in range(0, len(mesh["normals"]), 3):
        assert math.hypot(*mesh["normals"][i : i + 3]) == pytest.approx(1.0, abs=1e-6)
    for axis in range(3):
        values = coords[axis::3]
        lo, hi = min(values) - 3.0, max(values) + 3.0 + spacing  # the last plane may pass the padding
        assert all(lo - 1e-5 <= v <= hi + 1e-5 for v in mesh["vertices"][axis::3])


def test_orbital_mesh_of_water_homo():
    r = tessanor.eht_calculate([8, 1, 1], WATER)
    mesh = tessanor.eht_orbital_mesh([8, 1, 1], WATER, r.homo_index)
    assert list(mesh) == ["vertices", "normals", "indices", "num_triangles", "isovalue"]
    assert mesh["isovalue"] == 0.019999999552965164
    check_mesh(mesh, WATER)
    negative = tessanor.eht_orbital_mesh([8, 1, 1], WATER, r.homo_index, spacing=0.3, isovalue=-0.05)
    assert negative["isovalue"] == pytest.approx(-0.05, abs=1e-8)
    check_mesh(negative, WATER, 0.3)


def test_orbital_mesh_empty_when_level_is_out_of_reach():
    mesh = tessanor.eht_orbital_mesh([1, 1], H2, 0, spacing=0.5, isovalue=100.0)
    assert mesh["num_triangles"] == 0
    assert mesh["vertices"] == mesh["normals"] == mesh["indices"] == []


@pytest.mark.parametrize(
    "kwargs, exc, prefix",
    [
        ({"mo_index": 2}, ValueError, "mo_index 2 is out of range for 2 molecular orbitals"),
        ({"mo_index": 0, "spacing": 0.0}, ValueError, "spacing must be positive and finite"),
        ({"mo_index": 0, "spacing": -0.2}, ValueError, "spacing must be positive and finite"),
        ({"mo_index": 0, "spacing": math.nan}, ValueError, "spacing must be positive and finite"),
        ({"mo_index": 0, "spacing": math.inf}, ValueError, "spacing must be positive and finite"),
        ({"mo_index": 0, "spacing": 1e-4}, ValueError, "orbital grid of "),
    ],
)
def test_orbital_mesh_refuses_bad_requests(kwargs, exc, prefix):
    with pytest.raises(exc) as info:
        tessanor.eht_orbital_mesh([1, 1], H2, **kwargs)
    assert str(info.value).startswith(prefix)


def test_orbital_mesh_input_errors():
    with pytest.raises(ValueError, match=r"^coords length must be 3 \* len\(elements\)$"):
        tessanor.eht_orbital_mesh([1, 1], H2[:5], 0)
    with pytest.raises(ValueError, match=r"^coords\[4\] is inf: every coordinate must be finite$"):
        tessanor.eht_orbital_mesh([1, 1], [0, 0, 0, 0, math.inf, 0], 0)
    with pytest.raises(RuntimeError, match=r"^No EHT parameters are available for elements \[2\]\.$"):
        tessanor.eht_orbital_mesh([2], [0, 0, 0], 0)
    with pytest.raises(OverflowError):
        tessanor.eht_orbital_mesh([1], [0, 0, 0], -1)
