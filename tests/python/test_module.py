import importlib
import pathlib
import sys

import pytest

import tessanor


def test_repeated_import_returns_the_same_module():
    again = importlib.import_module("tessanor")
    assert again is tessanor
    del sys.modules["tessanor"]
    try:
        reloaded = importlib.import_module("tessanor")
        assert reloaded is tessanor
    finally:
        sys.modules["tessanor"] = tessanor


def test_version():
    assert tessanor.version() == "tessanor 0.15.2"
    assert tessanor.version.__text_signature__ == "()"
    with pytest.raises(TypeError):
        tessanor.version(1)
    assert not hasattr(tessanor, "__version__")


def test_module_is_a_package_whose_folder_holds_the_extension():
    assert tessanor.__package__ == "tessanor"
    assert tessanor.__path__ == [str(pathlib.Path(tessanor.__file__).parent)]
    assert pathlib.Path(tessanor.__file__).name.startswith("__init__.")
    assert tessanor.__doc__ == "tessanor Python module"


def test_all_lists_public_names_in_registration_order():
    assert tessanor.__all__[-3:] == ["tessanor.alpha", "tessanor.beta", "potentials"]
    assert "version" in tessanor.__all__
    for module in (tessanor, tessanor.alpha, tessanor.beta):
        for private in ("__package__", "__path__", "__doc__"):
            assert private not in getattr(module, "__all__", [])
    # tessanor.alpha: its own names, then the integral, torsion (CGA),
    # growing-string and embedding routines, in that order.
    assert tessanor.alpha.__all__ == [
        "DftResultPy", "dft_calculate", "ReaxffGradientResultPy", "ReaxffEnergyResultPy", "EemChargesResultPy",
        "reaxff_gradient", "reaxff_energy", "eem_charges", "MlffResultPy", "AevResultPy", "alpha_compute_mlff",
        "alpha_compute_aevs",
        "alpha_boys_function", "alpha_eri_ssss", "alpha_schwarz_bound",
        "rotate_dihedral_cga", "refine_torsion_cga",
        "GsmBackendCapabilityPy", "GsmBackendEvaluationPy", "GsmResultPy", "gsm_interpolate", "gsm_backend_plan",
        "gsm_compare_backends", "gsm_find_ts",
        "SdrConvergencePy", "SdrResultPy", "sdr_embed_py"]
    # A star-import must not clobber the importer's package name.
    namespace = {"__package__": "mine"}
    exec("from tessanor import *", namespace)
    assert namespace["__package__"] == "mine"


def test_submodules():
    from tessanor import alpha, beta

    import tessanor.beta as beta2
    import tessanor.potentials as pot

    assert getattr(tessanor, "tessanor.alpha") is alpha
    assert getattr(tessanor, "tessanor.beta") is beta is beta2
    assert tessanor.alpha is alpha and tessanor.beta is beta
    assert "alpha" not in tessanor.__all__ and "beta" not in tessanor.__all__
    assert getattr(tessanor, "potentials") is pot
    assert sys.modules["tessanor.potentials"].__name__ == "potentials"
    assert pot.double_well_1d.__module__ == "potentials"
    assert pot.__doc__ is None
    assert alpha.__doc__ == (
        "Alpha-tier experimental modules for tessanor.\n\n"
        "These APIs are early-stage and subject to breaking changes."
    )
    assert beta.__doc__ == (
        "Beta-tier experimental modules for tessanor.\n\n"
        "These APIs have passed validation but may still change before stable release."
    )


def test_method_capability_class_is_not_a_module_attribute():
    for module in (tessanor, tessanor.alpha, tessanor.beta, tessanor.potentials):
        assert not hasattr(module, "MethodCapabilityPy")


def test_second_interpreter_is_refused():
    testcapi = pytest.importorskip("_testcapi")
    import os
    import tempfile

    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.txt")
        code = (
            "try:\n"
            "    import tessanor\n"
            "    result = 'imported'\n"
            "except ImportError as e:\n"
            "    result = 'ImportError: ' + str(e)\n"
            f"open({out!r}, 'w').write(result)\n"
        )
        assert testcapi.run_in_subinterp(code) == 0
        with open(out) as f:
            assert f.read().startswith("ImportError: ")
    # The first interpreter's module is untouched.
    assert tessanor.version() == "tessanor 0.15.2"
