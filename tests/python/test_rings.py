import pytest

import tessanor

MASK = (1 << 64) - 1


def fnv(*words):
    """FNV-1a 64 over little-endian 64-bit words, written out independently."""
    h = 0xCBF29CE484222325
    for w in words:
        for byte in (w & MASK).to_bytes(8, "little"):
            h = ((h ^ byte) * 0x100000001B3) & MASK
    return h


def test_sssr_benzene_and_result_classes():
    r = tessanor.sssr("c1ccccc1")
    assert type(r).__name__ == "SssrResultPy"
    assert len(r.rings) == 1
    ring = r.rings[0]
    assert type(ring).__name__ == "RingInfoPy"
    assert (ring.atoms, ring.size, ring.is_aromatic) == ([0, 5, 4, 3, 2, 1], 6, True)
    assert r.atom_ring_count == [1] * 6 + [0] * 6
    assert r.atom_ring_sizes == [[6]] * 6 + [[]] * 6
    assert r.ring_size_histogram == [0, 0, 0, 0, 0, 0, 1]


@pytest.mark.parametrize(
    "smiles, histogram",
    [("CC", [0]), ("[Na+]", []), ("", []), ("c1ccc2ccccc2c1", [0, 0, 0, 0, 0, 0, 2]),
     ("C12C3C4C1C5C2C3C45", [0, 0, 0, 0, 5])],
)
def test_sssr_histograms(smiles, histogram):
    assert tessanor.sssr(smiles).ring_size_histogram == histogram


def test_sssr_errors_are_runtime_errors():
    with pytest.raises(RuntimeError, match=r"^Expected '\)'$"):
        tessanor.sssr("C(C")
    assert tessanor.sssr.__text_signature__ == "(smiles)"
    assert tessanor.sssr.__doc__.startswith("Compute the Smallest Set of Smallest Rings (SSSR) for a SMILES string.")


def test_ecfp_methane_matches_hand_computed_identifiers():
    # Iteration 0 words: element, degree, H neighbours, charge + 10, ring word, aromatic.
    c0 = fnv(6, 4, 4, 10, 1, 0)
    h0 = fnv(1, 1, 0, 10, 1, 0)
    single = fnv(1)
    c1 = fnv(c0, *sorted([fnv(1, h0)] * 4))
    h1 = fnv(h0, fnv(1, c0))
    assert single == 0x89CD31291D2AEFA4
    fp0 = tessanor.ecfp("C", radius=0)
    assert fp0.on_bits == sorted({c0 % 2048, h0 % 2048})
    fp1 = tessanor.ecfp("C", radius=1, n_bits=4096)
    assert fp1.on_bits == sorted({x % 4096 for x in (c0, h0, c1, h1)})
    assert (fp1.n_bits, fp1.radius) == (4096, 1)


def test_ecfp_attributes_and_folding():
    fp = tessanor.ecfp("CC(=O)Oc1ccccc1C(=O)O")
    assert type(fp).__name__ == "ECFPFingerprintPy"
    assert (fp.n_bits, fp.radius) == (2048, 2)
    assert fp.on_bits == sorted(set(fp.on_bits))
    assert fp.density == len(fp.on_bits) / 2048
    small = tessanor.ecfp("CC(=O)Oc1ccccc1C(=O)O", n_bits=10)
    assert small.n_bits == 64 and max(small.on_bits) < 64
    assert tessanor.ecfp("", radius=3).on_bits == []
    assert tessanor.ecfp.__text_signature__ == "(smiles, radius=2, n_bits=2048)"


def test_ecfp_errors():
    with pytest.raises(RuntimeError, match="^Unknown element: X$"):
        tessanor.ecfp("Cx")
    with pytest.raises(ValueError, match="^radius must be <= 32$"):
        tessanor.ecfp("CC", radius=33)
    with pytest.raises(OverflowError):
        tessanor.ecfp("CC", radius=-1)


def test_tanimoto():
    a, b = tessanor.ecfp("CCO"), tessanor.ecfp("CCN")
    empty = tessanor.ecfp("")
    assert tessanor.tanimoto(a, a) == 1.0
    assert tessanor.tanimoto(empty, tessanor.ecfp("")) == 1.0
    assert tessanor.tanimoto(empty, a) == 0.0
    shared = set(a.on_bits) & set(b.on_bits)
    assert tessanor.tanimoto(a, b) == len(shared) / len(set(a.on_bits) | set(b.on_bits))
    # Bits folded to different lengths name different substructures.
    with pytest.raises(ValueError) as e:
        tessanor.tanimoto(a, tessanor.ecfp("CCO", n_bits=64))
    assert str(e.value) == "fp2 has n_bits 64 but fp1 has n_bits 2048: fingerprints must have the same length"


@pytest.mark.parametrize("bad, name, kind", [("x", "fp2", "str"), (3, "fp2", "int")])
def test_tanimoto_refuses_other_objects(bad, name, kind):
    fp = tessanor.ecfp("CCO")
    with pytest.raises(TypeError) as err:
        tessanor.tanimoto(fp, bad)
    assert str(err.value) == f"argument '{name}': '{kind}' object cannot be converted to 'ECFPFingerprintPy'"
    with pytest.raises(TypeError, match="argument 'fp1'.*ECFPFingerprintPy"):
        tessanor.tanimoto(tessanor.sssr("C"), fp)


def test_registration_order():
    names = tessanor.__all__
    at = names.index("sssr")
    assert names[at : at + 6] == ["sssr", "RingInfoPy", "SssrResultPy", "ecfp", "tanimoto", "ECFPFingerprintPy"]
    assert names.index("ECFPFingerprintPy") < names.index("butina_cluster")
    assert names.index("parse") == names.index("version") - 1
    at = names.index("uvvis_spectrum")
    # The analysis functions come before their classes.
    assert names[at : at + 8] == [
        "uvvis_spectrum", "graph_features", "topology_analysis", "UvVisPeakPy", "UvVisSpectrumPy",
        "GraphFeatureAnalysisPy", "MetalCoordinationCenterPy", "TopologyAnalysisResultPy"]
    assert at < names.index("sssr")
