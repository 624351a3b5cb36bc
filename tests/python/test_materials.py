import json
import math
import pathlib

import numpy as np
import pytest

import tessanor

DATA = pathlib.Path(__file__).resolve().parent.parent / "data"
ASE_CELLS = json.loads((DATA / "unit_cell_ase.json").read_text())["cases"]


def test_unit_cell_matches_ase_metric_and_volume():
    for case in ASE_CELLS:
        a, b, c, al, be, ga = case["params"]
        cell = tessanor.unit_cell(a, b, c, al, be, ga)
        lattice = np.array(cell.lattice)
        # ASE's cellpar_to_cell (scripts/reference/unit_cell_reference.py): a along x, b in the xy plane.
        assert np.abs(lattice - np.array(case["lattice"])).max() < 1e-9, case
        ca, cb, cg = np.cos(np.radians([al, be, ga]))
        metric = np.array(
            [[a * a, a * b * cg, a * c * cb], [a * b * cg, b * b, b * c * ca], [a * c * cb, b * c * ca, c * c]]
        )
        assert np.abs(lattice @ lattice.T - metric).max() <= 1e-9 * np.abs(metric).max(), case
        volume = a * b * c * math.sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg)
        assert cell.volume == pytest.approx(volume, rel=1e-9)
        for got, want in zip((cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma), (a, b, c, al, be, ga)):
            assert got == pytest.approx(want, rel=1e-9)
    assert len(ASE_CELLS) == 300


def test_unit_cell_cubic_defaults(capfd):
    cell = tessanor.unit_cell(10.0, 10.0, 10.0)
    assert cell.volume == pytest.approx(1000.0, rel=1e-12)
    assert (cell.alpha, cell.beta, cell.gamma) == pytest.approx((90.0, 90.0, 90.0), abs=1e-12)
    assert np.abs(np.array(cell.lattice) - 10.0 * np.eye(3)).max() < 1e-12
    assert capfd.readouterr().err == ""


@pytest.mark.parametrize(
    "args, warning, volume",
    [
        ((4.0, 5.0, 6.0, 90.0, 90.0, 0.0), False, 120.0),  # sin γ = 0: orthogonal axes
        ((4.0, 5.0, 6.0, 90.0, 90.0, 180.0), True, 120.0),
        ((-3.0, 4.0, 5.0), False, 60.0),  # a negative length is used as it comes
        ((5.0, 5.0, 5.0, 60.0, 60.0, 150.0), True, 0.0),
    ],
)
def test_unit_cell_degenerate_cells_warn_on_stderr_and_still_return(capfd, args, warning, volume):
    cell = tessanor.unit_cell(*args)
    assert cell.volume == pytest.approx(volume, abs=1e-9)
    err = capfd.readouterr().err
    if warning:
        al, be, ga = (list(args[3:]) + [90.0, 90.0, 90.0])[:3]
        assert err == f"Warning: cell angles α={al:.1f}° β={be:.1f}° γ={ga:.1f}° produce non-positive volume\n"
    else:
        assert err == ""


def test_unit_cell_exact_warning_text(capfd):
    tessanor.unit_cell(5.0, 5.0, 5.0, 60.0, 60.0, 150.0)
    assert capfd.readouterr().err == "Warning: cell angles α=60.0° β=60.0° γ=150.0° produce non-positive volume\n"


# Independent construction of the frameworks: a metal on every node, a C2
# linker of 1.4 Å centred on every edge and aligned with it, images (i, j, k)
# with k fastest, no wrapping.
NETS = {
    "pcu": ([(0, 0, 0)], [(0, 0, (1, 0, 0)), (0, 0, (0, 1, 0)), (0, 0, (0, 0, 1))]),
    "dia": (
        [(0, 0, 0), (0.25, 0.25, 0.25)],
        [(0, 1, (0, 0, 0)), (0, 1, (-1, 0, 0)), (0, 1, (0, -1, 0)), (0, 1, (0, 0, -1))],
    ),
    "sql": ([(0, 0, 0)], [(0, 0, (1, 0, 0)), (0, 0, (0, 1, 0))]),
}


def expected_framework(net, metal, a, supercell):
    nodes, edges = NETS[net]
    elements, frac, labels = [], [], []
    for t, node in enumerate(nodes):
        elements.append(metal)
        frac.append(np.array(node, float))
        labels.append(f"node_{t}")
    for e, (i, j, offset) in enumerate(edges):
        ca, cb = a * np.array(nodes[i], float), a * (np.array(nodes[j], float) + np.array(offset, float))
        u = (cb - ca) / np.linalg.norm(cb - ca)
        mid = (ca + cb) / 2
        for sign in (-1, 1):
            elements.append(6)
            frac.append((mid + sign * 0.7 * u) / a)
            labels.append(f"linker_{e}")
    s = max(supercell, 1)
    out_el, out_frac, out_labels = [], [], []
    for i in range(s):
        for j in range(s):
            for k in range(s):
                for el, f, lab in zip(elements, frac, labels):
                    out_el.append(el)
                    out_frac.append((f + np.array([i, j, k], float)) / s)
                    out_labels.append(lab)
    return out_el, np.array(out_frac), out_labels, a * s


@pytest.mark.parametrize("net, per_cell", [("pcu", 7), ("dia", 10), ("sql", 5)])
@pytest.mark.parametrize("geometry", ["linear", "tetrahedral", "octahedral"])
@pytest.mark.parametrize("metal", [30, 118])
@pytest.mark.parametrize("lattice_a", [10.0, 7.5])
@pytest.mark.parametrize("supercell", [0, 1, 2, 3])
def test_assemble_framework_matches_independent_construction(net, per_cell, geometry, metal, lattice_a, supercell):
    s = tessanor.assemble_framework(net, metal, geometry, lattice_a, supercell)
    elements, frac, labels, edge = expected_framework(net, metal, lattice_a, supercell)
    assert s.num_atoms == len(elements) == per_cell * max(supercell, 1) ** 3
    assert s.elements == elements
    assert s.labels == labels
    assert np.abs(np.array(s.frac_coords) - frac).max() < 1e-12
    assert np.abs(np.array(s.cart_coords) - frac * edge).max() < 1e-9
    assert np.array(s.lattice).tolist() == (edge * np.eye(3)).tolist()


def test_assemble_framework_defaults_and_named_cases():
    s = tessanor.assemble_framework()
    assert s.num_atoms == 7 and s.elements == [30] + [6] * 6
    assert s.labels == ["node_0", "linker_0", "linker_0", "linker_1", "linker_1", "linker_2", "linker_2"]
    want = [(0, 0, 0), (0.43, 0, 0), (0.57, 0, 0), (0, 0.43, 0), (0, 0.57, 0), (0, 0, 0.43), (0, 0, 0.57)]
    assert np.abs(np.array(s.frac_coords) - np.array(want)).max() < 1e-12
    big = tessanor.assemble_framework(supercell=2)
    assert big.num_atoms == 56 and big.lattice == [[20.0, 0, 0], [0, 20.0, 0], [0, 0, 20.0]]
    assert np.abs(np.array(big.frac_coords[:7]) - np.array(want) / 2).max() < 1e-12
    assert np.abs(np.array(big.frac_coords[7:14]) - (np.array(want) + [0, 0, 1]) / 2).max() < 1e-12
    dia = tessanor.assemble_framework("dia", lattice_a=8.0)
    centre = (np.array(dia.cart_coords[2]) + np.array(dia.cart_coords[3])) / 2
    assert np.abs(centre - 1.0).max() < 1e-12  # (a/8, a/8, a/8)
    assert tessanor.assemble_framework(supercell=0).frac_coords == s.frac_coords


@pytest.mark.parametrize(
    "kwargs, message",
    [
        ({"geometry": "hexagonal"}, "Unknown geometry: hexagonal"),
        ({"geometry": "hexagonal", "topology": "xyz"}, "Unknown geometry: hexagonal"),
        ({"geometry": "Octahedral"}, "Unknown geometry: Octahedral"),
        ({"topology": "PCU"}, "Unknown topology: PCU"),
        ({"supercell": 33}, "supercell must be <= 32"),
        ({"topology": "PCU", "supercell": 33}, "Unknown topology: PCU"),
        ({"lattice_a": 0.0}, "lattice_a must be finite and non-zero"),
        ({"lattice_a": float("inf")}, "lattice_a must be finite and non-zero"),
        ({"lattice_a": float("nan")}, "lattice_a must be finite and non-zero"),
    ],
)
def test_assemble_framework_refusals(kwargs, message):
    with pytest.raises(ValueError) as e:
        tessanor.assemble_framework(**kwargs)
    assert str(e.value) == message


def test_assemble_framework_negative_lattice_and_metal_range():
    s = tessanor.assemble_framework(lattice_a=-10.0, metal=1)
    assert s.elements[0] == 1
    assert s.lattice == [[-10.0, 0, 0], [0, -10.0, 0], [0, 0, -10.0]]
    # A node atom that is no element would reach every later calculation.
    for metal in (0, 119, 255):
        with pytest.raises(ValueError, match=f"^metal is {metal}: atomic numbers run from 1 to 118$"):
            tessanor.assemble_framework(metal=metal)
    with pytest.raises(OverflowError):
        tessanor.assemble_framework(metal=256)
