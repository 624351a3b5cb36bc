import pytest

import tessanor


def test_graph_features_benzene():
    r = tessanor.graph_features("c1ccccc1")
    assert r.aromatic_atoms == [True] * 6 + [False] * 6
    assert r.aromatic_bonds == [(0, 1), (1, 2), (2, 3), (3, 4), (4, 5), (5, 0)]
    assert r.tagged_tetrahedral_centers == [] and r.inferred_tetrahedral_centers == []
    assert repr(r) == "GraphFeatureAnalysis(aromatic_atoms=6, tagged_centers=0, inferred_centers=0)"
    assert str(r) == repr(r)


@pytest.mark.parametrize(
    "smiles, tagged, inferred",
    [("F[C@H](Cl)Br", [1], [1]), ("FC(Cl)Br", [], [1]), ("FC(F)(Cl)Br", [], [1]), ("ClCCl", [], []),
     ("C", [], []), ("", [], [])],
)
def test_graph_features_centres(smiles, tagged, inferred):
    r = tessanor.graph_features(smiles)
    assert r.tagged_tetrahedral_centers == tagged
    assert r.inferred_tetrahedral_centers == inferred


def test_graph_features_refuses_bad_smiles_with_value_error():
    with pytest.raises(ValueError, match=r"^Expected '\)'$"):
        tessanor.graph_features("C(C")
    assert tessanor.graph_features.__text_signature__ == "(smiles)"
