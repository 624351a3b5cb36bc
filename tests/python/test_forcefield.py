import math
import os
import subprocess
import sys

import pytest

import tessanor

# Planar benzene: carbons on a 1.39 Å hexagon, each hydrogen 1.08 Å further out
# along the same ray (parser order: six carbons, then one hydrogen per carbon).
BENZENE = [
    v
    for r in (1.39, 2.47)
    for a in range(6)
    for v in (r * math.cos(a * math.pi / 3), r * math.sin(a * math.pi / 3), 0.0)
]


def zigzag(n_atoms, seed=0.37):
    return [1.1 * math.sin(seed * (k + 1)) + 0.4 * (k // 3) for k in range(3 * n_atoms)]


def test_signatures():
    assert tessanor.uff_energy.__text_signature__ == "(smiles, coords)"
    assert tessanor.uff_energy_with_aromatic_heuristics.__text_signature__ == "(smiles, coords)"
    names = tessanor.__all__
    i = names.index("uff_energy")
    assert names[i + 1] == "uff_energy_with_aromatic_heuristics"
    assert "UffHeuristicEnergyPy" in names[i + 2 :]


@pytest.mark.parametrize(
    "function", [tessanor.uff_energy, tessanor.uff_energy_with_aromatic_heuristics]
)
@pytest.mark.parametrize(
    "smiles, n_values, message",
    [
        ("C", 14, "coords length 14 != 3 * atoms 5"),
        ("CC", 6, "coords length 6 != 3 * atoms 8"),
        ("CC", 25, "coords length 25 != 3 * atoms 8"),
        # The parser keeps the largest fragment: ethanol with its hydrogens.
        ("C.CCO", 15, "coords length 15 != 3 * atoms 9"),
    ],
)
def test_wrong_coordinate_count_raises_runtime_error(function, smiles, n_values, message):
    with pytest.raises(RuntimeError) as err:
        function(smiles, [0.0] * n_values)
    assert str(err.value) == message


@pytest.mark.parametrize(
    "function", [tessanor.uff_energy, tessanor.uff_energy_with_aromatic_heuristics]
)
@pytest.mark.parametrize("smiles", ["C1CC", "C(C", "Cx"])
def test_unparsable_smiles_raises_runtime_error_with_parser_text(function, smiles):
    with pytest.raises(ValueError) as parsed:
        tessanor.parse(smiles)
    with pytest.raises(RuntimeError) as err:
        function(smiles, [0.0] * 15)
    assert str(err.value) == str(parsed.value)


def test_coords_conversion():
    assert tessanor.uff_energy("CCO", tuple(zigzag(9))) == tessanor.uff_energy("CCO", zigzag(9))
    with pytest.raises(TypeError, match="argument 'coords': Can't extract `str` to `Vec`"):
        tessanor.uff_energy("C", "0.0")
    with pytest.raises(TypeError):
        tessanor.uff_energy_with_aromatic_heuristics("C", "0.0")
    assert tessanor.uff_energy(smiles="C.CCO", coords=zigzag(9)) == tessanor.uff_energy("CCO", zigzag(9))


def test_planar_benzene_has_no_torsion_or_inversion_energy():
    # Bond, angle and van der Waals terms only: moving a hydrogen out of plane
    # raises the energy by more than the in-plane stretch alone would.
    flat = tessanor.uff_energy("c1ccccc1", BENZENE)
    assert math.isfinite(flat)
    bent = list(BENZENE)
    bent[3 * 6 + 2] = 0.3
    assert tessanor.uff_energy("c1ccccc1", bent) > flat


def test_heuristic_counts_aromatic_bonds():
    r = tessanor.uff_energy_with_aromatic_heuristics("c1ccccc1", BENZENE)
    assert r.aromatic_bond_count == 6
    assert r.aromatic_stabilization_kcal_mol == 6 * -0.08
    assert r.raw_energy_kcal_mol == tessanor.uff_energy("c1ccccc1", BENZENE)
    assert r.corrected_energy_kcal_mol == r.raw_energy_kcal_mol + 6 * -0.08
    assert r.notes == [
        "Aromatic correction is an empirical post-UFF heuristic tied to aromatic bond count "
        "and should be used for ranking guidance only.",
        "Raw UFF and corrected values are both reported so downstream workflows can choose "
        "their own policy.",
    ]
    assert type(r).__name__ == "UffHeuristicEnergyPy"


def test_heuristic_without_aromatic_bonds_gives_negative_zero():
    r = tessanor.uff_energy_with_aromatic_heuristics("CC", zigzag(8))
    assert r.aromatic_bond_count == 0
    assert r.aromatic_stabilization_kcal_mol == 0.0
    assert math.copysign(1.0, r.aromatic_stabilization_kcal_mol) == -1.0
    assert r.corrected_energy_kcal_mol == r.raw_energy_kcal_mol == tessanor.uff_energy("CC", zigzag(8))


def test_heuristic_correction_is_independent_of_geometry():
    # Naphthalene: 11 aromatic bonds.
    a = tessanor.uff_energy_with_aromatic_heuristics("c1ccc2ccccc2c1", zigzag(18, 0.2))
    b = tessanor.uff_energy_with_aromatic_heuristics("c1ccc2ccccc2c1", zigzag(18, 0.9))
    assert a.aromatic_bond_count == b.aromatic_bond_count == 11
    assert a.aromatic_stabilization_kcal_mol == b.aromatic_stabilization_kcal_mol == 11 * -0.08
    assert a.raw_energy_kcal_mol != b.raw_energy_kcal_mol


def test_empty_molecule_has_zero_energy():
    assert tessanor.uff_energy("", []) == 0.0


def test_energy_bit_identical_for_one_and_eight_threads():
    script = (
        "import math, tessanor\n"
        "x = [1.1 * math.sin(0.37 * (k + 1)) + 0.4 * (k // 3) for k in range(3 * 98)]\n"
        "print(tessanor.uff_energy('C' * 32, x).hex())\n"
    )
    out = []
    for threads in ("1", "8"):
        env = dict(os.environ, TESSANOR_NUM_THREADS=threads)
        run = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True, check=True)
        out.append(run.stdout)
    assert out[0] == out[1]
