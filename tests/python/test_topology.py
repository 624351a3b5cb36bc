import math

import pytest

import tessanor

T = 1 / math.sqrt(3)
OCTAHEDRON = [(1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1)]
TETRAHEDRON = [(T, T, T), (T, -T, -T), (-T, T, -T), (-T, -T, T)]
NO_METAL = "No transition-metal centers detected for topology analysis."


def rotate(v, a, b, c):
    x, y, z = v
    x, y = math.cos(a) * x - math.sin(a) * y, math.sin(a) * x + math.cos(a) * y
    x, z = math.cos(b) * x + math.sin(b) * z, -math.sin(b) * x + math.cos(b) * z
    y, z = math.cos(c) * y - math.sin(c) * z, math.sin(c) * y + math.cos(c) * z
    return (x, y, z)


def complex_of(metal, directions, ligand=6, bond=2.0):
    elements = [metal] + [ligand] * len(directions)
    coords = [0.0, 0.0, 0.0]
    for d in directions:
        coords += [bond * d[0], bond * d[1], bond * d[2]]
    return elements, coords


@pytest.mark.parametrize(
    "directions, geometry",
    [
        (OCTAHEDRON, "Octahedral"),
        ([rotate(d, math.pi / 4, 0, 0) for d in OCTAHEDRON], "Octahedral"),
        ([rotate(d, 0.3, 1.1, -2.0) for d in OCTAHEDRON], "Octahedral"),
        (TETRAHEDRON, "Tetrahedral"),
        ([rotate(d, 0.7, -0.4, 2.5) for d in TETRAHEDRON], "Tetrahedral"),
        ([(1, 0, 0), (0, 1, 0), (-1, 0, 0), (0, -1, 0)], "SquarePlanar"),
        ([(1, 0, 0), (-1, 0, 0)], "Linear"),
    ],
)
def test_ideal_shapes_score_one_in_any_orientation(directions, geometry):
    elements, coords = complex_of(26, directions)
    result = tessanor.topology_analysis(elements, coords)
    assert result.warnings == []
    (centre,) = result.metal_centers
    assert centre.atom_index == 0
    assert centre.element == 26
    assert centre.ligand_indices == list(range(1, len(directions) + 1))
    assert centre.coordination_number == len(directions)
    assert centre.geometry == geometry
    assert centre.geometry_score == pytest.approx(1.0, abs=1e-9)


@pytest.mark.parametrize("distance, ligands", [(2.74, [1]), (2.75, [])])
def test_iron_carbon_cutoff(distance, ligands):
    result = tessanor.topology_analysis([26, 6], [0, 0, 0, distance, 0, 0])
    assert result.metal_centers[0].ligand_indices == ligands


@pytest.mark.parametrize("element, is_centre", [(57, False), (71, False), (72, True), (80, True), (21, True)])
def test_which_elements_are_centres(element, is_centre):
    result = tessanor.topology_analysis([element], [0.0, 0.0, 0.0])
    assert len(result.metal_centers) == int(is_centre)
    if is_centre:
        centre = result.metal_centers[0]
        assert (centre.coordination_number, centre.geometry, centre.geometry_score) == (0, "Unknown", 0.0)
    else:
        assert result.warnings == [NO_METAL]


@pytest.mark.parametrize("elements, coords", [([6, 1, 8], []), ([], []), ([6, 8], [0.0] * 6)])
def test_organic_input_warns_without_needing_positions(elements, coords):
    result = tessanor.topology_analysis(elements, coords)
    assert result.metal_centers == []
    assert result.warnings == [NO_METAL]


def test_hydrogen_is_never_a_ligand():
    result = tessanor.topology_analysis([26, 1, 6], [0, 0, 0, 1.5, 0, 0, -2, 0, 0])
    assert result.metal_centers[0].ligand_indices == [2]


def test_missing_positions_with_a_metal_raise():
    with pytest.raises(RuntimeError, match="3.*0"):
        tessanor.topology_analysis([26, 6, 6], [])


@pytest.mark.parametrize("elements, n_coords", [
    ([26, 6, 6], 6),    # one atom short
    ([26, 6, 6], 12),   # one atom over
    ([26, 6, 6], 7),    # a partial triple
    ([6, 8], 2),        # wrong even without a metal
])
def test_coordinates_must_place_every_atom(elements, n_coords):
    with pytest.raises(ValueError) as e:
        tessanor.topology_analysis(elements, [0.0] * n_coords)
    assert str(e.value) == f"coords length {n_coords} != 3 * elements {len(elements)}"


def test_argument_conversion():
    with pytest.raises(TypeError, match="coords"):
        tessanor.topology_analysis([26], "0 0 0")
    with pytest.raises(TypeError):
        tessanor.topology_analysis([26])
    assert tessanor.topology_analysis.__text_signature__ == "(elements, coords)"


def test_result_classes():
    result = tessanor.topology_analysis(*complex_of(26, OCTAHEDRON))
    assert type(result).__name__ == "TopologyAnalysisResultPy"
    assert type(result.metal_centers[0]).__name__ == "MetalCoordinationCenterPy"
    assert tessanor.TopologyAnalysisResultPy is type(result)
    with pytest.raises(AttributeError):
        result.warnings = []
