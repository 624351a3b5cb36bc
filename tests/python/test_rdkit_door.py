"""tessanor.rdkit: molecules to and from RDKit, in this library's atom order."""
import pathlib

import pytest

import tessanor

Chem = pytest.importorskip("rdkit.Chem")
trdkit = pytest.importorskip("tessanor.rdkit")

DATA = pathlib.Path(__file__).resolve().parent.parent / "data"


@pytest.mark.parametrize("smiles", ["CCO", "c1ccccc1O", "C[C@H](N)C(=O)O", "C/C=C/C", "C[NH3+]", "OC(=O)c1ccccc1OC(C)=O"])
def test_to_mol_then_from_mol_gives_the_atoms_back(smiles):
    conformer = tessanor.embed(smiles, 3)
    mol = trdkit.to_mol(conformer)
    assert [a.GetAtomicNum() for a in mol.GetAtoms()] == list(conformer.elements)
    assert mol.GetConformer().GetPositions().ravel().tolist() == list(conformer.coords)
    back_smiles, elements, coords = trdkit.from_mol(mol)
    assert back_smiles == Chem.MolToSmiles(Chem.MolFromSmiles(smiles))
    # The same atoms with the same positions, in the order parse gives the written SMILES.
    assert elements == [a["element"] for a in tessanor.parse(back_smiles)["atoms"]]
    assert sorted(zip(elements, zip(*[iter(coords)] * 3))) == sorted(zip(conformer.elements, zip(*[iter(conformer.coords)] * 3)))


def test_an_sdf_round_trip_keeps_bonds_charges_and_stereo(tmp_path):
    smiles = ["C[C@H](N)C(=O)O", "C/C=C/C(=O)[O-]", "C[N+](C)(C)C"]
    writer = Chem.SDWriter(str(tmp_path / "m.sdf"))
    for s in smiles:
        writer.write(trdkit.to_mol(tessanor.embed(s, 1)))
    writer.close()
    for s, mol in zip(smiles, Chem.SDMolSupplier(str(tmp_path / "m.sdf"), removeHs=False)):
        text, elements, coords = trdkit.from_mol(mol)
        again = trdkit.to_mol(text, coords)
        assert Chem.MolToSmiles(Chem.RemoveHs(again)) == Chem.MolToSmiles(Chem.MolFromSmiles(s))


def test_refusals():
    with pytest.raises(ValueError, match="no conformer"):
        trdkit.from_mol(Chem.MolFromSmiles("CCO"))
    with pytest.raises(TypeError):
        trdkit.from_mol("CCO")
    with pytest.raises(ValueError, match="coords length"):
        trdkit.to_mol("CCO", [0.0] * 6)
    with pytest.raises(ValueError, match="several fragments"):
        trdkit.to_mol("CCO.O", [0.0] * 36)
    with pytest.raises(ValueError, match="failed"):
        trdkit.to_mol(tessanor.embed("C1CC", 1))
