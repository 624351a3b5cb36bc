"""Experimental matrix methods: SDR embedding, PSD operations, KPM, randomized
Nyström EHT and constant-potential charges.

References (tests/data/beta_matrix_reference.json, scripts/reference/beta_matrix_reference.py):
RDKit geometries, PySCF overlaps for the KPM series and the exact EHT Mulliken
charges, numpy.linalg.solve for the constant-potential charges.
"""
import json
import math
import pathlib

import numpy as np
import pytest

import tessanor
from tessanor import alpha, beta

REF = json.loads((pathlib.Path(__file__).resolve().parent.parent / "data/beta_matrix_reference.json").read_text())
SMALL = {m["name"]: m for m in REF["small"]}
DRUGS = REF["drugs"]
CHAINS = REF["chains"]


def distances(coords):
    n = len(coords) // 3
    out = []
    for i in range(n):
        for j in range(i + 1, n):
            d = math.dist(coords[3 * i:3 * i + 3], coords[3 * j:3 * j + 3])
            out.append((i, j, d))
    return out


def superposed_rmsd(a, b):
    """RMSD after optimal superposition, reflections allowed (distances fix a shape up to mirror image)."""
    p = np.array(a).reshape(-1, 3)
    q = np.array(b).reshape(-1, 3)
    p = p - p.mean(0)
    q = q - q.mean(0)
    u, _, vt = np.linalg.svd(p.T @ q)
    r = u @ vt  # orthogonal, determinant ±1
    return float(np.sqrt(((p @ r - q) ** 2).sum(1).mean()))


# ---------------------------------------------------------------- SDR

@pytest.mark.parametrize("mol", DRUGS, ids=[m["name"] for m in DRUGS])
def test_sdr_recovers_geometry_from_complete_distances(mol):
    r = alpha.sdr_embed_py(distances(mol["coords"]), len(mol["elements"]))
    assert r.num_atoms == len(mol["elements"])
    assert r.convergence.converged
    assert r.max_distance_error < 1e-6
    assert r.retries_avoided == 0
    assert superposed_rmsd(r.coords, mol["coords"]) < 1e-6


def test_sdr_small_cases():
    tri = [(0, 1, 1.0), (0, 2, 1.0), (1, 2, 1.0)]
    r = alpha.sdr_embed_py(tri, 3)
    assert r.max_distance_error < 1e-9
    # The third eigenvalue of a planar Gram matrix is zero up to round-off and
    # counts as zero: the triangle is exactly planar on every BLAS kernel.
    assert all(r.coords[3 * a + 2] == 0.0 for a in range(3))
    assert len(alpha.sdr_embed_py(tri, 5).coords) == 15

    line = alpha.sdr_embed_py([(0, 1, 1.0), (1, 2, 1.0), (0, 2, 2.0), (2, 3, 1.0), (1, 3, 2.0), (0, 3, 3.0)], 4)
    assert line.max_distance_error < 1e-9
    assert all(line.coords[3 * a + k] == 0.0 for a in range(4) for k in (1, 2))

    same = alpha.sdr_embed_py([(0, 1, 0.0)], 2)
    assert same.coords == [0.0] * 6 and same.max_distance_error == 0.0

    pair = alpha.sdr_embed_py([(0, 1, 1.5)], 2)
    assert pair.coords[2] == 0.0 and pair.coords[5] == 0.0
    assert abs(math.dist(pair.coords[:3], pair.coords[3:]) - 1.5) < 1e-9

    one = alpha.sdr_embed_py(tri, 3, max_iterations=1)
    assert one.convergence.iterations == 1 and one.max_distance_error < 1e-9
    assert one.convergence is not one.convergence


def test_sdr_empty_embedding():
    r = alpha.sdr_embed_py([], 0)
    c = r.convergence
    assert (r.coords, r.num_atoms, r.max_distance_error, r.retries_avoided) == ([], 0, 0.0, 0)
    assert (c.iterations, c.converged, c.final_residual, c.neg_eigenvalues_removed) == (0, False, 1.0, 0)


def test_sdr_refusals():
    # No iteration is no embedding, and a tolerance below zero or NaN is never met.
    with pytest.raises(ValueError, match=r"^max_iterations must be > 0, got 0$"):
        alpha.sdr_embed_py([(0, 1, 1.0)], 2, max_iterations=0)
    with pytest.raises(ValueError, match=r"^tolerance must be >= 0, got -1$"):
        alpha.sdr_embed_py([(0, 1, 1.0)], 2, tolerance=-1.0)
    with pytest.raises(ValueError, match=r"^tolerance must be finite, got nan$"):
        alpha.sdr_embed_py([(0, 1, 1.0)], 2, tolerance=math.nan)
    with pytest.raises(ValueError, match=r"^atom index 5 out of range for n_atoms 5$"):
        alpha.sdr_embed_py([(0, 1, 1.0), (0, 5, 1.0), (7, 0, 1.0)], 5)
    with pytest.raises(ValueError, match=r"^n_atoms must be <= 10000$"):
        alpha.sdr_embed_py([], 10001)
    with pytest.raises(TypeError):
        alpha.sdr_embed_py([[0, 1, 1.5]], 2)
    with pytest.raises(ValueError):
        alpha.sdr_embed_py([(0, 1)], 2)
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`"):
        alpha.sdr_embed_py("01", 2)


def test_sdr_non_finite_distance_propagates():
    r = alpha.sdr_embed_py([(0, 1, float("nan")), (0, 2, 1.0), (1, 2, 1.0)], 3, max_iterations=5)
    assert not r.convergence.converged
    assert all(math.isnan(v) for v in r.coords)
    assert r.max_distance_error == 0.0


# ---------------------------------------------------------------- PSD

@pytest.mark.parametrize("dim", [1, 2, 3, 5, 8, 13, 20])
def test_psd_projection_matches_numpy_lower_triangle(dim):
    rng = np.random.default_rng(dim)
    a = rng.normal(size=(dim, dim))
    w, v = np.linalg.eigh(a, UPLO="L")
    expected = (v * np.maximum(w, 0)) @ v.T
    got = np.array(beta.beta_psd_projection(a.flatten().tolist(), dim)).reshape(dim, dim)
    assert np.max(np.abs(got - expected)) < 1e-10
    b = rng.normal(size=(dim, dim))
    assert abs(beta.beta_psd_distance(a.flatten().tolist(), b.flatten().tolist(), dim) - np.linalg.norm(a - b)) < 1e-12


def test_psd_small_cases():
    assert np.allclose(beta.beta_psd_projection([1, 0, 0, -2], 2), [1, 0, 0, 0], atol=1e-14)
    assert np.allclose(beta.beta_psd_projection([0, 5, 0, 0], 2), [0, 0, 0, 0], atol=1e-14)
    assert np.allclose(beta.beta_psd_projection([1, 5, 0, 1], 2), [1, 0, 0, 1], atol=1e-14)
    assert np.allclose(beta.beta_psd_projection([2, 1, 1, 2], 2), [2, 1, 1, 2], atol=1e-14)
    assert beta.beta_psd_projection([], 0) == []
    assert beta.beta_psd_distance([1, 0, 0, 1], [0, 0, 0, 0], 2) == math.sqrt(2)
    assert beta.beta_psd_distance([1, 2, 3, 4], [1, 2, 3, 4], 2) == 0.0
    assert beta.beta_psd_distance([], [], 0) == 0.0


def test_psd_projection_refuses_non_finite_values():
    with pytest.raises(ValueError, match=r"^matrix values must be finite numbers$"):
        beta.beta_psd_projection([1.0, 0.0, float("nan"), 1.0], 2)
    # The upper triangle is never read.
    assert np.allclose(beta.beta_psd_projection([1.0, float("nan"), 0.0, 1.0], 2), [1, 0, 0, 1])


@pytest.mark.parametrize("call", [
    lambda: beta.beta_psd_projection([1.0] * 5, 2),
    lambda: beta.beta_psd_projection([], 2 ** 32),
    lambda: beta.beta_psd_distance([1.0] * 4, [1.0] * 5, 2),
    lambda: beta.beta_psd_distance([1.0] * 5, [1.0] * 5, 2),
    lambda: beta.beta_psd_distance([], [], 2 ** 32),
])
def test_psd_length_refusals(call):
    with pytest.raises(ValueError, match=r"^matrix flat length must equal dim\*dim$"):
        call()


# ---------------------------------------------------------------- KPM

KPM_DOS = [(m, i) for m in REF["small"] for i in range(2)]


@pytest.mark.parametrize("mol,case", KPM_DOS, ids=[f"{m['name']}-{m['kpm_dos'][i]['order']}" for m, i in KPM_DOS])
def test_kpm_dos_matches_dense_eigenvalue_moments(mol, case):
    ref = mol["kpm_dos"][case]
    r = beta.kpm_dos(mol["elements"], mol["coords"], order=ref["order"])
    assert r.order == ref["order"]
    assert len(r.energies) == 500 and r.energies[0] == -30.0 and r.energies[-1] == 5.0
    assert r.e_min == pytest.approx(ref["e_min"], abs=1e-9)
    assert r.e_max == pytest.approx(ref["e_max"], abs=1e-9)
    assert max(abs(a - b) for a, b in zip(r.total_dos, ref["total_dos"])) < 1e-9
    assert min(r.total_dos) >= 0.0
    assert all(d == 0.0 for e, d in zip(r.energies, r.total_dos) if not r.e_min < e < r.e_max)


def trapezoid(x, y):
    return sum((x[i + 1] - x[i]) * (y[i + 1] + y[i]) / 2 for i in range(len(x) - 1))


@pytest.mark.parametrize("elements,coords,states", [([1, 1], [0, 0, 0, 0, 0, 0.74], 2), ([1], [0, 0, 0], 1)])
def test_kpm_dos_integrates_to_state_count(elements, coords, states):
    r = beta.kpm_dos(elements, coords)
    assert trapezoid(r.energies, r.total_dos) == pytest.approx(states, rel=2e-3)
    assert r.e_max - r.e_min >= 10.0 - 1e-12


def test_kpm_dos_ignores_temperature_and_empty_basis():
    m = SMALL["water"]
    a = beta.kpm_dos(m["elements"], m["coords"])
    b = beta.kpm_dos(m["elements"], m["coords"], temperature=300.0)
    assert (a.total_dos, a.e_min, a.e_max) == (b.total_dos, b.e_min, b.e_max)
    empty = beta.kpm_dos([], [])
    assert len(empty.energies) == 500 and empty.total_dos == [0.0] * 500
    assert math.isnan(empty.e_min) and math.isnan(empty.e_max)
    with pytest.raises(TypeError):
        beta.kpm_dos([1], [0, 0, 0], temperature="warm")


@pytest.mark.parametrize("func,args,exc,text", [
    ("kpm_dos", ([1, 1], [0, 0, 0, 0, 0]), ValueError, "coords length must be 3 * len(elements)"),
    ("kpm_dos", ([1], [0, 0, 0, 0, 0, 1]), ValueError, "coords length must be 3 * len(elements)"),
    ("kpm_dos", ([1], [0, 0, float("inf")]), ValueError, "coords[2] is inf: every coordinate must be finite"),
    ("kpm_dos", ([1], [0, 0, 0], 0), ValueError, "order must be > 0"),
    ("kpm_dos", ([1], [0, 0, 0], 100001), ValueError, "order must be <= 100000"),
    ("kpm_mulliken", ([1, 1], [0, 0, 0]), ValueError, "coords length must be 3 * len(elements)"),
    ("kpm_mulliken", ([], []), RuntimeError, "No valence orbitals found for given elements"),
    ("kpm_mulliken", ([54], [0, 0, 0]), RuntimeError, "No EHT parameters are available for elements [54]."),
])
def test_kpm_refusals(func, args, exc, text):
    with pytest.raises(exc) as e:
        getattr(beta, func)(*args)
    assert str(e.value) == text


# An order-100 Chebyshev series of the occupation step cannot resolve a few-eV
# gap inside a window tens of eV wide (formaldehyde, 4.1 eV: charges off by
# 0.2 e). The saturated molecules of this set, with gaps above 10 eV, are
# resolved to 0.01 e; a gap alone does not sort every case (tetrahydrofuran,
# 12.5 eV, is 0.03 e off), its share of the orbital spectrum does better
# (docs/accuracy.md, scripts/measure/kpm_mulliken_measure.py).
KPM_CHARGES = [m for m in REF["small"] if m["mulliken"]["gap"] > 10.0 and m["name"] != "hydrogen"]


@pytest.mark.parametrize("mol", KPM_CHARGES, ids=[m["name"] for m in KPM_CHARGES])
def test_kpm_mulliken_matches_exact_eht_charges(mol):
    r = beta.kpm_mulliken(mol["elements"], mol["coords"])
    ref = mol["mulliken"]
    assert len(r.mulliken_charges) == len(mol["elements"])
    assert max(abs(a - b) for a, b in zip(r.mulliken_charges, ref["charges"])) < 0.01
    assert sum(r.orbital_populations) == pytest.approx(ref["n_electrons"], abs=0.01)


def test_kpm_mulliken_methane_has_eight_functions():
    m = SMALL["methane"]
    assert len(beta.kpm_mulliken(m["elements"], m["coords"]).orbital_populations) == 8


# ---------------------------------------------------------------- Nyström EHT

NYSTROM = DRUGS[:4] + CHAINS


@pytest.mark.parametrize("mol", NYSTROM, ids=[m["name"] for m in NYSTROM])
def test_eht_randnla_default_matches_eht_calculate(mol):
    r = beta.eht_randnla(mol["elements"], mol["coords"])
    ref = tessanor.eht_calculate(mol["elements"], mol["coords"])
    assert len(r.orbital_energies) == len(ref.energies)
    assert max(abs(a - b) for a, b in zip(r.orbital_energies, ref.energies)) < 1e-9
    n = len(ref.energies)
    if n >= 57:
        assert r.used_fallback and r.residual_error > 0.001
        assert r.k == min(math.ceil(math.log2(n)) + 50, n)
    else:
        assert not r.used_fallback and r.k == n
    assert (r.homo_index, r.homo_energy, r.lumo_energy) == (ref.homo_index, ref.homo_energy, ref.lumo_energy)
    assert r.gap == pytest.approx(ref.gap, abs=1e-12)


def test_eht_randnla_small_and_full_sketch():
    m = SMALL["water"]
    r = beta.eht_randnla(m["elements"], m["coords"])
    assert (r.k, r.used_fallback) == (6, False) and r.residual_error < 1e-12
    d = DRUGS[0]
    n = len(tessanor.eht_calculate(d["elements"], d["coords"]).energies)
    full = beta.eht_randnla(d["elements"], d["coords"], sketch_size=n)
    assert (full.k, full.used_fallback) == (n, False) and full.residual_error < 1e-12
    assert beta.eht_randnla(d["elements"], d["coords"], sketch_size=None).k == beta.eht_randnla(
        d["elements"], d["coords"]).k


def test_eht_randnla_accepts_sketch_with_loose_limit_and_repeats_bits():
    d = DRUGS[1]
    a = beta.eht_randnla(d["elements"], d["coords"], max_error=1.0)
    b = beta.eht_randnla(d["elements"], d["coords"], max_error=1.0)
    assert not a.used_fallback and 0.0 < a.residual_error <= 1.0
    assert (a.orbital_energies, a.residual_error, a.k) == (b.orbital_energies, b.residual_error, b.k)
    rejected = beta.eht_randnla(d["elements"], d["coords"], max_error=0.0)
    assert rejected.used_fallback and rejected.residual_error == a.residual_error


def test_eht_randnla_odd_electron_count():
    # CH3 radical: 7 electrons, three doubly occupied orbitals, the singly occupied one is the HOMO.
    el = [6, 1, 1, 1]
    xyz = [0, 0, 0, 1.08, 0, 0, -0.54, 0.935, 0, -0.54, -0.935, 0]
    r = beta.eht_randnla(el, xyz)
    assert r.homo_index == 3
    assert r.homo_energy == r.orbital_energies[3] and r.lumo_energy == r.orbital_energies[4]


@pytest.mark.parametrize("args,kwargs,exc,text", [
    (([1, 1], [0, 0, 0, 0]), {}, ValueError, "coords length must be 3 * len(elements)"),
    (([1], [0, 0, 0, 1, 1, 1]), {}, ValueError, "coords length must be 3 * len(elements)"),
    (([1], [0, 0, 0]), {"sketch_size": 0}, ValueError, "sketch_size must be > 0"),
    (([54, 1], [0, 0, 0, 1, 0, 0]), {}, RuntimeError, "No EHT parameters are available for elements [54]."),
    (([], []), {}, RuntimeError, "No valence orbitals found for given elements"),
])
def test_eht_randnla_refusals(args, kwargs, exc, text):
    with pytest.raises(exc) as e:
        beta.eht_randnla(*args, **kwargs)
    assert str(e.value) == text


# ---------------------------------------------------------------- CPM

CPM_CASES = [(m, i) for m in DRUGS for i in range(2)]


@pytest.mark.parametrize("mol,case", CPM_CASES, ids=[f"{m['name']}-{m['cpm'][i]['potential']}" for m, i in CPM_CASES])
def test_cpm_matches_linear_solve(mol, case):
    ref = mol["cpm"][case]
    r = beta.cpm_charges(mol["elements"], mol["coords"], potential=ref["potential"])
    assert max(abs(a - b) for a, b in zip(r.charges, ref["charges"])) < 1e-5
    assert r.energy == pytest.approx(ref["energy"], abs=1e-6)
    assert r.total_charge == pytest.approx(sum(r.charges), abs=1e-12)


def test_cpm_single_atoms():
    r = beta.cpm_charges([6], [0, 0, 0])
    q = -1.254 * (1 - 2.0 ** -22)
    assert r.charges[0] == pytest.approx(q, abs=1e-12)
    assert r.total_charge == r.charges[0]
    assert r.energy == pytest.approx(6.27 * q + 2.5 * q * q, abs=1e-12)
    assert beta.cpm_charges([14], [0, 0, 0]).charges == r.charges
    shifted = beta.cpm_charges([8], [0, 0, 0], potential=1.5).charges[0]
    assert shifted - beta.cpm_charges([8], [0, 0, 0]).charges[0] == pytest.approx(1.5 / 6.08, abs=1e-5)
    together = beta.cpm_charges([6, 8], [1, 2, 3, 1, 2, 3]).charges
    assert together == [r.charges[0], beta.cpm_charges([8], [0, 0, 0]).charges[0]]
    assert beta.cpm_charges([6], [0, 0, 0, 5, 5, 5]).charges == r.charges
    empty = beta.cpm_charges([], [])
    assert (empty.charges, empty.total_charge, empty.energy) == ([], 0.0, 0.0)


@pytest.mark.parametrize("elements,coords,text", [
    ([6, 6], [0, 0, 0, 1, 1], "coords length 5 != elements.len() * 3 = 6"),
    ([6, 6], [0, 0, 0], "coords length 3 != elements.len() * 3 = 6"),
    ([6], [0, 0, 0, 1], "coords length 4 != elements.len() * 3 = 3"),
])
def test_cpm_refusals(elements, coords, text):
    with pytest.raises(ValueError) as e:
        beta.cpm_charges(elements, coords)
    assert str(e.value) == text


def test_kpm_dos_skips_elements_without_parameters():
    only_xe = beta.kpm_dos([54], [0, 0, 0])
    assert only_xe.total_dos == [0.0] * 500 and math.isnan(only_xe.e_min)
    mixed = beta.kpm_dos([54, 1], [5, 0, 0, 0, 0, 0])
    alone = beta.kpm_dos([1], [0, 0, 0])
    assert (mixed.total_dos, mixed.e_min, mixed.e_max) == (alone.total_dos, alone.e_min, alone.e_max)


DOCSTRINGS = [
    (alpha.sdr_embed_py,
     "Embed a molecule from pairwise distances using Semidefinite Relaxation.\n\nArgs:\n    distance_pairs "
     "(list[tuple[int, int, float]]): (i, j, d_ij) triples.\n    n_atoms (int): Total number of atoms.\n    "
     "max_iterations (int, default 500)\n    tolerance (float, default 1e-6)\n\nReturns:\n    SdrResultPy"),
    (beta.kpm_dos,
     "Compute EHT KPM Density of States (O(N) scaling).\n\nArgs:\n    elements (list[int]): Atomic numbers.\n    "
     "coords (list[float]): Flat coordinates in Å.\n    order (int, default 100): Chebyshev expansion order.\n    "
     "temperature (float, default 0): Electronic temperature in K.\n\nReturns:\n    KpmDosResultPy"),
    (beta.kpm_mulliken,
     "Compute EHT Mulliken populations using KPM stochastic trace.\n\nReturns:\n    KpmMullikenResultPy"),
    (beta.eht_randnla,
     "Solve EHT eigenvalue problem using randomized Nyström approximation.\n\nScales as O(N k²) instead of O(N³), "
     "where k ≈ √N.\n\nArgs:\n    elements (list[int]): Atomic numbers.\n    coords (list[float]): Flat coordinates "
     "in Å.\n    sketch_size (int, optional): Nyström rank k. Default: √N.\n    max_error (float, default 0.001): "
     "Max relative residual.\n\nReturns:\n    RandNlaResultPy"),
    (beta.beta_psd_distance,
     "Compute Riemannian distance between two PSD matrices.\n\nArgs:\n    matrix_a (list[float]): Row-major flat "
     "matrix.\n    matrix_b (list[float]): Row-major flat matrix.\n    dim (int): Dimension of both matrices.\n\n"
     "Returns:\n    float"),
    (beta.beta_psd_projection,
     "Project a symmetric matrix onto the PSD cone.\n\nArgs:\n    matrix (list[float]): Row-major flat matrix.\n    "
     "dim (int): Dimension.\n\nReturns:\n    list[float] — projected flat matrix"),
    (beta.cpm_charges,
     "Compute constant-potential CPM charges.\n\nArgs:\n    elements (list[int]): Atomic numbers.\n    coords "
     "(list[float]): Flat coordinates in Å.\n    potential (float): Electrode potential in eV.\n\nReturns:\n    "
     "CpmResultPy"),
]


@pytest.mark.parametrize("func,doc", DOCSTRINGS, ids=[f.__name__ for f, _ in DOCSTRINGS])
def test_docstrings(func, doc):
    # The summary stays; the sections below it grew into the API reference
    # (tests/python/test_api_reference.py).
    assert func.__doc__.split("\n\n")[0] == doc.split("\n\n")[0]


@pytest.mark.parametrize("coords,potential,text", [
    ([0, 0, 0, float("nan"), 0, 0], 0.0, "coords[3] is nan: every coordinate must be finite"),
    ([0, 0, 0, 1.2, 0, 0], float("inf"), "potential must be finite, got inf"),
    ([0, 0, 0, 1.2, 0, 0], 1e300, "potential 1e+300 eV is too large: the charges or the energy overflow"),
])
def test_cpm_refuses_what_would_give_non_finite_charges(coords, potential, text):
    with pytest.raises(ValueError) as e:
        beta.cpm_charges([6, 8], coords, potential)
    assert str(e.value) == text
