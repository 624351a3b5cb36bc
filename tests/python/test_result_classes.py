"""Result-class machinery, through a sample class of the test-only module."""
import pytest


def test_attributes_are_fresh_read_only_values(hooks):
    s = hooks.sample()
    assert type(s).__name__ == "SamplePy"
    assert type(s).__module__ == "builtins"
    assert type(s).__doc__ == "A sample record."
    assert s.floats == [pytest.approx(0.1, abs=1e-7), 2.5]
    assert s.flags == [True, False]
    assert s.error is None and s.is_ok() is True
    assert s.origin == (1.0, 2.0, 3.0) and isinstance(s.origin, tuple)
    assert s.vector == [4.0, 5.0, 6.0] and isinstance(s.vector, list)
    assert s.pairs == [(0, 1), (2, 3)]
    assert s.columns == {"a": [1, -2]}
    a, b = s.floats, s.floats
    assert a == b and a is not b
    a.append(1.0)
    assert len(s.floats) == 2
    with pytest.raises(AttributeError):
        s.smiles = "C"
    with pytest.raises(AttributeError):
        del s.value
    with pytest.raises(AttributeError):
        s.anything = 1


def test_nested_records_are_new_instances(hooks):
    s = hooks.sample()
    i1, i2 = s.inner, s.inner
    assert type(i1).__name__ == "InnerPy"
    assert i1 is not i2 and i1 != i2
    assert (i1.id, i1.values) == (7, [1.5])
    assert [x.id for x in s.inners] == [1, 2]
    assert type(i1).__doc__ is None


def test_no_constructor_no_subclass(hooks):
    with pytest.raises(TypeError, match=r"^No constructor defined for SamplePy$"):
        hooks.SamplePy()
    with pytest.raises(TypeError, match=r"^No constructor defined for InnerPy$"):
        hooks.InnerPy(1, 2)
    with pytest.raises(TypeError):
        type("Sub", (hooks.SamplePy,), {})


def test_repr_and_escaped_messages(hooks):
    assert repr(hooks.sample()) == 'Sample(value=-0.0000, messages=[])'
    s = hooks.sample(1.23456, ['say "hi"', "a\\b", "x\ny\tz\r\x00", "\x07é"])
    assert str(s) == repr(s)
    assert repr(s) == 'Sample(value=1.2346, messages=["say \\"hi\\"", "a\\\\b", "x\\ny\\tz\\r\\0", "\\u{7}é"])'
    assert repr(hooks.sample(float("nan"))).startswith("Sample(value=NaN")


def test_class_typed_argument(hooks):
    inner = hooks.sample().inner
    assert hooks.id_of(inner) == 7
    with pytest.raises(TypeError) as info:
        hooks.id_of("x")
    assert str(info.value) == "argument 'record': 'str' object cannot be converted to 'InnerPy'"
    with pytest.raises(TypeError):
        hooks.id_of(hooks.sample())
