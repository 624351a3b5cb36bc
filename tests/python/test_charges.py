import json
import pathlib
import re

import pytest

import tessanor

DATA = pathlib.Path(__file__).resolve().parents[1] / "data" / "gasteiger_rdkit.json"
REFERENCE = json.loads(DATA.read_text())["molecules"]


@pytest.mark.parametrize("mol", REFERENCE, ids=[m["smiles"] for m in REFERENCE])
def test_agree_with_independent_implementation(mol):
    result = tessanor.charges(mol["smiles"])
    assert result.charges == pytest.approx(mol["charges"], abs=1e-6)
    assert (result.iterations, result.converged) == (6, False)


def test_ethanol_has_nine_charges_summing_to_total():
    result = tessanor.charges("CCO")
    assert len(result.charges) == 9
    assert sum(result.charges) == pytest.approx(result.total_charge, abs=1e-15)
    assert result.total_charge == pytest.approx(0.0, abs=1e-12)


def test_methane_hydrogens_are_equal_and_positive():
    result = tessanor.charges("C")
    assert result.charges[0] < 0
    assert len(set(result.charges[1:])) == 1 and result.charges[1] > 0
    assert (result.iterations, result.converged) == (6, False)


def test_hydrogen_molecule_converges_at_once():
    result = tessanor.charges("[H][H]")
    assert (result.charges, result.iterations, result.converged) == ([0.0, 0.0], 1, True)


def test_ammonium_keeps_its_formal_charge():
    assert tessanor.charges("[NH4+]").total_charge == pytest.approx(1.0, abs=1e-12)


@pytest.mark.parametrize("smiles, message", [("C[Ti]", "No Gasteiger parameters for element Z=22"),
                                             ("C*", "No Gasteiger parameters for element Z=0"),
                                             ("C(C", "Expected ')'")])
def test_errors_are_runtime_errors(smiles, message):
    with pytest.raises(RuntimeError, match="^" + re.escape(message) + "$"):
        tessanor.charges(smiles)


def test_representation():
    text = repr(tessanor.charges("CCO"))
    assert re.fullmatch(r"ChargeResult\(n_atoms=9, total_charge=-?0\.0000, iterations=6, converged=false\)", text)
    assert tessanor.charges.__text_signature__ == "(smiles)"
    assert type(tessanor.charges("C")).__name__ == "ChargeResultPy"
