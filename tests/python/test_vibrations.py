"""Vibrational analysis, IR spectra and the mobile-block Hessian.

Frequencies are checked against an independent NumPy analysis (central-
difference Hessian of the module's own single points, mass weighting,
rigid-body projection); UFF geometries and a PySCF reference come from
scripts/reference/vibrations_reference.py.
"""
import json
import math
import os

import numpy as np
import pytest

import tessanor

DATA = os.path.join(os.path.dirname(__file__), "..", "data", "vibrations_reference.json")
with open(DATA) as f:
    REF = json.load(f)
# tblite GFN2-xTB geometries and frequencies (scripts/reference/xtb_vibrations_reference.py).
with open(os.path.join(os.path.dirname(__file__), "..", "data", "xtb_vibrations_reference.json")) as f:
    GFN2_REF = json.load(f)

MASSES = {1: 1.00794, 6: 12.0107, 7: 14.0067, 8: 15.9994, 9: 18.9984}
EV_SCALE = 9.6485e27
UFF_SCALE = 9.6485e27 / 23.0605
TO_CM1 = 5.308837458876145e-12

WATER = ([8, 1, 1], [0.0, 0.0, 0.1173, 0.0, 0.7572, -0.4692, 0.0, -0.7572, -0.4692])
HCN = ([1, 6, 7], [0.0, 0.0, -1.066, 0.0, 0.0, 0.0, 0.0, 0.0, 1.156])
SEMI_EMPIRICAL = {
    "H2": ([1, 1], [0.0, 0.0, 0.0, 0.0, 0.0, 0.74]),
    "HF": ([1, 9], [0.0, 0.0, 0.0, 0.0, 0.0, 0.92]),
    "water": WATER,
    "HCN": HCN,
    "ammonia": ([7, 1, 1, 1], [0.0, 0.0, 0.0, 0.94, 0.0, 0.38, -0.47, 0.814, 0.38, -0.47, -0.814, 0.38]),
    "formaldehyde": ([6, 8, 1, 1], [0.0, 0.0, 0.0, 0.0, 0.0, 1.21, 0.0, 0.94, -0.54, 0.0, -0.94, -0.54]),
}


def fd_hessian(energy, x, h=0.005):
    n = len(x)
    e0 = energy(x)
    hess = np.zeros((n, n))
    for k in range(n):
        xp, xm = x.copy(), x.copy()
        xp[k] += h
        xm[k] -= h
        hess[k, k] = (energy(xp) - 2 * e0 + energy(xm)) / h**2
    for k in range(n):
        for l in range(k + 1, n):
            e = []
            for sk, sl in ((1, 1), (1, -1), (-1, 1), (-1, -1)):
                y = x.copy()
                y[k] += sk * h
                y[l] += sl * h
                e.append(energy(y))
            hess[k, l] = hess[l, k] = (e[0] - e[1] - e[2] + e[3]) / (4 * h * h)
    return hess


def rigid_basis(elements, x):
    m = np.array([MASSES[z] for z in elements])
    r = np.asarray(x).reshape(-1, 3)
    r = r - (m[:, None] * r).sum(0) / m.sum()
    sm = np.sqrt(m)
    cands = []
    for a in range(3):
        v = np.zeros_like(r)
        v[:, a] = sm
        cands.append(v.ravel())
    for rot in (lambda p: (0, -p[2], p[1]), lambda p: (p[2], 0, -p[0]), lambda p: (-p[1], p[0], 0)):
        cands.append(np.array([np.array(rot(p)) * s for p, s in zip(r, sm)]).ravel())
    basis = []
    for v in cands:
        for b in basis:
            v = v - (v @ b) * b
        if np.linalg.norm(v) > 1e-8:
            basis.append(v / np.linalg.norm(v))
    return basis


def numpy_analysis(elements, x, hess, scale):
    m = np.repeat([MASSES[z] for z in elements], 3)
    w = hess / np.sqrt(np.outer(m, m))
    basis = rigid_basis(elements, x)
    p = np.eye(len(m)) - sum(np.outer(b, b) for b in basis)
    lam = np.linalg.eigvalsh(p @ w @ p)
    return np.sign(lam) * np.sqrt(np.abs(lam) * scale) * TO_CM1, len(basis)


def eht_energy(elements):
    def energy(x):
        r = tessanor.eht_calculate(elements, list(x))
        return 2.0 * sum(r.energies[: min(len(r.energies), r.n_electrons // 2)])
    return energy


def pm3_energy(elements):
    return lambda x: tessanor.pm3_calculate(elements, list(x)).total_energy


def check_against_numpy(a, elements, x, hess, scale):
    ref, k = numpy_analysis(elements, x, hess, scale)
    got = np.array([m.frequency_cm1 for m in a.modes])
    assert len(got) == 3 * len(elements)
    np.testing.assert_allclose(got, ref, atol=0.5)
    real = [m for m in a.modes if m.is_real]
    assert a.n_real_modes == len(real) == 3 * len(elements) - k
    zpve = sum(m.frequency_cm1 for m in real if m.frequency_cm1 > 0) * 0.5 / 8065.544
    assert a.zpve_ev == pytest.approx(zpve, rel=1e-12)
    ref_zpve = sum(f for f in ref[k:] if f > 0) * 0.5 / 8065.544
    assert a.zpve_ev == pytest.approx(ref_zpve, abs=0.5 * len(ref) / 8065.544)
    assert f"({k} basis vectors removed)" in a.notes[2]


@pytest.mark.parametrize("name", list(SEMI_EMPIRICAL))
def test_eht_frequencies_match_numpy_analysis(name):
    elements, coords = SEMI_EMPIRICAL[name]
    a = tessanor.vibrational_analysis(elements, coords)
    assert a.method == "EHT"
    hess = fd_hessian(eht_energy(elements), np.array(coords))
    check_against_numpy(a, elements, coords, hess, EV_SCALE)
    assert a.notes == [
        "Numerical Hessian computed with EHT using central finite differences (δ = 0.005 Å).",
        "IR intensities derived from numerical dipole derivatives along normal coordinates.",
        f"Rigid-body translation/rotation modes were projected out before diagonalization "
        f"({3 * len(elements) - a.n_real_modes} basis vectors removed).",
        "Semiempirical Hessian values were interpreted on the shared eV·Å⁻² frequency scale.",
        # EHT has no core repulsion: no geometry is stationary on it.
        f"The geometry is not a stationary point of the method: its largest gradient component is "
        f"{a.max_gradient_hartree_bohr:.2e} hartree/bohr (above 4.5e-04), so the frequencies describe a slope, "
        f"not a minimum; relax it with optimize() first.",
    ]


@pytest.mark.parametrize("name", ["H2", "HF", "water", "HCN", "formaldehyde"])
def test_pm3_frequencies_match_numpy_analysis(name):
    elements, coords = SEMI_EMPIRICAL[name]
    assert tessanor.pm3_calculate(elements, coords).converged
    a = tessanor.vibrational_analysis(elements, coords, method="pm3")
    assert a.method == "PM3"
    hess = fd_hessian(pm3_energy(elements), np.array(coords))
    check_against_numpy(a, elements, coords, hess, EV_SCALE)


def gradient_method_energy(method, elements):
    from tessanor import alpha
    energies = {
        "gfn2": lambda x: tessanor.gfn2_calculate(elements, list(x)).total_energy,
        "gfn1": lambda x: tessanor.gfn1_calculate(elements, list(x)).total_energy,
        "hf3c": lambda x: tessanor.hf3c_calculate(elements, list(x), n_cis_states=0).energy * 27.211386245988,
        "dft": lambda x: alpha.dft_calculate(elements, list(x)).energy,
    }
    return energies[method]


# Every method with a gradient builds its Hessian from 6N gradients; the
# reference is the energy Hessian of its single points (2·(3N)² energies)
# through the numpy analysis above. Both are central differences with the same
# step, so they part by the O(h²) terms and the SCF noise: within 0.5 cm⁻¹.
@pytest.mark.parametrize("method, label", [("gfn2", "GFN2-xTB"), ("gfn1", "GFN1-xTB"), ("hf3c", "HF-3c"),
                                           ("dft", "KS-DFT")])
@pytest.mark.parametrize("name", ["water", "HCN", "formaldehyde"])
def test_gradient_hessians_match_the_energy_hessian(method, label, name):
    elements, coords = SEMI_EMPIRICAL[name]
    a = tessanor.vibrational_analysis(elements, coords, method=method)
    assert a.method == label
    assert f"central difference of {method}'s analytic gradient ({6 * len(elements)} gradients)" in a.notes[-1] or any(
        f"({6 * len(elements)} gradients)" in n for n in a.notes)
    hess = fd_hessian(gradient_method_energy(method, elements), np.array(coords))
    check_against_numpy(a, elements, coords, hess, EV_SCALE)


def test_gradient_hessian_bits_do_not_depend_on_the_thread_count():
    import os
    import subprocess
    import sys
    elements, coords = SEMI_EMPIRICAL["formaldehyde"]
    script = (
        "import tessanor\n"
        f"a = tessanor.vibrational_analysis({elements!r}, {coords!r}, method='gfn2')\n"
        "print([m.frequency_cm1.hex() for m in a.modes], [[v.hex() for v in m.displacement] for m in a.modes])\n"
    )
    out = []
    for threads in ("1", "8"):
        env = dict(os.environ, TESSANOR_NUM_THREADS=threads)
        out.append(subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True,
                                  check=True).stdout)
    assert out[0] == out[1]


def test_linear_molecule_removes_five_rigid_motions():
    a = tessanor.vibrational_analysis(*HCN)
    assert a.n_real_modes == 4
    assert "(5 basis vectors removed)" in a.notes[2]


@pytest.mark.parametrize("entry", REF["uff_minimised"], ids=lambda e: e["smiles"])
def test_uff_frequencies_match_numpy_analysis(entry):
    elements, coords, smiles = entry["elements"], entry["coords"], entry["smiles"]
    a = tessanor.vibrational_analysis(elements, coords, method="UFF", smiles=smiles)
    assert a.method == "UFF"
    hess = fd_hessian(lambda x: tessanor.uff_energy(smiles, list(x)), np.array(coords))
    check_against_numpy(a, elements, coords, hess, UFF_SCALE)
    assert len(a.notes) == 5
    assert a.notes[-1] == "UFF coordinates were pre-relaxed with an internal gradient descent before the Hessian was built."
    # Point-charge intensities: 42.256·|4.80321·Σ q_i e_i/√m_i|² per mode.
    q = np.array(tessanor.charges(smiles).charges)
    m = np.array([MASSES[z] for z in elements])
    total = 0.0
    for mode in a.modes:
        e = np.array(mode.displacement).reshape(-1, 3)
        expected = 42.256 * np.sum((4.80321 * (q[:, None] * e / np.sqrt(m)[:, None]).sum(0)) ** 2)
        assert mode.ir_intensity == pytest.approx(expected, rel=1e-6, abs=1e-9)
        total += mode.ir_intensity
    assert total == pytest.approx(3 * 42.256 * 4.80321**2 * np.sum(q**2 / m), rel=1e-6)


def test_eht_intensities_are_dipole_differences():
    elements, coords = WATER
    a = tessanor.vibrational_analysis(elements, coords)
    m = np.array([MASSES[z] for z in elements])
    x = np.array(coords).reshape(-1, 3)
    for mode in a.modes:
        d = (np.array(mode.displacement).reshape(-1, 3) * 0.01 / np.sqrt(m)[:, None])
        plus = np.array(tessanor.dipole(elements, list((x + d).ravel())).vector)
        minus = np.array(tessanor.dipole(elements, list((x - d).ravel())).vector)
        expected = 42.256 * np.sum(((plus - minus) / 0.02) ** 2)
        assert mode.ir_intensity == pytest.approx(expected, rel=1e-6, abs=1e-9)


def rotate(coords, shift):
    c, s = math.cos(0.7), math.sin(0.7)
    r = np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]]) @ np.array([[1, 0, 0], [0, c, -s], [0, s, c]])
    return list((np.array(coords).reshape(-1, 3) @ r.T + shift).ravel())


def test_rigid_motion_changes_neither_frequencies_nor_intensities():
    elements, coords = WATER
    a = tessanor.vibrational_analysis(elements, coords)
    b = tessanor.vibrational_analysis(elements, rotate(coords, [1.0, -2.0, 0.5]))
    ra = [m for m in a.modes if m.is_real]
    rb = [m for m in b.modes if m.is_real]
    assert len(ra) == len(rb) == 3
    np.testing.assert_allclose([m.frequency_cm1 for m in ra], [m.frequency_cm1 for m in rb], atol=0.5)
    largest = max(m.ir_intensity for m in ra)
    for ma, mb in zip(ra, rb):
        assert abs(ma.ir_intensity - mb.ir_intensity) <= 0.01 * largest


def test_messages():
    elements, coords = WATER
    with pytest.raises(ValueError, match=r"^coords length 8 != elements.len\(\) \* 3 = 9$"):
        tessanor.vibrational_analysis(elements, coords[:-1])
    with pytest.raises(RuntimeError, match="^Need at least 2 atoms for vibrational analysis$"):
        tessanor.vibrational_analysis([], [])
    with pytest.raises(ValueError, match=r"^UFF vibrational analysis requires smiles=\.\.\.$"):
        tessanor.vibrational_analysis(elements, coords, method="UFF")
    with pytest.raises(ValueError, match=r"^UFF IR spectrum requires smiles=\.\.\.$"):
        tessanor.ir_spectrum(elements, coords, method="uFf")
    for call in (tessanor.vibrational_analysis, tessanor.ir_spectrum):
        for method in ("gfn0", "nope", ""):
            names = ", ".join(m.name for m in tessanor.methods())
            with pytest.raises(ValueError, match=f"^unknown method '{method}': use one of eht, {names}$"):
                call(elements, coords, method=method)
    # A step that cannot make a Hessian is refused at the door, naming the argument.
    for step in (0.0, -0.0, math.inf):
        with pytest.raises(ValueError, match="^step_size must be finite and non-zero, got "):
            tessanor.vibrational_analysis(elements, coords, step_size=step)
    with pytest.raises(ValueError, match="^n_points must be at most 1000000, got 1000001$"):
        tessanor.ir_spectrum(elements, coords, n_points=1000001)
    # Element 0 has no mass; it is refused before any Hessian is built.
    with pytest.raises(ValueError, match=r"^elements\[0\] is 0: atomic numbers run from 1 to 118$"):
        tessanor.vibrational_analysis([0, 1], [0, 0, 0, 0, 0, 1], method="uff", smiles="[H][H]")


def test_uff_without_gasteiger_charges_has_zero_intensities():
    # Gasteiger has no parameters for the noble gas: the neutral model applies.
    a = tessanor.vibrational_analysis([9, 54, 9], [0, 0, 1.98, 0, 0, 0, 0, 0, -1.98], method="uff",
                                      smiles="F[Xe]F")
    assert all(m.ir_intensity == 0.0 for m in a.modes)
    assert a.notes[1] == ("IR intensities derived from a neutral-charge dipole approximation because Gasteiger "
                          "charges were unavailable.")


def test_ir_spectrum_is_lorentzian_sum_of_real_modes():
    elements, coords = WATER
    a = tessanor.vibrational_analysis(elements, coords)
    s = tessanor.ir_spectrum(elements, coords, gamma=12.0, n_points=300, smiles="ignored")
    kept = [(i, m) for i, m in enumerate(a.modes) if m.is_real and m.frequency_cm1 > 0]
    order = sorted(range(len(kept)), key=lambda j: -kept[j][1].ir_intensity)
    assert [p.mode_index for p in s.peaks] == [kept[j][0] for j in order]
    x = np.array(s.wavenumbers)
    curve = sum(m.ir_intensity * 12.0 / (math.pi * ((x - m.frequency_cm1) ** 2 + 144.0)) for _, m in kept)
    np.testing.assert_allclose(s.intensities, curve, rtol=1e-9)
    assert s.gamma == 12.0
    assert s.notes[:2] == ["IR spectrum generated with Lorentzian broadening (γ = 12 cm⁻¹).",
                           "Vibrational analysis method: EHT."]
    assert s.notes[2].startswith("The geometry is not a stationary point")
    assert tessanor.ir_spectrum(elements, coords, gamma=-5).gamma == -5


def mbh_reference(elements, coords, smiles, blocks, h=0.005):
    """The reduced basis and generalised problem, re-implemented in NumPy."""
    bm = {1: 1.008, 7: 14.007, 8: 15.999}
    m = np.array([bm.get(z, 12.011) for z in elements])
    x0 = np.array(coords)
    r = x0.reshape(-1, 3)
    cols = []
    flagged = set()
    for ring in blocks:
        idx = np.array(ring)
        c = (m[idx, None] * r[idx]).sum(0) / m[idx].sum()
        for a in range(3):
            v = np.zeros_like(r)
            v[idx, a] = np.sqrt(m[idx])
            cols.append(v.ravel() / np.linalg.norm(v))
        d = r[idx] - c
        for rot in (lambda p: (0, -p[2], p[1]), lambda p: (p[2], 0, -p[0]), lambda p: (-p[1], p[0], 0)):
            v = np.zeros_like(r)
            v[idx] = np.array([rot(p) for p in d]) * np.sqrt(m[idx])[:, None]
            cols.append(v.ravel() / np.linalg.norm(v))
        flagged |= set(ring)
    for i in range(len(elements)):
        if i not in flagged:
            for a in range(3):
                v = np.zeros(3 * len(elements))
                v[3 * i + a] = 1.0
                cols.append(v)
    b = np.array(cols)
    e = lambda y: tessanor.uff_energy(smiles, list(y))
    e0 = e(x0)
    n = len(cols)
    hess = np.zeros((n, n))
    for k in range(n):
        hess[k, k] = (e(x0 + h * b[k]) + e(x0 - h * b[k]) - 2 * e0) / h**2
        for j in range(k + 1, n):
            hess[k, j] = hess[j, k] = (e(x0 + h * b[k] + h * b[j]) - e(x0 + h * b[k] - h * b[j])
                                       - e(x0 - h * b[k] + h * b[j]) + e(x0 - h * b[k] - h * b[j])) / (4 * h * h)
    mass = b @ np.diag(np.repeat(m, 3)) @ b.T
    mu, v = np.linalg.eigh(mass)
    s = sum(np.outer(v[:, q], v[:, q]) / np.sqrt(mu[q]) for q in range(n) if mu[q] > 1e-10)
    lam = np.linalg.eigvalsh(s @ hess @ s)
    return np.sort(np.sign(lam) * 108.59 * np.sqrt(np.abs(lam)))


def test_mbh_ring_free_matches_numpy():
    entry = next(e for e in REF["uff_minimised"] if e["smiles"] == "C=O")
    r = tessanor.beta.mbh_frequencies(entry["elements"], entry["coords"], entry["smiles"])
    assert (r.n_blocks, r.n_flexible, r.speedup) == (0, 4, 1.0)
    ref = mbh_reference(entry["elements"], entry["coords"], entry["smiles"], [])
    np.testing.assert_allclose(r.frequencies, ref, atol=0.1)


def test_mbh_hetero_ring_matches_numpy():
    smiles = "C1CO1"  # oxirane: one 3-ring block with an oxygen
    conf = tessanor.embed(smiles, seed=42)
    r = tessanor.beta.mbh_frequencies(conf.elements, conf.coords, smiles)
    assert (r.n_blocks, r.n_flexible, r.n_dof_reduced, r.n_dof_full) == (1, 4, 18, 21)
    ref = mbh_reference(conf.elements, conf.coords, smiles, [[0, 1, 2]])
    np.testing.assert_allclose(r.frequencies, ref, atol=0.1)


def test_mbh_fused_rings_form_one_block():
    conf = tessanor.embed("c1ccc2ccccc2c1", seed=42)
    r = tessanor.beta.mbh_frequencies(conf.elements, conf.coords, "c1ccc2ccccc2c1", fd_step=0.01)
    assert r.n_blocks == 1
    assert r.n_flexible == 8 + 4
    assert r.n_dof_reduced == 6 + 3 * 12


def test_mbh_failures():
    with pytest.raises(ValueError, match=r"^coords length 2 != elements.len\(\) \* 3 = 3$"):
        tessanor.beta.mbh_frequencies([1], [0.0, 0.0], "[H]")
    with pytest.raises(RuntimeError):
        tessanor.beta.mbh_frequencies([1, 1], [0.0] * 6, "C1CC")
    with pytest.raises(ValueError, match=r"^elements has 2 atoms but smiles has 5 \(hydrogens included\)$"):
        tessanor.beta.mbh_frequencies([1, 1], [0.0] * 6, "C")
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`"):
        tessanor.beta.mbh_frequencies([1], "abc", "C")
    assert "\nReturns:\n    MbhResultPy" in tessanor.beta.mbh_frequencies.__doc__


def test_xtb_is_gfn2_and_matches_tblite_frequencies():
    # Same minimum, same masses: only the two difference schemes (energies
    # here, gradients in the reference) and SCF tolerances separate them.
    w = GFN2_REF["water"]
    a = tessanor.vibrational_analysis(w["elements"], w["coords"], method="xtb")
    got = sorted(m.frequency_cm1 for m in a.modes if m.is_real)
    assert got == pytest.approx(w["frequencies_cm1"], abs=5.0)
    assert a.notes[0].startswith("Numerical Hessian computed with GFN2-xTB")


def test_xtb_ir_strongest_band_of_acetophenone_is_the_carbonyl_stretch():
    m = GFN2_REF["acetophenone"]
    s = tessanor.ir_spectrum(m["elements"], m["coords"], method="xtb")
    assert 1650.0 <= s.peaks[0].frequency_cm1 <= 1800.0


def test_xtb_intensity_includes_the_atomic_dipoles():
    # Water's bend: a charge-only dipole of GFN2 charges gives a different
    # derivative; the full one (charges + atomic dipoles) is checked against
    # a central difference of the molecular dipole built here from
    # gfn2_calculate's charges and atomic dipoles.
    w = GFN2_REF["water"]
    a = tessanor.vibrational_analysis(w["elements"], w["coords"], method="xtb")
    bend = min((m for m in a.modes if m.is_real), key=lambda m: m.frequency_cm1)
    x = np.array(w["coords"])
    masses = np.repeat([MASSES[z] for z in w["elements"]], 3)
    amplitude = 0.01
    step = np.array(bend.displacement) * amplitude / np.sqrt(masses)

    def dipole(y):
        r = tessanor.gfn2_calculate(w["elements"], list(y))
        pos = y.reshape(-1, 3)
        return (np.array(r.mulliken_charges) @ pos) * 4.80320471 + np.sum(r.atomic_dipoles, axis=0) * 2.541746473

    d = (dipole(x + step) - dipole(x - step)) / (2 * amplitude)
    assert bend.ir_intensity == pytest.approx(42.256 * float(d @ d), rel=1e-6)


MODE_SCRIPT = """
import json, sys
import tessanor
out = []
for elements, coords, method in json.loads(sys.argv[1]):
    r = tessanor.vibrational_analysis(elements, coords, method=method)
    out.append([[m.frequency_cm1, list(m.displacement)] for m in r.modes])
print(json.dumps(out))
"""
MODE_CASES = [(WATER[0], WATER[1], "xtb"), (HCN[0], HCN[1], "eht")]


def test_mode_displacements_carry_the_largest_component_positive_on_every_kernel():
    # A mode's sign is arbitrary; the convention (as for orbitals) keeps the
    # largest component positive, so another BLAS kernel gives the same
    # displacements up to round-off, except within a degenerate pair.
    import subprocess
    import sys
    from test_orbital_mesh import other_cores

    def modes_under(core):
        env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(tessanor.__file__)))
        if core is not None:
            env["OPENBLAS_CORETYPE"] = core
        run = subprocess.run([sys.executable, "-c", MODE_SCRIPT, json.dumps(MODE_CASES)], env=env,
                             capture_output=True, text=True, timeout=300, check=True)
        return json.loads(run.stdout)

    reference = modes_under(None)
    for modes in reference:
        for _, d in modes:
            top = max(abs(x) for x in d)
            first = next(x for x in d if abs(x) >= top * (1 - 1e-6))
            assert first > 0
    for core in other_cores():
        for ref_modes, modes in zip(reference, modes_under(core)):
            freqs = [f for f, _ in ref_modes]
            for k, ((f, a), (_, b)) in enumerate(zip(ref_modes, modes)):
                if any(abs(f - freqs[j]) < 1.0 for j in range(len(freqs)) if j != k):
                    continue
                # Finite-difference Hessians: round-off of the single points
                # (1e-10 relative) over a 1e-3 Å step leaves ~1e-6 in the modes.
                assert max(abs(p - q) for p, q in zip(a, b)) < 1e-4, (core, k)


# ---- the gradient at the given geometry ----

BOHR_PER_ANGSTROM = 1.8897259886


def largest_component(energy, x, h):
    x = np.array(x, dtype=float)
    g = []
    for k in range(len(x)):
        plus, minus = x.copy(), x.copy()
        plus[k] += h
        minus[k] -= h
        g.append((energy(plus) - energy(minus)) / (2 * h))
    return max(abs(v) for v in g)


def analytic_largest_component(method):
    def largest(elements, coords):
        return max(abs(g) for g in tessanor.energy_and_gradient(elements, coords, method=method).gradient)
    return largest


# EHT has no gradient: its largest component is the central difference the
# Hessian's diagonal gives. PM3 reports its analytic gradient.
@pytest.mark.parametrize("method, largest, hartree_per_unit", [
    ("eht", lambda e, c: largest_component(eht_energy(e), c, 0.005), 1 / 27.211386245988),
    ("pm3", analytic_largest_component("pm3"), 1 / 27.21),
])
def test_largest_gradient_is_the_methods_gradient(method, largest, hartree_per_unit):
    elements, coords = SEMI_EMPIRICAL["water"]
    a = tessanor.vibrational_analysis(elements, coords, method=method)
    ref = largest(elements, coords) * hartree_per_unit / BOHR_PER_ANGSTROM
    assert a.max_gradient_hartree_bohr == pytest.approx(ref, rel=1e-9)
    s = tessanor.ir_spectrum(elements, coords, method=method)
    assert s.max_gradient_hartree_bohr == a.max_gradient_hartree_bohr


def test_uff_reports_the_given_geometry_and_is_quiet_at_a_minimum():
    smiles = "CCO"
    start = tessanor.embed(smiles, seed=3)
    elements, coords = list(start.elements), list(start.coords)
    a = tessanor.vibrational_analysis(elements, coords, method="uff", smiles=smiles)
    ref = largest_component(lambda x: tessanor.uff_energy(smiles, list(x)), coords, 1e-5)
    assert a.max_gradient_hartree_bohr == pytest.approx(ref / 627.5094740631 / BOHR_PER_ANGSTROM, rel=1e-6)
    assert a.notes[-1].startswith("The geometry is not a stationary point")
    relaxed = tessanor.optimize(elements, coords, "uff", smiles=smiles, convergence="tight")
    b = tessanor.vibrational_analysis(elements, relaxed.coords, method="uff", smiles=smiles)
    assert b.max_gradient_hartree_bohr < 1.5e-5
    assert not any("stationary" in n for n in b.notes)
    # A minimum has no imaginary mode beyond the rigid motions' noise.
    assert min(m.frequency_cm1 for m in b.modes if m.is_real) > -20.0


@pytest.mark.parametrize("method, smiles", [("eht", None), ("uff", "O"), ("mmff94", "O"), ("gfn2", None), ("pm3", None)])
def test_coincident_atoms_are_refused_by_every_method(method, smiles):
    with pytest.raises(RuntimeError, match="^atoms 1 and 2 coincide$"):
        tessanor.vibrational_analysis([8, 1, 1], [0.0, 0.0, 0.0, 0.96, 0.0, 0.0, 0.96, 0.0, 0.0], method=method,
                                      smiles=smiles)


# PySCF's analytic RHF/STO-3G Hessians (scripts/reference/rhf_hessian_reference.py).
with open(os.path.join(os.path.dirname(__file__), "..", "data", "rhf_hessian_pyscf.json")) as f:
    RHF_REF = json.load(f)


def rhf_gradient_hessian(elements, coords, h=0.005):
    """Central differences of the plain RHF gradient, 6N calls, symmetrised; Eh/Å²."""
    x = np.array(coords, dtype=float)
    hess = np.zeros((len(x), len(x)))
    for k in range(len(x)):
        grads = []
        for sign in (1.0, -1.0):
            y = x.copy()
            y[k] += sign * h
            r = tessanor.hf3c_calculate(elements, list(y), corrections=False, gradient=True, n_cis_states=0)
            grads.append(np.array(r.gradient, dtype=float).ravel())
        hess[k] = (grads[0] - grads[1]) / (2 * h)
    return 0.5 * (hess + hess.T)


def projected_frequencies(hess_bohr, masses, coords_bohr, au_to_cm1):
    """Mass-weighted Hessian with translations and rotations projected out, as cm⁻¹ (negative = imaginary)."""
    m = np.repeat(np.asarray(masses), 3)
    hw = hess_bohr / np.sqrt(np.outer(m, m))
    r = np.asarray(coords_bohr).reshape(-1, 3)
    r = r - (np.asarray(masses)[:, None] * r).sum(0) / np.sum(masses)
    sm = np.sqrt(np.asarray(masses))
    cands = []
    for a in range(3):
        v = np.zeros_like(r)
        v[:, a] = sm
        cands.append(v.ravel())
    for a in range(3):
        axis = np.zeros(3)
        axis[a] = 1.0
        cands.append((np.cross(axis, r) * sm[:, None]).ravel())
    q, sv, _ = np.linalg.svd(np.array(cands).T, full_matrices=False)
    tr = q[:, sv > 1e-6 * sv[0]]
    w, v = np.linalg.eigh(np.eye(len(m)) - tr @ tr.T)
    b = v[:, w > 0.5]
    k = np.linalg.eigvalsh(b.T @ hw @ b)
    return np.sort(np.sign(k) * np.sqrt(np.abs(k)) * au_to_cm1)


# Central differences of step h leave an O(h²) error in each Hessian element
# (h = 0.005 Å: about 1e-5 relative for these stiff bonds), plus the SCF
# gradient noise divided by 2h; both move a frequency by well under 0.5 cm⁻¹,
# while a wrong term, mass or projection moves it by tens.
@pytest.mark.parametrize("name", list(RHF_REF["molecules"]))
def test_rhf_gradient_hessian_frequencies_match_pyscf_analytic_hessian(name):
    ref = RHF_REF["molecules"][name]
    elements, coords = ref["elements"], ref["coords_angstrom"]
    energy = tessanor.hf3c_calculate(elements, coords, corrections=False, gradient=False, n_cis_states=0).energy
    assert energy == pytest.approx(ref["energy_hartree"], abs=1e-8)
    bohr = RHF_REF["bohr_per_angstrom"]
    hess = rhf_gradient_hessian(elements, coords) / bohr**2
    ours = projected_frequencies(hess, ref["masses_amu"], np.array(coords) * bohr, RHF_REF["au_to_cm1"])
    expected = np.array(ref["frequencies_cm1"])
    assert len(ours) == len(expected)
    assert np.all(expected > 0)
    np.testing.assert_allclose(ours, expected, atol=0.5, rtol=0)
