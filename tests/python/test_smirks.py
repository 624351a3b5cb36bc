import pytest

import tessanor

ACID = "[C:1](=O)[OH:2]>>[C:1](=O)[O-:2]"


def test_parse_smirks_gives_transform():
    t = tessanor.parse_smirks(ACID)
    assert type(t).__name__ == "SmirksTransform"
    assert t.reactant_smarts == ["[C:1](=O)[OH:2]"]
    assert t.product_smarts == ["[C:1](=O)[O-:2]"]
    assert t.smirks == ACID
    assert repr(t) == f"SmirksTransform(smirks='{ACID}', reactants=1, products=1)"
    assert str(t) == repr(t)


@pytest.mark.parametrize(
    "smirks, reactants, products",
    [
        (" C>>C ", ["C"], ["C"]),
        ("C.C>>CC", ["C", "C"], ["CC"]),
        ("C..C>>C", ["C", "", "C"], ["C"]),
        ("C>>>C", ["C"], [">C"]),
        ("CC>>C=C", ["CC"], ["C=C"]),
        ("[C:+3]>>[C:3]", ["[C:+3]"], ["[C:3]"]),
        ("[C:>>C", ["[C:"], ["C"]),
    ],
)
def test_parse_smirks_splits_sides(smirks, reactants, products):
    t = tessanor.parse_smirks(smirks)
    assert (t.reactant_smarts, t.product_smarts, t.smirks) == (reactants, products, smirks)


@pytest.mark.parametrize(
    "smirks, message",
    [
        ("CC", "SMIRKS must contain exactly one '>>' separator"),
        ("A>>B>>C", "SMIRKS must contain exactly one '>>' separator"),
        (">>C", "SMIRKS reactant and product parts must be non-empty"),
        ("C>>   ", "SMIRKS reactant and product parts must be non-empty"),
        ("[C:1][C:1]>>[C:1]", "duplicate atom map :1 in pattern '[C:1][C:1]'"),
        ("[C:2][C:1]>>[C:1]", "SMIRKS atom maps are not bijective: reactant maps {1, 2} vs product maps {1}"),
        ("[C:3a]>>[C:3]", "SMIRKS atom maps are not bijective: reactant maps {} vs product maps {3}"),
    ],
)
def test_bad_smirks_raise_value_error(smirks, message):
    with pytest.raises(ValueError) as e:
        tessanor.parse_smirks(smirks)
    assert str(e.value) == message
    with pytest.raises(ValueError) as e:
        tessanor.apply_smirks(smirks, "CC")
    assert str(e.value) == message


def test_apply_smirks_success_and_repr():
    r = tessanor.apply_smirks(ACID, "CC(=O)O")
    assert type(r).__name__ == "SmirksResult"
    assert r.products == ["[C:1](=O)[O-:2]"]
    assert (r.n_transforms, r.success, r.is_ok()) == (1, True, True)
    assert r.messages == ["Transform applied: 2 atoms mapped"]
    assert repr(r) == "SmirksResult(success=True, products=1, n_transforms=1)"


def test_apply_smirks_failure_and_repr():
    r = tessanor.apply_smirks(ACID, "CCO")
    assert (r.products, r.n_transforms, r.success, r.is_ok()) == ([], 0, False, False)
    assert r.messages == ["No match found for reactant pattern"]
    assert repr(r) == 'SmirksResult(success=False, messages=["No match found for reactant pattern"])'


@pytest.mark.parametrize(
    "smirks, smiles, success, messages",
    [
        # One reactant component is matched against the largest fragment only.
        ("[C:1][O:2]>>[C:1].[O:2]", "CCO.O", True, ["Transform applied: 2 atoms mapped"]),
        ("[OX2H2:1]>>[O:1]", "CCO.O", False, ["No match found for reactant pattern"]),
        ("CC>>C=C", "CC", True, ["Transform applied: 0 atoms mapped"]),
        ("[O:1].[N:2]>>[O:1][N:2]", "O", False, ["Expected 2 reactant(s) but got 1"]),
        ("[O:1].[N:2]>>[O:1][N:2]", "O.N", True, ["Component 0 matched: 1 atoms", "Component 1 matched: 1 atoms"]),
        ("[O:1].[N:2]>>[O:1][N:2]", "O.C", False, ["No match for reactant component 1 (pattern: [N:2])"]),
        ("[O:1].[N:2]>>[O:1][N:2]", "O.N.C", True, ["Component 0 matched: 1 atoms", "Component 1 matched: 1 atoms"]),
        # Ring primitives get a ring context built for them.
        ("[C;R:1]>>[C:1]", "C1CCCCC1", True, ["Transform applied: 1 atoms mapped"]),
        ("[C;R:1]>>[C:1]", "CCCCCC", False, ["No match found for reactant pattern"]),
        ("[C:1]!@[C:2]>>[C:1].[C:2]", "C1CCCCC1", False, ["No match found for reactant pattern"]),
        # Aromatic atoms and bonds are the molecule's, however its rings are
        # written (RDKit finds the same reactant matches on each spelling).
        ("[c:1][OH:2]>>[c:1][O-:2]", "Oc1ccccc1", True, ["Transform applied: 2 atoms mapped"]),
        ("[c:1][OH:2]>>[c:1][O-:2]", "OC1=CC=CC=C1", True, ["Transform applied: 2 atoms mapped"]),
        ("[n:1]>>[n+:1]", "C1=CC=NC=C1", True, ["Transform applied: 1 atoms mapped"]),
        ("[C:1]=[C:2]>>[C:1][C:2]", "C1=CC=CC=C1", False, ["No match found for reactant pattern"]),
        ("[C:1]=[C:2]>>[C:1][C:2]", "C1=CCC=C1", True, ["Transform applied: 2 atoms mapped"]),
    ],
)
def test_apply_smirks_outcomes(smirks, smiles, success, messages):
    r = tessanor.apply_smirks(smirks, smiles)
    assert (r.success, r.messages) == (success, messages)
    assert r.n_transforms == (1 if success else 0)
    assert r.products == (tessanor.parse_smirks(smirks).product_smarts if success else [])


def test_apply_smirks_repr_escapes_each_message():
    r = tessanor.apply_smirks("[O:1].[N:2]>>[O:1][N:2]", "O.C")
    assert repr(r) == 'SmirksResult(success=False, messages=["No match for reactant component 1 (pattern: [N:2])"])'


@pytest.mark.parametrize(
    "smirks, message",
    [
        ("[C:1]=>>[C:1]", "unexpected end"),
        ("[Q:1]>>[C:1]", "unexpected 'Q' at pos 1 in atom spec"),
        ("C1C>>CC", "unclosed ring bond 1 at pos 1"),
        ("C)C>>CC", "unexpected ')' at pos 1"),
        ("[C:300]>>[C:300]", "number out of range at pos 3"),
    ],
)
def test_invalid_reactant_smarts_raises_value_error(smirks, message):
    with pytest.raises(ValueError) as e:
        tessanor.apply_smirks(smirks, "CCO")
    assert str(e.value) == message


def test_invalid_product_smarts_is_never_compiled():
    assert tessanor.apply_smirks("[C:1]>>[C:1]=", "C").success


@pytest.mark.parametrize("smiles", ["C(", "Cx", "C1CC"])
def test_unreadable_smiles_raises_the_readers_message(smiles):
    with pytest.raises(ValueError) as expected:
        tessanor.parse(smiles)
    with pytest.raises(ValueError) as e:
        tessanor.apply_smirks(ACID, smiles)
    assert str(e.value) == str(expected.value)
    with pytest.raises(ValueError) as e:
        tessanor.apply_smirks("[O:1].[N:2]>>[O:1][N:2]", "O." + smiles)
    assert str(e.value) == str(expected.value)


def test_bad_smirks_is_reported_before_the_smiles():
    with pytest.raises(ValueError, match="separator"):
        tessanor.apply_smirks("CC", "C(")


def test_signatures_and_docstrings():
    assert tessanor.parse_smirks.__text_signature__ == "(smirks)"
    assert tessanor.apply_smirks.__text_signature__ == "(smirks, smiles)"
    assert tessanor.parse_smirks.__doc__ == (
        "Parse a SMIRKS reaction string.\n\nArgs:\n    smirks (str): SMIRKS pattern in format \"reactant>>product\" "
        "with atom maps\n\nReturns:\n    SmirksTransform object containing parsed reactant/product patterns\n\n"
        "Raises:\n    TypeError: a smirks that is not a str.\n    ValueError: a smirks without exactly one \">>\" or "
        "with an empty side (the two sides are read as SMARTS only when applied).\n\n"
        "Example:\n    >>> transform = parse_smirks(\"[C:1](=O)[OH:2]>>[C:1](=O)[O-:2]\")\n    >>> "
        "print(transform.reactant_smarts)\n    ['[C:1](=O)[OH:2]']"
    )
    assert tessanor.apply_smirks.__doc__ == (
        "Apply a SMIRKS transform to a molecule.\n\nArgs:\n    smirks (str): SMIRKS pattern string\n    smiles (str): "
        "Input molecule SMILES string\n\nReturns:\n    SmirksResult with success status and product SMARTS patterns\n\n"
        "Raises:\n    TypeError: a smirks or smiles that is not a str.\n    ValueError: a smirks without exactly one "
        "\">>\", with an empty side or a side that is not valid SMARTS, or a SMILES that cannot be read.\n\n"
        "Example:\n    >>> result = apply_smirks(\"[C:1](=O)[OH:2]>>[C:1](=O)[O-:2]\", \"CC(=O)O\")\n    >>> "
        "print(result.success)\n    True\n    >>> print(result.n_transforms)\n    1"
    )
    assert tessanor.SmirksTransform.__doc__ == "A parsed SMIRKS reaction transform (Python-exposed)."
    assert tessanor.SmirksResult.__doc__ == "Result of applying a SMIRKS transform (Python-exposed)."
    assert tessanor.SmirksResult.is_ok.__text_signature__ == "($self)"
    assert tessanor.SmirksResult.__module__ == "builtins"


def test_classes_are_read_only_and_registered_in_order():
    names = tessanor.__all__
    i = names.index("parse_smirks")
    assert names[i : i + 4] == ["parse_smirks", "apply_smirks", "SmirksTransform", "SmirksResult"]
    with pytest.raises(TypeError):
        tessanor.SmirksResult()
    r = tessanor.apply_smirks(ACID, "CC(=O)O")
    with pytest.raises(AttributeError):
        r.success = False
    assert r.messages is not r.messages  # a fresh copy per read


@pytest.mark.parametrize("args", [(1, "C"), ("C>>C", None), (["C>>C"], "C")])
def test_non_string_arguments_raise_type_error(args):
    with pytest.raises(TypeError):
        tessanor.apply_smirks(*args)
