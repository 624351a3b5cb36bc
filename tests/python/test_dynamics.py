import json
import math
import pathlib

import pytest

import tessanor

DATA = json.loads((pathlib.Path(__file__).resolve().parents[1] / "data" / "md_geometries.json").read_text())
ETHANE_A = DATA["molecules"]["CC"]["a"]["coords"]
ETHANE_B = DATA["molecules"]["CC"]["b"]["coords"]
ETHANOL = DATA["molecules"]["CCO"]["a"]["coords"]

NOTE_VERLET = "Velocity Verlet integration over UFF force-field gradients for short exploratory trajectories."
NOTE_NVE = "No thermostat applied (NVE-like propagation with current numerical approximations)."
NOTE_NVT = "Berendsen thermostat rescaling applied for approximate constant-temperature sampling."


def coords_of(t):
    return [f.coords for f in t.frames]


def test_md_frames_steps_and_notes():
    t = tessanor.md_trajectory("CC", ETHANE_A, n_steps=5, dt_fs=0.5)
    assert [f.step for f in t.frames] == [0, 1, 2, 3, 4, 5]
    assert [f.time_fs for f in t.frames] == [0.5 * s for s in range(6)]
    assert t.frames[0].coords == ETHANE_A
    assert t.frames[0].kinetic_energy_kcal_mol == 0.0 and t.frames[0].temperature_k == 0.0
    assert t.frames[0].potential_energy_kcal_mol == tessanor.uff_energy("CC", ETHANE_A)
    assert t.dt_fs == 0.5
    assert t.notes == [NOTE_VERLET, NOTE_NVE]
    nvt = tessanor.md_trajectory_nvt("CC", ETHANE_A, n_steps=1)
    assert len(nvt.frames) == 2
    assert nvt.notes == [NOTE_VERLET, NOTE_NVT]


def test_nve_ignores_seed_nvt_follows_it():
    a = tessanor.md_trajectory("CCO", ETHANOL, n_steps=10, seed=1)
    b = tessanor.md_trajectory("CCO", ETHANOL, n_steps=10, seed=2)
    assert coords_of(a) == coords_of(b)
    c = tessanor.md_trajectory_nvt("CCO", ETHANOL, n_steps=10, seed=7)
    d = tessanor.md_trajectory_nvt("CCO", ETHANOL, n_steps=10, seed=7)
    e = tessanor.md_trajectory_nvt("CCO", ETHANOL, n_steps=10, seed=8)
    assert coords_of(c) == coords_of(d)
    assert [f.kinetic_energy_kcal_mol for f in c.frames] == [f.kinetic_energy_kcal_mol for f in d.frames]
    assert c.frames[0].kinetic_energy_kcal_mol != e.frames[0].kinetic_energy_kcal_mol
    assert coords_of(c)[1:] != coords_of(e)[1:]


def total_energy_deviation(dt_fs, time_fs=100.0):
    t = tessanor.md_trajectory("CC", ETHANE_A, n_steps=int(time_fs / dt_fs), dt_fs=dt_fs)
    total = [f.potential_energy_kcal_mol + f.kinetic_energy_kcal_mol for f in t.frames]
    return max(abs(x - total[0]) for x in total)


def test_nve_conserves_energy_with_second_order_error():
    # Embedded ethane released at rest warms to about 95 K over 100 fs. Velocity
    # Verlet conserves a shadow energy: the total wanders by O(dt²) and does not
    # drift. Measured: 0.0055 kcal/mol at 0.5 fs (0.25 % of the 2.2 kcal/mol
    # start), four times less at 0.25 fs. The bound allows 4× that; the ratio
    # test catches a gradient that is inconsistent with the energy, whose error
    # would not shrink as dt².
    coarse = total_energy_deviation(0.5)
    fine = total_energy_deviation(0.25)
    assert coarse < 0.02
    assert 3.0 < coarse / fine < 5.0


def test_nvt_short_coupling_runs_to_the_end():
    for tau in (0.0, 0.1):
        t = tessanor.md_trajectory_nvt("CC", ETHANE_A, n_steps=20, thermostat_tau_fs=tau, target_temp_k=300.0)
        assert len(t.frames) == 21
        assert all(math.isfinite(f.temperature_k) for f in t.frames)


def test_nvt_holds_temperature_near_target():
    t = tessanor.md_trajectory_nvt("CCO", ETHANOL, n_steps=400, dt_fs=0.5, target_temp_k=300.0,
                                   thermostat_tau_fs=10.0, seed=3)
    late = [f.temperature_k for f in t.frames[200:]]
    assert 150.0 < sum(late) / len(late) < 450.0


@pytest.mark.parametrize(
    "smiles, coords, kwargs, message",
    [
        ("C(", [], {"n_steps": 0, "dt_fs": 0.0}, "n_steps must be > 0"),
        ("C(", [], {"dt_fs": 0.0}, "dt_fs must be > 0"),
        ("C(", [], {"dt_fs": -1.0}, "dt_fs must be > 0"),
        ("C(", [], {"dt_fs": float("nan")}, "dt_fs must be > 0"),
        ("C(", [], {}, "Expected ')'"),
        ("CCO", [0.0] * 24, {}, "coords length 24 != 3 * atoms 9"),
        ("CC", ETHANE_A, {"dt_fs": 1e200}, "MD diverged at step 1  (non-finite coordinates/energy)"),
    ],
)
def test_md_errors(smiles, coords, kwargs, message):
    for fn in (tessanor.md_trajectory, tessanor.md_trajectory_nvt):
        with pytest.raises(RuntimeError) as err:
            fn(smiles, coords, **kwargs)
        assert str(err.value) == message


def test_neb_ends_exact_and_initial_chain_linear():
    # A step far below every coordinate's last bit leaves the interpolated chain.
    end = tessanor.rmsd(ETHANE_B, ETHANE_A).aligned_coords
    r = tessanor.simplified_neb_path("CC", ETHANE_A, end, step_size=1e-300)
    assert [im.index for im in r.images] == list(range(8))
    assert r.images[0].coords == ETHANE_A and r.images[7].coords == end
    assert r.images[1].coords == pytest.approx([a + (b - a) / 7 for a, b in zip(ETHANE_A, end)], abs=1e-12)
    for im in r.images:
        assert im.potential_energy_kcal_mol == pytest.approx(tessanor.uff_energy("CC", im.coords), rel=1e-12)
    assert r.notes == [
        "Simplified NEB: linear interpolation + spring-coupled UFF gradient relaxation on internal images.",
        "This is a low-cost exploratory path tool and not a full climbing-image / tangent-projected NEB "
        "implementation.",
    ]


def test_neb_relaxation_lowers_the_path():
    # Superimposed first, so the straight line stays near physical geometries.
    # The step must be below 2 / (stiffest force constant, about 700
    # kcal/mol/Å² for C–H) for plain gradient steps to be stable.
    end = tessanor.rmsd(ETHANE_B, ETHANE_A).aligned_coords
    start = tessanor.simplified_neb_path("CC", ETHANE_A, end, n_images=6, step_size=1e-300)
    relaxed = tessanor.simplified_neb_path("CC", ETHANE_A, end, n_images=6, n_iter=50, step_size=0.001)
    assert relaxed.images[0].coords == ETHANE_A and relaxed.images[-1].coords == end
    before = max(im.potential_energy_kcal_mol for im in start.images[1:-1])
    after = max(im.potential_energy_kcal_mol for im in relaxed.images[1:-1])
    assert after < before


@pytest.mark.parametrize("smiles", ["CCO", "CCCC"])
@pytest.mark.parametrize("n_iter", [50, 500])
def test_neb_with_default_step_stays_bounded(smiles, n_iter):
    # Two conformers, superimposed so the straight line between them passes no
    # atom through another. Plain steps of 0.01 on C–H bonds (about 700
    # kcal/mol/Å²) overshoot; each step is capped at 0.1 Å per atom instead.
    a = tessanor.embed(smiles, seed=1).coords
    b = tessanor.rmsd(tessanor.embed(smiles, seed=7).coords, a).aligned_coords
    initial = max(tessanor.uff_energy(smiles, [x + (y - x) * i / 7 for x, y in zip(a, b)]) for i in range(8))
    r = tessanor.simplified_neb_path(smiles, a, b, n_iter=n_iter)
    assert max(im.potential_energy_kcal_mol for im in r.images) < initial
    assert all(abs(v) < 10.0 for im in r.images for v in im.coords)


def test_neb_through_overlapping_atoms_is_refused():
    # Unaligned conformers: the interpolated chain puts atoms on top of each
    # other (about 5e8 kcal/mol), past the 1e6 kcal/mol limit.
    with pytest.raises(RuntimeError, match=r"^NEB diverged at iteration 1$"):
        tessanor.simplified_neb_path("CC", ETHANE_A, ETHANE_B)


def test_neb_two_images_are_the_ends():
    r = tessanor.simplified_neb_path("CC", ETHANE_A, ETHANE_B, n_images=2)
    assert [im.coords for im in r.images] == [ETHANE_A, ETHANE_B]
    assert r.images[1].potential_energy_kcal_mol == tessanor.uff_energy("CC", ETHANE_B)


@pytest.mark.parametrize(
    "smiles, start, end, kwargs, message",
    [
        ("C(", [], [], {"n_images": 1, "n_iter": 0, "step_size": 0.0}, "n_images must be >= 2"),
        ("C(", [], [], {"n_images": 0}, "n_images must be >= 2"),
        ("C(", [], [], {"n_iter": 0, "step_size": 0.0}, "n_iter must be > 0"),
        ("C(", [], [], {"step_size": 0.0}, "step_size must be > 0"),
        ("C(", [], [], {"step_size": -0.1}, "step_size must be > 0"),
        ("C(", [], [], {"step_size": float("nan")}, "step_size must be > 0"),
        ("C(", [], [], {"step_size": float("inf")}, "step_size must be > 0"),
        ("C(", [], [], {}, "Expected ')'"),
        ("CC", ETHANE_A, ETHANE_B[:-1], {}, "start/end coords must each have length 24 (3 * n_atoms)"),
    ],
)
def test_neb_errors(smiles, start, end, kwargs, message):
    with pytest.raises(RuntimeError) as err:
        tessanor.simplified_neb_path(smiles, start, end, **kwargs)
    assert str(err.value) == message


def test_neb_coordinates_past_the_limit_are_divergence():
    # Non-finite coordinates are refused before the run (tests/python/test_bad_input.py).
    far = [v + 2e4 for v in ETHANE_A]
    with pytest.raises(RuntimeError, match=r"^NEB diverged at iteration 1$"):
        tessanor.simplified_neb_path("CC", far, far, step_size=1e300)


@pytest.mark.parametrize("spring_k, message", [
    (-0.5, "spring_k must be >= 0, got -0.5"),
    (float("nan"), "spring_k must be finite, got nan"),
    (float("-inf"), "spring_k must be finite, got -inf"),
])
def test_a_negative_or_non_finite_spring_constant_is_refused(spring_k, message):
    # A negative spring pushes neighbouring images apart: no path.
    with pytest.raises(ValueError) as err:
        tessanor.simplified_neb_path("CC", ETHANE_A, ETHANE_B, n_images=4, n_iter=3, spring_k=spring_k)
    assert str(err.value) == message


def test_a_zero_spring_constant_relaxes_each_image_alone():
    r = tessanor.simplified_neb_path("CC", ETHANE_A, ETHANE_B, n_images=4, n_iter=3, spring_k=0.0)
    assert len(r.images) == 4


def test_coordinates_refuse_strings():
    with pytest.raises(TypeError, match=r"argument 'coords': Can't extract `str` to `Vec`"):
        tessanor.md_trajectory("CC", "0 0 0")
    with pytest.raises(TypeError, match=r"argument 'end_coords': Can't extract `str` to `Vec`"):
        tessanor.simplified_neb_path("CC", ETHANE_A, "x")


# kcal/mol per eV of the tight-binding family (its own hartree, docs/units.md).
KCAL_PER_TB_EV = 627.5094740631 / 27.21138505


def co2():
    return tessanor.embed("O=C=O", 42).coords


@pytest.mark.parametrize("fn", [tessanor.md_trajectory, tessanor.md_trajectory_nvt])
def test_a_step_too_long_for_the_molecule_is_stopped_by_name(fn):
    # CO2's asymmetric stretch (2349 cm-1) has a 14 fs period: 5 fs steps heat
    # it without bound (1.75e7 K before the check); the drift doubles every
    # step from the eighth on and passes 3 kcal/mol at the eleventh.
    with pytest.raises(RuntimeError, match=r"^energy drift .* kcal/mol at step \d+ passes 3 kcal/mol \(1 per atom\): "
                                           r"dt_fs 5(\.0)? is too long for this molecule$"):
        fn("O=C=O", co2(), n_steps=100, dt_fs=5.0)


def test_the_same_molecule_at_half_a_femtosecond_runs():
    t = tessanor.md_trajectory("O=C=O", co2(), n_steps=200, dt_fs=0.5)
    total = [f.potential_energy_kcal_mol + f.kinetic_energy_kcal_mol for f in t.frames]
    assert max(abs(x - total[0]) for x in total) < 0.01


def test_nve_on_gfn2_conserves_energy_within_the_integrator_and_scf_bounds():
    # Two bounds add up. Velocity Verlet's total energy wanders by at most about
    # (omega dt)^2 / 4 of the kinetic energy for a mode of angular frequency omega;
    # 4000 cm-1 is above every stretch. The gradient's SCF error (7.1e-7 Eh/bohr
    # per component, kept by the gradient's convergence criteria, gfn2.cpp) does
    # work of at most 3N times that times the largest step of an atom, per step;
    # the energy's (1e-8 Eh) enters twice.
    ethanol = tessanor.embed("CCO", 1)
    dt = 0.5
    t = tessanor.md_trajectory("CCO", ethanol.coords, n_steps=200, dt_fs=dt, method="gfn2")
    assert "gfn2" in t.notes[0]
    total = [f.potential_energy_kcal_mol + f.kinetic_energy_kcal_mol for f in t.frames]
    drift = max(abs(x - total[0]) for x in total)
    omega_dt = 2.0 * math.pi * 2.99792458e10 * 4000.0 * dt * 1e-15
    verlet = omega_dt ** 2 / 4.0 * max(f.kinetic_energy_kcal_mol for f in t.frames)
    n = len(ethanol.elements)
    largest_step_bohr = max(
        max(math.dist(a.coords[3 * i:3 * i + 3], b.coords[3 * i:3 * i + 3]) for i in range(n))
        for a, b in zip(t.frames, t.frames[1:])) * 1.8897259886
    scf = (200 * 3 * n * 7.1e-7 * largest_step_bohr + 2e-8) * 627.5094740631
    assert drift < verlet + scf, (drift, verlet, scf)
    # The energies are GFN2's, in kcal/mol.
    first = tessanor.gfn2_calculate(ethanol.elements, ethanol.coords).total_energy * KCAL_PER_TB_EV
    assert t.frames[0].potential_energy_kcal_mol == pytest.approx(first, abs=1e-4)


def test_md_and_neb_refuse_a_method_that_is_not_built():
    for call in (lambda: tessanor.md_trajectory("CC", ETHANE_A, method="gfn0"),
                 lambda: tessanor.md_trajectory_nvt("CC", ETHANE_A, method="gfn0"),
                 lambda: tessanor.simplified_neb_path("CC", ETHANE_A, ETHANE_A, method="gfn0")):
        names = ", ".join(m.name for m in tessanor.methods())
        with pytest.raises(ValueError, match=f"^unknown method 'gfn0': use one of {names}$"):
            call()


def test_force_fields_take_the_smiles_charge_only():
    with pytest.raises(ValueError, match="^charge 1 differs from the SMILES's net charge 0: uff takes the charge"):
        tessanor.md_trajectory("CC", ETHANE_A, charge=1)
    with pytest.raises(ValueError, match="^uhf must be 0 for mmff94, got 2$"):
        tessanor.simplified_neb_path("CC", ETHANE_A, ETHANE_A, method="mmff94", uhf=2)


def test_neb_on_another_method_reports_its_energies_in_kcal_mol():
    end = [x + (0.05 if k % 3 == 0 else 0.0) for k, x in enumerate(ETHANE_A)]
    r = tessanor.simplified_neb_path("CC", ETHANE_A, end, n_images=3, n_iter=2, method="mmff94")
    assert r.images[0].potential_energy_kcal_mol == tessanor.mmff94_energy("CC", ETHANE_A)
    assert "mmff94" in r.notes[0]
    g = tessanor.simplified_neb_path("CC", ETHANE_A, end, n_images=2, n_iter=1, method="gfn2")
    e = tessanor.gfn2_calculate([6, 6] + [1] * 6, end).total_energy * KCAL_PER_TB_EV
    assert g.images[1].potential_energy_kcal_mol == pytest.approx(e, abs=1e-4)
