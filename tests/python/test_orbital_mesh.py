"""orbital_mesh: EHT orbital shapes with the energies of EHT, PM3, GFN2-xTB, the simple tight-binding model or HF-3c."""
import json
import os
import pathlib
import platform
import subprocess
import sys

import pytest

import tessanor

HARTREE_EV = 27.211386245988
WATER = ([8, 1, 1], [0, 0, 0.1173, 0, 0.7572, -0.4692, 0, -0.7572, -0.4692])
# Every method's SCF converges on hydrogen fluoride.
HF = ([9, 1], [0, 0, 0, 0, 0, 0.917])
# Water far from its minimum, where the SCF does not converge: both O-H bonds
# stretched fourfold (GFN2-xTB), near 2.5 Å at a right angle (PM3), or linear
# with both bonds at 3 Å (HF-3c).
STRETCHED_WATER = ([8, 1, 1], [0, 0, 0, 0, 4 * 0.7572, 4 * -0.4692, 0, 4 * -0.7572, 4 * -0.4692])
PM3_STRETCHED_WATER = ([8, 1, 1], [0.0, 0.0, 0.0, 2.5, 0.0, 0.0, -0.6, 2.4, 0.0])
HF3C_STRETCHED_WATER = ([8, 1, 1], [0.0, 0.0, 0.0, 3.0, 0.0, 0.0, -3.0, 0.0, 0.0])
UNCONVERGED = {"pm3": PM3_STRETCHED_WATER, "xtb": STRETCHED_WATER, "hf3c": HF3C_STRETCHED_WATER}
H2 = ([1, 1], [0, 0, 0, 0, 0, 0.74])
# Ethylene in the yz plane, the C=C bond along z: its π orbitals are the two
# carbon px functions.
ETHYLENE = ([6, 6, 1, 1, 1, 1], [0, 0, 0.665, 0, 0, -0.665, 0, 0.931, 1.231, 0, -0.931, 1.231,
                                 0, 0.931, -1.231, 0, -0.931, -1.231])
FORMALDEHYDE = ([6, 8, 1, 1], [0, 0, -0.53, 0, 0, 0.68, 0, 0.94, -1.11, 0, -0.94, -1.11])
METHANE = ([6, 1, 1, 1, 1], [0, 0, 0, 0.629, 0.629, 0.629, -0.629, -0.629, 0.629, -0.629, 0.629, -0.629,
                             0.629, -0.629, -0.629])
ROOT = pathlib.Path(__file__).resolve().parents[2]


@pytest.mark.parametrize("text,method", [
    ("eht", "eht"), ("EHT", "eht"), ("Huckel", "eht"), ("HUC\u212AEL", "eht"), ("pm3", "pm3"), ("PM3", "pm3"),
    ("xtb", "xtb"), ("GFN2", "xtb"), ("gfn-XTB", "xtb"), ("GFN0", "gfn0"), ("hf3c", "hf3c"), ("HF-3C", "hf3c"), ("Hf", "hf3c"),
])
def test_aliases_in_any_case(text, method):
    r = tessanor.orbital_mesh(*HF, text, 3, 0.3, 2.0)
    assert r.method == method
    assert r.mo_index == 3


@pytest.mark.parametrize("text", [" eht", "eht ", "gfn0-xtb", "dft", "DFT", ""])
def test_unknown_method_refused(text):
    with pytest.raises(RuntimeError) as e:
        tessanor.orbital_mesh(*WATER, text)
    assert str(e.value) == f"Unknown method '{text}'. Supported: eht, pm3, xtb, gfn0, hf3c"


def test_coordinate_count_checked_before_the_name():
    with pytest.raises(ValueError) as e:
        tessanor.orbital_mesh(WATER[0], WATER[1][:-1], "dft")
    assert str(e.value) == "coords length 8 != elements.len() * 3 = 9"


def test_default_call_equals_eht_mesh():
    r = tessanor.orbital_mesh(*WATER)
    d = tessanor.eht_orbital_mesh(*WATER, 0)
    e = tessanor.eht_calculate(*WATER)
    assert (r.vertices, r.normals, r.indices, r.num_triangles) == (
        d["vertices"], d["normals"], d["indices"], d["num_triangles"])
    assert r.method == "eht" and r.mo_index == 0
    assert r.orbital_energies == e.energies
    assert r.homo_index == e.homo_index == 3
    assert r.gap == e.gap


def test_mesh_is_the_same_for_every_method():
    ref = tessanor.orbital_mesh(*HF, "eht", 2, 0.25, 2.5, 0.05)
    assert ref.num_triangles > 0
    assert len(ref.indices) == 3 * ref.num_triangles and len(ref.vertices) == len(ref.normals)
    for m in ("pm3", "xtb", "hf3c"):
        r = tessanor.orbital_mesh(*HF, m, 2, 0.25, 2.5, 0.05)
        assert (r.vertices, r.normals, r.indices) == (ref.vertices, ref.normals, ref.indices)


def test_xtb_reports_the_gfn2_gap():
    r = tessanor.orbital_mesh(*WATER, "xtb", 3)
    g = tessanor.gfn2_calculate(*WATER)
    assert r.gap == pytest.approx(g.gap, abs=0.01)
    assert r.orbital_energies == pytest.approx(g.orbital_energies, abs=1e-9)
    assert r.homo_index == 3


def test_hf3c_energies_in_ev():
    r = tessanor.orbital_mesh(*WATER, "hf3c")
    h = tessanor.hf3c_calculate(*WATER)
    assert r.homo_index == 4
    assert r.orbital_energies == [HARTREE_EV * e for e in h.orbital_energies]
    assert r.gap == r.orbital_energies[5] - r.orbital_energies[4]


def test_pm3_energies_are_pm3s():
    r = tessanor.orbital_mesh(*WATER, "pm3")
    p = tessanor.pm3_calculate(*WATER)
    assert r.orbital_energies == p.orbital_energies
    assert r.gap == p.gap
    assert r.homo_index == p.n_electrons // 2 - 1


@pytest.mark.parametrize("args,text", [
    ((99,), "mo_index 99 is out of range"),
    ((0, 0.0), "spacing"),
    ((0, float("nan")), "spacing"),
    ((0, 0.2, float("inf")), "padding"),
    ((0, 1e-6, 3.0), "exceeds the limit"),
])
def test_grid_limits_are_value_errors(args, text):
    with pytest.raises(ValueError, match=text):
        tessanor.orbital_mesh(*WATER, "eht", *args)


@pytest.mark.parametrize("text,method", [("pm3", "pm3"), ("GFN2", "xtb"), ("xtb", "xtb"), ("HF-3c", "hf3c")])
def test_unconverged_single_point_refused(text, method):
    with pytest.raises(RuntimeError) as e:
        tessanor.orbital_mesh(*UNCONVERGED[method], text)
    assert str(e.value) == f"{method} single point did not converge"


def test_method_failures_pass_through():
    # An odd electron count is the method's refusal of the (default) charge.
    with pytest.raises(ValueError, match="even number of electrons"):
        tessanor.orbital_mesh([1], [0, 0, 0], "hf3c")
    with pytest.raises(RuntimeError):
        tessanor.orbital_mesh([], [], "eht")


def test_signature_and_doc():
    assert tessanor.orbital_mesh.__text_signature__ == (
        '(elements, coords, method="eht", mo_index=0, spacing=0.2, padding=3.0, isovalue=0.02, charge=0, uhf=None)')
    assert tessanor.orbital_mesh.__doc__.startswith("Generate an orbital mesh for any supported method.\n\n")


# ------------------------------------------------------------ orbital signs

def centroid_products(mesh):
    """Mean x and mean x·z of the vertices, or None for an empty mesh."""
    v = mesh["vertices"]
    n = len(v) // 3
    if n == 0:
        return None
    return sum(v[0::3]) / n, sum(x * z for x, z in zip(v[0::3], v[2::3])) / n


# Each orbital's largest coefficient is positive, ties (equal by symmetry) to
# the lowest basis index, so the lobe at +isovalue is known by hand:
# H₂ σ is 1s(H0) + 1s(H1) and has no negative lobe; σ* is 1s(H0) − 1s(H1),
# positive around H0 (z = 0, below the bond midpoint); the water HOMO is the
# oxygen px alone, positive at x > 0; the ethylene π is px(C0) + px(C1),
# positive at x > 0; π* is px(C0) − px(C1), positive at x > 0 beside C0
# (z > 0) and at x < 0 beside C1, so x·z > 0 on it.
@pytest.mark.parametrize("molecule,mo,check", [
    (H2, 0, lambda pos, neg, z: pos is not None and neg is None),
    (H2, 1, lambda pos, neg, z: z[0] < 0.37 < z[1]),
    (WATER, 3, lambda pos, neg, z: pos[0] > 0.3 and neg[0] < -0.3),
    (ETHYLENE, 5, lambda pos, neg, z: pos[0] > 0.3 and neg[0] < -0.3),
    (ETHYLENE, 6, lambda pos, neg, z: pos[1] > 0.3 and neg[1] < -0.3),
], ids=["h2-sigma", "h2-sigma-star", "water-homo", "ethylene-pi", "ethylene-pi-star"])
def test_positive_lobe_carries_the_largest_coefficient(molecule, mo, check):
    pos_mesh = tessanor.eht_orbital_mesh(*molecule, mo, 0.3)
    neg_mesh = tessanor.eht_orbital_mesh(*molecule, mo, 0.3, -0.02)
    z = [sum(m["vertices"][2::3]) / max(1, len(m["vertices"]) // 3) for m in (pos_mesh, neg_mesh)]
    assert check(centroid_products(pos_mesh), centroid_products(neg_mesh), z)


MESH_SCRIPT = """
import json, sys
import tessanor
out = []
for elements, coords in json.loads(sys.argv[1]):
    energies = tessanor.eht_calculate(elements, coords).energies
    out.append([energies, [tessanor.eht_orbital_mesh(elements, coords, k, 0.3) for k in range(len(energies))]])
print(json.dumps(out))
"""
SIGN_MOLECULES = [WATER, ETHYLENE, FORMALDEHYDE, METHANE]


def meshes_under(core):
    env = dict(os.environ, PYTHONPATH=str(pathlib.Path(tessanor.__file__).parents[1]))
    if core is not None:
        env["OPENBLAS_CORETYPE"] = core
    run = subprocess.run([sys.executable, "-c", MESH_SCRIPT, json.dumps(SIGN_MOLECULES)], env=env,
                         capture_output=True, text=True, timeout=300, check=True)
    return json.loads(run.stdout)


def other_cores():
    """Core types the CPU runs besides the one this process would use: the
    project's choice for the second test run, and Haswell (AVX2 with FMA),
    whose kernels flipped orbital signs before the convention."""
    env = dict(os.environ, PYTHONPATH=str(pathlib.Path(tessanor.__file__).parents[1]))
    chosen = subprocess.run([sys.executable, str(ROOT / "scripts" / "tools" / "other_blas_core.py")], env=env,
                            capture_output=True, text=True, timeout=300, check=True).stdout.split()
    if not chosen:
        return []
    with open("/proc/cpuinfo") as info:
        flags = next((line.split(":", 1)[1].split() for line in info if line.startswith("flags")), [])
    if "avx2" in flags and "fma" in flags and os.environ.get("OPENBLAS_CORETYPE", "").lower() != "haswell":
        chosen.append("Haswell")
    return sorted(set(chosen))


def test_meshes_of_non_degenerate_orbitals_do_not_follow_the_blas_kernel():
    if platform.machine() != "x86_64":
        pytest.skip("OpenBLAS core types are an x86-64 matter")
    cores = other_cores()
    if not cores:
        pytest.skip("this OpenBLAS cannot switch kernels")
    reference = meshes_under(None)
    # Only the vertices' float32 rounding separates two kernels' meshes (a
    # few 1e-7 Å at these coordinates); a flipped sign moves whole lobes by
    # ångströms or changes the triangle count.
    tol = 1e-5
    for core in cores:
        other = meshes_under(core)
        for (energies, ref_meshes), (_, meshes) in zip(reference, other):
            for k, (a, b) in enumerate(zip(ref_meshes, meshes)):
                # A degenerate level's orbitals may still rotate within it.
                if any(abs(energies[k] - energies[j]) < 1e-6 for j in (k - 1, k + 1) if 0 <= j < len(energies)):
                    continue
                assert a["num_triangles"] == b["num_triangles"], (core, k)
                assert a["indices"] == b["indices"], (core, k)
                assert max((abs(p - q) for p, q in zip(a["vertices"], b["vertices"])), default=0.0) < tol, (core, k)
                assert max((abs(p - q) for p, q in zip(a["normals"], b["normals"])), default=0.0) < tol, (core, k)
