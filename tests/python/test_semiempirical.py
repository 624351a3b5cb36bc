"""Argument and error handling of pm3_calculate and gfn1_calculate; the
methods' chemistry is tested in test_pm3.py and test_gfn1.py."""
import pytest

import tessanor


@pytest.mark.parametrize(
    "function, elements, coords, error, text",
    [
        (tessanor.pm3_calculate, [1], [0.0, 0.0, 0.0, 1.0], ValueError, "coords length 4 != elements.len() * 3 = 3"),
        (tessanor.pm3_calculate, [], [], RuntimeError, "No basis functions"),
        (tessanor.pm3_calculate, [92], [0.0, 0.0, 0.0], RuntimeError, "PM3 parameters not available for Z=92"),
        (tessanor.pm3_calculate, [28], [0.0, 0.0, 0.0], RuntimeError, "PM3 basis has 4 orbitals for 5 electron pairs"),
        (tessanor.pm3_calculate, [6, 1, 1, 1], [0, 0, 0, 1.09, 0, 0, -0.36, 1.03, 0, -0.36, -0.51, 0.89],
         ValueError, "charge 0 leaves 7 electrons, and PM3 needs an even number of electrons: pass charge=1 or "
         "charge=-1 for an ion with paired electrons; a radical (uhf=1) needs gfn2_calculate or gfn1_calculate"),
        (tessanor.pm3_calculate, [6, 8], [0, 0, 0, 1.2, 0, float("nan")], ValueError,
         "coords[5] is nan: every coordinate must be finite"),
        (tessanor.gfn1_calculate, [11], [0.0, 0.0], ValueError, "coords length 2 != elements.len() * 3 = 3"),
        (tessanor.gfn1_calculate, [6, 87], [0, 0, 0, 2, 0, 0], RuntimeError, "Element Z=87 not supported by GFN1-xTB"),
        (tessanor.gfn1_calculate, [], [], RuntimeError, "No basis functions"),
    ],
)
def test_errors(function, elements, coords, error, text):
    with pytest.raises(error) as info:
        function(elements, coords)
    assert str(info.value) == text


def test_arguments_and_result_classes():
    with pytest.raises(TypeError):
        tessanor.pm3_calculate("CC", [0.0] * 6)
    r = tessanor.gfn1_calculate(elements=[44], coords=[0.0, 0.0, 0.0])
    assert r.n_basis == 9 and r.n_electrons == 8
    assert isinstance(r.shell_charges, list) and len(r.shell_charges[0]) == 3
    with pytest.raises(AttributeError):
        r.total_energy = 0.0
    first = r.orbital_energies
    first.append(1.0)
    assert len(r.orbital_energies) == 9
