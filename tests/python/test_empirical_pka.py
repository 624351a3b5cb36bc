import pytest

import tessanor

NOTES = [
    "Empirical pKa estimates use simple graph environments plus Gasteiger-charge adjustments; values are coarse "
    "screening hints, not publication-grade predictions.",
    "Best use is relative ranking within related congeneric series under similar conditions.",
]


def sites(result):
    return [(s.atom_index, s.site_type, s.environment) for s in result.acidic_sites + result.basic_sites]


def test_acetic_acid():
    result = tessanor.empirical_pka("CC(=O)O")
    assert result.basic_sites == []
    (site,) = result.acidic_sites
    assert (site.atom_index, site.site_type, site.environment, site.confidence) == (
        3, "acidic", "carboxylic_acid_oxygen", 0.82)
    q = tessanor.charges("CC(=O)O").charges[3]
    assert site.estimated_pka == pytest.approx(4.5 - 2 * q, abs=1e-12)
    assert result.notes == NOTES


@pytest.mark.parametrize("smiles, base", [("CN", 10.8), ("CNC", 10.4), ("CN(C)C", 9.8)])
def test_amine_bases(smiles, base):
    result = tessanor.empirical_pka(smiles)
    assert result.acidic_sites == []
    (site,) = result.basic_sites
    assert (site.atom_index, site.site_type, site.environment, site.confidence) == (
        1, "basic", "aliphatic_amine", 0.75)
    q = tessanor.charges(smiles).charges[1]
    assert site.estimated_pka == pytest.approx(base - 2.5 * q, abs=1e-12)


@pytest.mark.parametrize(
    "smiles, expected",
    [
        ("Oc1ccccc1", [(0, "acidic", "phenol_oxygen")]),
        ("CS", [(1, "acidic", "thiol_sulfur")]),
        ("c1ccncc1", [(3, "basic", "aromatic_nitrogen")]),
        ("c1cc[nH]c1", [(3, "basic", "aromatic_nitrogen")]),
        ("C[NH3+]", [(1, "acidic", "ammonium_like")]),
        ("CC(N)=O", []),
        ("Nc1ccccc1", []),
        ("CC", []),
    ],
)
def test_site_rules(smiles, expected):
    result = tessanor.empirical_pka(smiles)
    assert sites(result) == expected
    assert result.notes == NOTES


def test_sites_are_sorted_stably():
    # Two equal carboxylic acids keep atom order; the phenol comes after them.
    result = tessanor.empirical_pka("OC(=O)CCC(=O)O")
    assert [s.atom_index for s in result.acidic_sites] == [0, 7]
    mixed = tessanor.empirical_pka("Oc1ccc(cc1)C(=O)O")
    values = [s.estimated_pka for s in mixed.acidic_sites]
    assert values == sorted(values)
    assert [s.environment for s in mixed.acidic_sites] == ["carboxylic_acid_oxygen", "phenol_oxygen"]
    bases = tessanor.empirical_pka("NCCc1ccncc1").basic_sites
    assert [s.estimated_pka for s in bases] == sorted((s.estimated_pka for s in bases), reverse=True)


@pytest.mark.parametrize("smiles, message", [("C[Fe]", "No Gasteiger parameters for element Z=26"),
                                             ("C(C", "Expected ')'")])
def test_errors(smiles, message):
    with pytest.raises(RuntimeError) as info:
        tessanor.empirical_pka(smiles)
    assert str(info.value) == message


def test_classes():
    result = tessanor.empirical_pka("CC(=O)O")
    assert type(result).__name__ == "EmpiricalPkaResultPy"
    assert type(result.acidic_sites[0]).__name__ == "EmpiricalPkaSitePy"
    assert tessanor.empirical_pka.__text_signature__ == "(smiles)"
