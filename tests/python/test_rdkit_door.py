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


# Drug-like molecules with stereocentres, an E double bond, and ions.
DRUG_LIKE = [
    "CC(=O)Oc1ccccc1C(=O)O",
    "CC(C)Cc1ccc(cc1)[C@@H](C)C(=O)O",
    "CN1CCC[C@H]1c1cccnc1",
    "C[C@H]([NH3+])C(=O)[O-]",
    "C/C=C/C(=O)[O-]",
    "CC(C)NC[C@H](O)COc1cccc2ccccc12",
]


def stereo_smiles(mol):
    return Chem.MolToSmiles(Chem.RemoveHs(mol))


@pytest.mark.parametrize("method", ["mmff94", "uff"])
def test_an_sdf_optimised_and_written_back_keeps_bonds_charges_and_stereo(tmp_path, method):
    source = Chem.SDWriter(str(tmp_path / "in.sdf"))
    for s in DRUG_LIKE:
        source.write(trdkit.to_mol(tessanor.embed(s, 5)))
    source.close()
    read = list(Chem.SDMolSupplier(str(tmp_path / "in.sdf"), removeHs=False))
    out = Chem.SDWriter(str(tmp_path / "out.sdf"))
    for mol in read:
        smiles, elements, coords = trdkit.from_mol(mol)
        result = tessanor.optimize(elements, coords, method=method, smiles=smiles)
        assert result.converged
        out.write(trdkit.to_mol(smiles, result.coords))
    out.close()
    back = list(Chem.SDMolSupplier(str(tmp_path / "out.sdf"), removeHs=False))
    for before, after, s in zip(read, back, DRUG_LIKE):
        assert stereo_smiles(before) == stereo_smiles(Chem.MolFromSmiles(s))
        assert stereo_smiles(after) == stereo_smiles(before)
        assert sorted(a.GetFormalCharge() for a in after.GetAtoms()) == sorted(a.GetFormalCharge() for a in before.GetAtoms())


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
