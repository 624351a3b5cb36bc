"""optimize: minima of the force fields against an independent minimiser on the
same surface, constraints, the step limit and the refusals."""
import json
import math
import pathlib

import pytest

import tessanor

DATA = json.loads((pathlib.Path(__file__).resolve().parents[1] / "data" / "optimize_minima.json").read_text())
MOLECULES = DATA["molecules"]
BUTANE = next(m for m in MOLECULES if m["name"] == "butane")
KCAL_PER_HARTREE = 627.5094740631
BOHR_PER_ANGSTROM = 1.8897259886


def dihedral(x, i, j, k, l):
    p = [x[3 * a:3 * a + 3] for a in (i, j, k, l)]
    b1 = [p[1][c] - p[0][c] for c in range(3)]
    b2 = [p[2][c] - p[1][c] for c in range(3)]
    b3 = [p[3][c] - p[2][c] for c in range(3)]

    def cross(u, v):
        return [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]

    def dot(u, v):
        return sum(a * b for a, b in zip(u, v))

    n1, n2 = cross(b1, b2), cross(b2, b3)
    return math.degrees(math.atan2(math.sqrt(dot(b2, b2)) * dot(b1, n2), dot(n1, n2)))


def distance(x, i, j):
    return math.dist(x[3 * i:3 * i + 3], x[3 * j:3 * j + 3])


def largest_atom_gradient(energy, smiles, x, h=1e-4):
    """Central differences of the energy (kcal/mol/Å), largest atom norm in Eh/bohr."""
    worst = 0.0
    for a in range(len(x) // 3):
        g = []
        for c in range(3):
            plus, minus = list(x), list(x)
            plus[3 * a + c] += h
            minus[3 * a + c] -= h
            g.append((energy(smiles, plus) - energy(smiles, minus)) / (2 * h))
        worst = max(worst, math.sqrt(sum(v * v for v in g)))
    return worst / KCAL_PER_HARTREE / BOHR_PER_ANGSTROM


# Every run converges: MMFF94's linear bend takes a nitrile's C-C≡N without a
# cusp. The MMFF94 reference is RDKit's MMFFOptimizeMolecule from the same start.
CUSP = set()
OTHER_MINIMUM = {}


@pytest.mark.parametrize("method", ["uff", "mmff94"])
@pytest.mark.parametrize("molecule", MOLECULES, ids=lambda m: m["name"])
def test_minimum_is_no_higher_than_an_independent_minimiser_reaches(molecule, method):
    # The reference is SciPy's L-BFGS-B on the same energy from the same start
    # (scripts/reference/optimize_minima_reference.py). With the tight criteria
    # (largest gradient 1.5e-5 Eh/bohr) the energy left above a minimum is far
    # below 1e-3 kcal/mol even along a torsion of 0.005 Eh/rad².
    r = tessanor.optimize(molecule["elements"], molecule["coords"], method, smiles=molecule["smiles"],
                          convergence="tight", max_steps=1000)
    key = (molecule["name"], method)
    assert r.converged == (key not in CUSP), (r.steps, r.max_gradient)
    if key in CUSP:
        # SciPy does not converge there either: the reference says so, with no digits.
        assert molecule[f"{method}_minimum_kcal_mol"] == "does not converge"
        assert r.energy < molecule[f"{method}_start_kcal_mol"]
    else:
        bound = OTHER_MINIMUM.get(key, molecule[f"{method}_minimum_kcal_mol"])
        assert r.energy <= bound + 1e-3
    assert r.energy_unit == "kcal/mol" and r.method == method
    assert r.energies[0] == molecule[f"{method}_start_kcal_mol"] and r.energies[-1] == r.energy


@pytest.mark.parametrize("method, energy", [("uff", tessanor.uff_energy), ("mmff94", tessanor.mmff94_energy)])
@pytest.mark.parametrize("molecule", [m for m in MOLECULES if m["name"] in ("ethanol", "aspirin", "acetate")],
                         ids=lambda m: m["name"])
def test_default_criteria_leave_a_gradient_below_their_bound(molecule, method, energy):
    r = tessanor.optimize(molecule["elements"], molecule["coords"], method, smiles=molecule["smiles"])
    assert r.converged
    assert r.gradient_evaluations >= r.steps + 1
    # Checked on central differences of the energy itself, not the optimiser's gradient.
    assert largest_atom_gradient(energy, molecule["smiles"], r.coords) < 4.5e-4 * 1.05
    assert r.max_gradient < 4.5e-4 and r.rms_gradient < 3e-4


def test_hydrogen_molecule_reaches_the_uff_bond_length():
    # UFF's H_ radius 0.354 Å: a single H–H bond has r0 = 0.708 Å (no order or
    # electronegativity correction between like atoms), and no other term acts.
    r = tessanor.optimize([1, 1], [0.0, 0.0, 0.0, 0.0, 0.0, 0.9], "uff", smiles="[H][H]", convergence="tight")
    assert r.converged
    assert distance(r.coords, 0, 1) == pytest.approx(0.708, abs=1e-4)
    assert r.energy == pytest.approx(0.0, abs=1e-6)


@pytest.mark.parametrize("method", ["uff", "gfn2"])
def test_default_criteria_are_geometrics_beside_mmff94(method):
    # convergence=None is "tight" on MMFF94 only; every other method keeps
    # the "default" criteria, bit for bit.
    args = (BUTANE["elements"], BUTANE["coords"], method)
    named = tessanor.optimize(*args, smiles="CCCC", convergence="default")
    unnamed = tessanor.optimize(*args, smiles="CCCC")
    assert unnamed.coords == named.coords and unnamed.energies == named.energies


@pytest.mark.parametrize("target", [60.0, 120.0, -100.0, 180.0])
def test_held_dihedral_ends_within_a_tenth_of_a_degree(target):
    x = BUTANE["coords"]
    r = tessanor.optimize(BUTANE["elements"], x, "uff", smiles="CCCC", constraints={"dihedrals": [(0, 1, 2, 3, target)]})
    assert r.converged
    miss = (dihedral(r.coords, 0, 1, 2, 3) - target + 180.0) % 360.0 - 180.0
    assert abs(miss) < 0.1


def test_fixed_atoms_do_not_move_and_held_bond_and_angle_hold():
    x = BUTANE["coords"]
    fixed = [0, 4, 5]
    r = tessanor.optimize(BUTANE["elements"], x, "mmff94", smiles="CCCC",
                          constraints={"fixed": fixed, "bonds": [(1, 2, 1.60)], "angles": [(0, 1, 2, 100.0)]})
    assert r.converged
    for a in fixed:
        assert r.coords[3 * a:3 * a + 3] == x[3 * a:3 * a + 3]
    assert distance(r.coords, 1, 2) == pytest.approx(1.60, abs=1e-4)
    b, c = [r.coords[3 + k] - r.coords[k] for k in range(3)], [r.coords[6 + k] - r.coords[3 + k] for k in range(3)]
    cos = -sum(p * q for p, q in zip(b, c)) / math.hypot(*b) / math.hypot(*c)
    assert math.degrees(math.acos(cos)) == pytest.approx(100.0, abs=0.01)
    free = tessanor.optimize(BUTANE["elements"], x, "mmff94", smiles="CCCC")
    assert r.energy > free.energy


@pytest.mark.parametrize("fixed", [[], [0, 10, 151]])
def test_a_large_molecule_reaches_a_minimum_by_differences_of_its_energy(fixed):
    # 152 atoms: past the size where steps are taken in Cartesians.
    smiles = "C" * 50
    m = tessanor.embed(smiles, seed=1)
    r = tessanor.optimize(m.elements, m.coords, "uff", smiles=smiles, max_steps=2000,
                          constraints={"fixed": fixed} if fixed else None)
    assert r.converged
    for a in fixed:
        assert r.coords[3 * a:3 * a + 3] == m.coords[3 * a:3 * a + 3]
    if not fixed:
        assert largest_atom_gradient(tessanor.uff_energy, smiles, r.coords) < 4.5e-4 * 1.05


def test_separate_molecules_stay_apart_and_stop_at_once():
    # Two relaxed waters 20 Å apart: geomeTRIC stops after 4 evaluations with
    # them where they were; nothing between them is worth a step.
    water = tessanor.optimize([8, 1, 1], [0.0, 0.0, 0.0, 0.96, 0.0, 0.0, -0.24, 0.93, 0.0], "gfn2")
    x = list(water.coords)
    pair = x + [v + (20.0 if k % 3 == 0 else 0.0) for k, v in enumerate(x)]
    r = tessanor.optimize([8, 1, 1, 8, 1, 1], pair, "gfn2")
    assert r.converged and r.gradient_evaluations <= 4
    assert distance(r.coords, 0, 3) == pytest.approx(20.0, abs=0.01)


def place(a, b, c, r, angle, dihedral):
    """The atom d with |cd| = r, angle b-c-d and dihedral a-b-c-d in degrees."""
    def sub(u, v):
        return [p - q for p, q in zip(u, v)]

    def cross(u, v):
        return [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]

    def unit(u):
        n = math.hypot(*u)
        return [p / n for p in u]
    bc = unit(sub(c, b))
    n = unit(cross(sub(b, a), bc))
    m = cross(n, bc)
    t, p = math.radians(angle), math.radians(dihedral)
    d = [-r * math.cos(t), r * math.sin(t) * math.cos(p), r * math.sin(t) * math.sin(p)]
    return [c[k] + d[0] * bc[k] + d[1] * m[k] + d[2] * n[k] for k in range(3)]


def acetone_with_methyls_turned(dihedral):
    """Planar C2v acetone, each methyl's in-plane H at O=C-C-H = `dihedral`."""
    c, o = [0.0, 0.0, 0.0], [0.0, 1.21, 0.0]
    m1 = [1.51 * math.sin(math.radians(120.0)), 1.51 * math.cos(math.radians(120.0)), 0.0]
    m2 = [-m1[0], m1[1], 0.0]
    atoms = [(6, c), (8, o), (6, m1), (6, m2)]
    for m in (m1, m2):
        atoms += [(1, place(o, c, m, 1.09, 109.5, dihedral + turn)) for turn in (0.0, 120.0, -120.0)]
    return [z for z, _ in atoms], [v for _, p in atoms for v in p]


def test_check_minimum_leaves_a_saddle_that_the_criteria_accept():
    # With each methyl's in-plane H turned away from O (as in Baker's acetone
    # start) the symmetric start keeps every gradient along the methyl
    # rotations zero: the criteria hold at a saddle of two imaginary modes.
    elements, x = acetone_with_methyls_turned(180.0)
    plain = tessanor.optimize(elements, x, "gfn2")
    assert plain.converged and plain.lowest_frequency is None and plain.saddle_escapes == 0
    checked = tessanor.optimize(elements, x, "gfn2", check_minimum=True)
    assert checked.converged and checked.saddle_escapes >= 1
    assert checked.energy < plain.energy
    # The Hessian from differences of energies at the end (independent of the
    # Lanczos search): no mode below -20 cm-1, and the search's lowest mode
    # within 5 cm-1 of its lowest.
    for result, saddle in ((plain, True), (checked, False)):
        modes = sorted(m.frequency_cm1 for m in tessanor.vibrational_analysis(elements, result.coords, "xtb").modes
                       if abs(m.frequency_cm1) > 1.0)
        assert (modes[0] < -20.0) == saddle
    assert checked.lowest_frequency == pytest.approx(modes[0], abs=5.0)
    # It ends where the other symmetric start (each methyl eclipsing the C=O
    # with one H) ends when checked too.
    near = tessanor.optimize(*acetone_with_methyls_turned(0.0), "gfn2", check_minimum=True)
    assert checked.energy == pytest.approx(near.energy, abs=1e-6 * 27.211)


def test_step_limit_returns_the_last_geometry_unconverged():
    m = next(m for m in MOLECULES if m["name"] == "aspirin")
    r = tessanor.optimize(m["elements"], m["coords"], "uff", smiles=m["smiles"], max_steps=2)
    assert not r.converged and r.steps == 2
    assert r.energy == tessanor.uff_energy(m["smiles"], r.coords)
    assert r.energy < r.energies[0]
    assert any("not converged" in n for n in r.notes)


def test_loose_criteria_stop_no_later_than_default_ones():
    m = next(m for m in MOLECULES if m["name"] == "paracetamol")
    loose = tessanor.optimize(m["elements"], m["coords"], "uff", smiles=m["smiles"], convergence="loose")
    default = tessanor.optimize(m["elements"], m["coords"], "uff", smiles=m["smiles"])
    assert loose.converged and default.converged
    assert loose.steps <= default.steps


@pytest.mark.parametrize("kwargs, error, text", [
    ({"method": "b3lyp"}, ValueError, "unknown method 'b3lyp'"),
    ({"method": "uff", "smiles": None}, ValueError, "uff needs smiles"),
    ({"method": "mmff94", "smiles": None}, ValueError, "mmff94 needs smiles"),
    ({"method": "dft", "dft_method": "b3lyp"}, ValueError, "dft_method: unknown functional 'b3lyp'"),
    ({"constraints": {"fixed": [3]}}, ValueError, "fixed atom 3 does not exist"),
    ({"constraints": {"bonds": [(0, 7, 1.0)]}}, ValueError, "names atom 7, which does not exist"),
    ({"constraints": {"dihedrals": [(0, 1, 2, 1.0)]}}, ValueError, "4 atom indices and a value"),
    ({"constraints": {"torsions": []}}, ValueError, "unknown key 'torsions'"),
    ({"coords": [0.0, 0.0, math.nan, 0.96, 0.0, 0.0, -0.24, 0.93, 0.0]}, ValueError, "coords[2] is nan"),
    ({"max_steps": 0}, ValueError, "max_steps must be > 0"),
    ({"max_steps": -3}, ValueError, "max_steps must be > 0"),
    ({"convergence": "gau"}, ValueError, "unknown convergence 'gau'"),
    ({"elements": [8, 1, 6]}, ValueError, "elements"),
    ({"uhf": 2}, ValueError, "uhf must be 0 for uff"),
    ({"check_minimum": True, "constraints": {"bonds": [(0, 1, 1.0)]}}, ValueError,
     "check_minimum takes no held bond, angle or dihedral"),
    ({"check_minimum": 1}, TypeError, "check_minimum"),
])
def test_bad_input_is_refused_before_any_work(kwargs, error, text):
    args = {"elements": [8, 1, 1], "coords": [0.0, 0.0, 0.0, 0.96, 0.0, 0.0, -0.24, 0.93, 0.0], "method": "uff",
            "smiles": "O"}
    with pytest.raises(error, match=__import__("re").escape(text)):
        tessanor.optimize(**{**args, **kwargs})


@pytest.mark.parametrize("method, energy", [("uff", tessanor.uff_energy), ("mmff94", tessanor.mmff94_energy)])
def test_energy_and_gradient_is_the_energy_and_its_central_difference(method, energy):
    m = next(m for m in MOLECULES if m["name"] == "acetic_acid")
    r = tessanor.energy_and_gradient(m["elements"], m["coords"], method, smiles=m["smiles"])
    assert r.energy == energy(m["smiles"], m["coords"])
    assert r.energy_unit == "kcal/mol" and r.method == method and r.analytic_gradient
    h = 1e-5
    for k in range(len(m["coords"])):
        plus, minus = list(m["coords"]), list(m["coords"])
        plus[k] += h
        minus[k] -= h
        fd = (energy(m["smiles"], plus) - energy(m["smiles"], minus)) / (2 * h)
        assert r.gradient[k] == pytest.approx(fd, abs=1e-5 * max(1.0, abs(fd)))


def test_energy_and_gradient_refuses_as_optimize_does():
    with pytest.raises(ValueError, match="uff needs smiles"):
        tessanor.energy_and_gradient([8, 1, 1], [0.0, 0.0, 0.0, 0.96, 0.0, 0.0, -0.24, 0.93, 0.0], "uff")
    with pytest.raises(ValueError, match="unknown method"):
        tessanor.energy_and_gradient([8, 1, 1], [0.0, 0.0, 0.0, 0.96, 0.0, 0.0, -0.24, 0.93, 0.0], "mp2")


def test_dft_energy_and_gradient_is_dft_calculates():
    water = next(m for m in MOLECULES if m["name"] == "water")
    for functional in ("pbe", "svwn"):
        r = tessanor.energy_and_gradient(water["elements"], water["coords"], "dft", dft_method=functional)
        single = tessanor.alpha.dft_calculate(water["elements"], water["coords"], method=functional, gradient=True)
        assert r.energy_unit == "eV" and r.method == "dft" and r.analytic_gradient
        assert r.energy == single.energy
        assert r.gradient == list(single.gradient)


# ---- GFN2 against geomeTRIC with tblite ----

GFN2 = json.loads((pathlib.Path(__file__).resolve().parents[1] / "data" / "optimize_gfn2_geometric.json").read_text())
EV_PER_HARTREE = 27.21138505


@pytest.mark.parametrize("molecule", GFN2["molecules"], ids=lambda m: m["name"])
def test_gfn2_minimum_is_geometrics_or_lower_and_a_true_minimum(molecule):
    # geomeTRIC (TRIC, default criteria) drove tblite's GFN2-xTB from the same
    # start (scripts/reference/optimize_gfn2_reference.py). Our energy there is
    # the bound: the two GFN2s differ by up to 7e-4 Eh, their minima by far less.
    elements = molecule["elements"]
    r = tessanor.optimize(elements, molecule["coords"], "gfn2")
    assert r.converged and r.energy_unit == "eV"
    at_reference = tessanor.gfn2_calculate(elements, molecule["geometric_coords"]).total_energy
    assert r.energy / EV_PER_HARTREE <= at_reference / EV_PER_HARTREE + 1e-6
    # Stationary by the central differences of the energy alone, and no
    # imaginary mode beyond the rigid motions' noise.
    a = tessanor.vibrational_analysis(elements, r.coords, method="xtb")
    assert a.max_gradient_hartree_bohr < 4.5e-4
    assert min(m.frequency_cm1 for m in a.modes if m.is_real) > -20.0


def without_rigid_motions(gradient, coords):
    """The gradient less its projection on the three translations and three rotations of the atoms."""
    n = len(coords) // 3
    centre = [sum(coords[3 * i + k] for i in range(n)) / n for k in range(3)]
    modes = []
    for k in range(3):
        modes.append([1.0 if j % 3 == k else 0.0 for j in range(3 * n)])
    for axis in range(3):
        mode = []
        for i in range(n):
            r = [coords[3 * i + k] - centre[k] for k in range(3)]
            e = [1.0 if k == axis else 0.0 for k in range(3)]
            mode += [e[1] * r[2] - e[2] * r[1], e[2] * r[0] - e[0] * r[2], e[0] * r[1] - e[1] * r[0]]
        modes.append(mode)
    basis = []  # Gram-Schmidt
    for mode in modes:
        for b in basis:
            dot = sum(x * y for x, y in zip(mode, b))
            mode = [x - dot * y for x, y in zip(mode, b)]
        norm = math.sqrt(sum(x * x for x in mode))
        if norm > 1e-8:
            basis.append([x / norm for x in mode])
    out = list(gradient)
    for b in basis:
        dot = sum(x * y for x, y in zip(out, b))
        out = [x - dot * y for x, y in zip(out, b)]
    return out


@pytest.mark.parametrize("method, energy, hartree_per_unit", [
    ("gfn1", lambda e, x: tessanor.gfn1_calculate(e, x).total_energy, 1 / EV_PER_HARTREE),
    # PM3's eV: the rounded hartree of its parameters, 27.21 eV.
    ("pm3", lambda e, x: tessanor.pm3_calculate(e, x).total_energy, 1 / 27.21),
    ("hf3c", lambda e, x: tessanor.hf3c_calculate(e, x, n_cis_states=0).energy, 1.0),
    ("dft", lambda e, x: tessanor.alpha.dft_calculate(e, x).energy, 1 / 27.211386245988),
    ("dft:svwn", lambda e, x: tessanor.alpha.dft_calculate(e, x, method="svwn").energy, 1 / 27.211386245988),
])
def test_gfn1_pm3_hf3c_and_dft_minima_are_stationary_by_differences_of_their_energy(method, energy, hartree_per_unit):
    water = next(m for m in MOLECULES if m["name"] == "water")
    method, _, functional = method.partition(":")
    r = tessanor.optimize(water["elements"], water["coords"], method, dft_method=functional or "pbe")
    assert r.converged and r.method == method
    assert r.energy == pytest.approx(energy(water["elements"], r.coords), abs=1e-9)
    h = 1e-4
    slopes = []
    for k in range(len(r.coords)):
        plus, minus = list(r.coords), list(r.coords)
        plus[k] += h
        minus[k] -= h
        slopes.append((energy(water["elements"], plus) - energy(water["elements"], minus)) / (2 * h))
    # The Kohn-Sham grid is fixed in space, so its energy changes slightly as the molecule turns
    # (a torque of about 3e-4 hartree/bohr on water); the optimiser, like the criteria, counts
    # only what rigid translations and rotations leave, and so does this check.
    internal = without_rigid_motions(slopes, r.coords)
    assert max(abs(g) for g in internal) * hartree_per_unit / BOHR_PER_ANGSTROM < 4.5e-4


# Two atoms on one point are refused by every method of the registry, by number,
# before the method runs (the force fields would otherwise take 300 steps).
@pytest.mark.parametrize("method", [m.name for m in tessanor.methods()])
def test_coincident_atoms_are_refused_by_every_method(method):
    elements = [8, 1, 1]
    coords = [0.0, 0.0, 0.0, 0.96, 0.0, 0.0, 0.96, 0.0, 0.0]
    smiles = "O" if next(m for m in tessanor.methods() if m.name == method).needs_smiles else None
    for call in (tessanor.optimize, tessanor.energy_and_gradient):
        with pytest.raises(RuntimeError, match="^atoms 1 and 2 coincide$"):
            call(elements, coords, method=method, smiles=smiles)


@pytest.mark.parametrize("atoms, named", [((0, 1, 2, 3), "0-1-2"), ((3, 2, 1, 0), "3-2-1"), ((1, 2, 3, 0), "1-2-3")])
def test_a_dihedral_of_collinear_atoms_is_refused_by_name(atoms, named):
    # Four carbons of but-2-yne on one line: no dihedral among them has a value.
    m = tessanor.embed("CC#CC", 1)
    r = tessanor.optimize(list(m.elements), list(m.coords), method="uff", smiles="CC#CC")
    with pytest.raises(ValueError, match=rf"^constraints: dihedral {'-'.join(map(str, atoms))} is undefined at the start "
                                         rf"geometry: atoms {named} are collinear \(angle 1[78]\d\.\d°\)$"):
        tessanor.optimize(list(m.elements), r.coords, method="uff", smiles="CC#CC",
                          constraints={"dihedrals": [(*atoms, 60.0)]})
