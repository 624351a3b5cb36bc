"""Molecular descriptors and the descriptor-based property model."""
import json
import math
import pathlib

import pytest

import tessanor

DATA = pathlib.Path(__file__).resolve().parent.parent / "data"
RDKIT = json.loads((DATA / "ml_descriptors_rdkit.json").read_text())["molecules"]
# RDKit's bond orders and ring counts of the drug-like set (scripts/reference/rdkit_bond_orders.py).
RDKIT_BONDS = json.loads((DATA / "rdkit_bond_orders.json").read_text())["molecules"]

MASS = {1: 1.008, 5: 10.81, 6: 12.011, 7: 14.007, 8: 15.999, 9: 18.998, 14: 28.086, 15: 30.974,
        16: 32.06, 17: 35.45, 35: 79.904, 53: 126.904}


def table_mass(z):
    return MASS.get(z, 1.5 * z)


def test_descriptors_match_rdkit_on_drug_like_molecules():
    """Counts, Wiener index, cycle rank and Fsp3 from RDKit with explicit
    hydrogens (scripts/reference/ml_descriptor_reference.py); the weight is the table
    sum over RDKit's element list (RDKit's own MolWt uses other masses)."""
    assert len(RDKIT) >= 200
    mismatches = []
    for ref in RDKIT:
        d = tessanor.ml_descriptors(ref["smiles"])
        got = {k: getattr(d, k) for k in ("n_heavy_atoms", "n_hydrogens", "n_bonds", "wiener_index", "n_hba",
                                            "n_hbd", "n_rings", "fsp3")}
        want = {k: ref[k] for k in got}
        if got != want:
            mismatches.append((ref["smiles"], got, want))
        assert d.molecular_weight == pytest.approx(sum(table_mass(z) for z in ref["elements"]), rel=1e-12, abs=1e-9)
        assert d.n_bonds == d.n_heavy_atoms + d.n_hydrogens - 1 + d.n_rings
    assert not mismatches, mismatches[:3]


def test_aromatic_rings_and_rotatable_bonds_match_rdkit():
    """RDKit's NumAromaticRings and its non-strict rotatable-bond count, rings
    written in Kekulé form included (RDKit and the reader both perceive them)."""
    assert len(RDKIT_BONDS) >= 1200
    assert any(r["rings_rewritten"] for r in RDKIT_BONDS)
    mismatches = []
    for ref in RDKIT_BONDS:
        d = tessanor.ml_descriptors(ref["smiles"])
        got = (d.n_aromatic, d.n_rotatable_bonds)
        want = (ref["aromatic_rings"], ref["rotatable_bonds"])
        if got != want:
            mismatches.append((ref["smiles"], got, want))
    assert not mismatches, mismatches[:5]


@pytest.mark.parametrize("smiles,aromatic,rotatable", [
    ("CC", 0, 0),                      # methyl groups turn nothing distinct
    ("Cc1ccccc1", 1, 0),
    ("CC1=CC=CC=C1", 1, 0),            # the same toluene in Kekulé form
    ("O=C1C=CC(=O)C=C1", 0, 0),        # p-benzoquinone: 4 π electrons in the ring
    ("CC(=O)Nc1ccc(O)cc1", 1, 2),      # paracetamol: the amide and N–aryl bonds
    # a xanthene dye: the aromatic periphery around its quinoid ring is no ring
    ("O=C(O)c1ccccc1-c1c2ccc(=O)c(Br)c-2oc2c(Br)c(O)ccc12", 2, 2),
    ("c1ccccc1-c1ccccc1", 2, 1),       # the biaryl bond is single and rotatable
    ("c1ccc2ccccc2c1", 2, 0),
    ("CC#CC", 0, 0),                   # triple-bond ends do not rotate
    ("CCCC#N", 0, 1),
    ("C1CCCCC1", 0, 0),                # ring bonds never rotate
    ("CCCC", 0, 1),
])
def test_counts_follow_their_definitions(smiles, aromatic, rotatable):
    d = tessanor.ml_descriptors(smiles)
    assert (d.n_aromatic, d.n_rotatable_bonds) == (aromatic, rotatable)


def expected_prediction(d):
    """The model's published formulas, recomputed from the descriptors."""
    logp = (0.12 * d.n_heavy_atoms + (-0.23) * d.n_hbd + 0.15 * d.n_rings + 0.08 * d.n_aromatic
            + (-0.31) * d.n_hba + (-0.18) * d.fsp3 + (d.molecular_weight - 100) * 0.005)
    arom = 0.0 if d.n_heavy_atoms == 0 else d.n_aromatic / d.n_heavy_atoms * 0.74
    mr = 0.8 * d.n_aromatic + (1.2 * d.n_rings + 2.536 * d.sum_polarizability)
    logs = logp * (-0.63) + 0.16 + d.molecular_weight * (-0.0062) + 0.066 * d.n_rotatable_bonds - arom
    viol = (logp > 5) + (d.molecular_weight > 500) + (d.n_hbd > 5) + (d.n_hba > 10)
    s = 1.0 if d.molecular_weight <= 500 else min((d.molecular_weight - 500) / 200, 1) * -0.2 + 1.0
    if logp > 5:
        s += min((logp - 5) / 3, 1) * -0.2
    elif logp < -2:
        s += -0.15
    if d.n_hbd > 5:
        s += -0.15
    if d.n_hba > 10:
        s += -0.15
    if d.n_rotatable_bonds >= 11:
        s += min((d.n_rotatable_bonds - 10) / 5, 1) * -0.1
    return logp, mr, logs, viol, min(max(0.05 * d.fsp3 + s, 0.0), 1.0)


def test_predictions_follow_the_formulas_from_the_descriptors():
    seen_violations = set()
    for ref in RDKIT:
        d = tessanor.ml_descriptors(ref["smiles"])
        p = tessanor.ml_predict(ref["smiles"])
        logp, mr, logs, viol, score = expected_prediction(d)
        assert p.logp == pytest.approx(logp, rel=1e-12, abs=1e-12)
        assert p.molar_refractivity == pytest.approx(mr, rel=1e-12)
        assert p.log_solubility == pytest.approx(logs, rel=1e-12, abs=1e-12)
        assert p.lipinski_violations == viol
        assert p.lipinski_passes == (viol < 2)
        assert p.druglikeness == pytest.approx(score, abs=1e-12)
        seen_violations.add(viol)
    assert {0, 1} <= seen_violations


def test_ethane_record_and_prediction():
    d = tessanor.ml_descriptors("CC")
    assert (d.n_heavy_atoms, d.n_hydrogens, d.n_bonds, d.n_rotatable_bonds) == (2, 6, 7, 0)
    assert (d.fsp3, d.n_rings, d.n_hbd, d.n_hba) == (1.0, 0, 0, 0)
    assert d.molecular_weight == pytest.approx(2 * 12.011 + 6 * 1.008, abs=1e-12)
    p = tessanor.ml_predict("CC")
    assert p.logp == pytest.approx(-0.28965, abs=1e-12)
    assert p.molar_refractivity == pytest.approx(19.075792, abs=1e-12)
    # 0.2220455 with the ethane C–C bond counted as rotatable; it is not.
    assert p.log_solubility == pytest.approx(0.1560455, abs=1e-12)
    assert (p.lipinski_violations, p.lipinski_passes, p.druglikeness) == (0, True, 1.0)


@pytest.mark.parametrize("smiles,heavy,hydrogens", [
    ("C", 1, 4),
    ("c1ccccc1", 6, 6),
    ("C1CCCCC1", 6, 12),
    ("[H][H]", 0, 2),
])
def test_hydrogens_are_atoms_of_the_graph(smiles, heavy, hydrogens):
    d = tessanor.ml_descriptors(smiles)
    assert (d.n_heavy_atoms, d.n_hydrogens) == (heavy, hydrogens)


@pytest.mark.parametrize("fn", [tessanor.ml_descriptors, tessanor.ml_predict])
def test_unparsable_smiles_raise_value_error_with_the_parsers_message(fn):
    message = tessanor.embed("C1CC").error
    assert message
    with pytest.raises(ValueError) as err:
        fn("C1CC")
    assert str(err.value) == message
    with pytest.raises(TypeError):
        fn(42)
