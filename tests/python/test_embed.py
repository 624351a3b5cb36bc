"""Embedding: SMILES in, one validated conformer out."""
import collections
import contextlib
import io
import json
import math
import os
import pathlib
import re
import statistics
import subprocess
import sys
import time

import pytest

import tessanor

DATA = pathlib.Path(__file__).resolve().parent.parent / "data"


def dist(p, q):
    return math.dist(p, q)


@pytest.mark.parametrize(
    "smiles, error",
    [("", "Empty molecule"), ("C(", "Expected ')'"), ("C1CC", "Unclosed ring bond: 1")],
)
def test_failures_are_reported_in_the_record(smiles, error):
    r = tessanor.embed(smiles)
    assert r.error == error
    assert not r.is_ok()
    assert r.num_atoms == 0 and r.coords == [] and r.elements == [] and r.bonds == []
    assert r.get_positions() == []
    assert repr(r) == f"ConformerResult(smiles='{smiles}', error='{error}')"


# The check each failure text names, as its attempt-log line names it.
FAILURE_CHECKS = {
    "the metric-matrix embedding from the distance bounds failed": "embedding",
    "the bounds error after minimisation was too high (energy check)": "energy",
    "a ring-fusion centre lost its tetrahedral shape (tetrahedral check)": "tetrahedral",
    "a stereocentre came out inverted (chiral check)": "chiral",
    "a bond or 1-3 distance lay far outside its bounds (bonded pair check)": "bonded pair",
    "a planar group or a held angle came out of shape (planarity check)": "planarity",
    "a substituent stood in line with a double bond (double bond check)": "double bond",
    "a double bond outside rings came out twisted (double bond twist check)": "double bond twist",
    "a marked double bond came out on the other side (double bond stereo check)": "double bond stereo",
    "the refined conformer had a bond or angle outside its bounds (refined bond and angle check)":
        "refined bond and angle",
}
LOGGED_CHECK = re.compile(r"  attempt \d+ → (?:(embedding) failed|switching to random coords after \d+ failures"
                          r"|(.+?) check failed)")


def test_exhausted_attempts_keep_the_graph_and_name_the_most_frequent_check():
    # Tetrahedradiene (four carbons, each on two double bonds and three rings)
    # cannot be embedded: 4 atoms give 10 * 4 = 40 attempts per seed, and the
    # three seeds (42, 1039, 2036) each log one line per attempt. (Cyclopropyne
    # once served here; a ring atom is now bent, and its triangle embeds.)
    # The error of the last seed names the check that rejected most of its
    # attempts, as its log lines count them.
    r = tessanor.embed("C12=C3C1=C23")
    start = "Failed to generate valid conformer after 40 iterations; most often "
    assert r.error.startswith(start)
    assert not r.is_ok() and r.coords == [] and r.get_positions() == []
    assert r.num_atoms == 4 and r.elements == [6, 6, 6, 6]
    assert len(r.bonds) == 6 and r.bonds[0] == (0, 1, "DOUBLE")
    assert repr(r) == f"ConformerResult(smiles='C12=C3C1=C23', error={r.error!r})"
    lines = run_logged("import tessanor; tessanor.embed('C12=C3C1=C23')", b"").splitlines()
    assert len(lines) == 120
    assert [int(re.match(r"  attempt (\d+) → ", line).group(1)) for line in lines] == list(range(40)) * 3
    reason, count, attempts, at_atoms = re.fullmatch(r"(.+): (\d+) of (\d+) attempts(?:, (\d+) of them at atoms [\d, ]+)?",
                                                     r.error[len(start):]).groups()
    assert at_atoms is None or int(at_atoms) <= int(count)
    logged = collections.Counter()
    for line in lines[80:]:
        m = LOGGED_CHECK.match(line)
        if m:
            logged[m.group(1) or m.group(2)] += 1
    assert attempts == "40"
    assert logged[FAILURE_CHECKS[reason]] == int(count) == max(logged.values())


@pytest.mark.parametrize("smiles, centre, always_stops", [
    # Norborn-1-ene and bicyclo[2.2.2]oct-1-ene: the bridgehead of the double
    # bond (atom 2) cannot lie flat, so the planarity check fails there on
    # nearly every attempt (RDKit's conformer of the first lies 0.14 Å outside
    # its bounds; RDKit refuses the second). The error names that centre, and
    # 20 failures in a row there stop the seed; when the next seed stops there
    # too, the third is not tried. The larger bicycle stops so on every seed;
    # norbornene's run of failures at the centre is broken now and then by
    # another check, so whether a given seed stops early depends on the last
    # bits of the arithmetic (about 3 seeds in 4 do), and only what it names is
    # asserted for it.
    ("C1CC2=CCC1C2", 2, False),
    ("C1CC2=CCC1CC2", 2, True),
])
def test_the_planarity_check_names_the_centre_it_fails_at(smiles, centre, always_stops):
    skipped = "; the seed before stopped at the same atoms, so no further seed was tried"
    errors = {}
    for seed in (1, 2, 3):
        r = tessanor.embed(smiles, seed)
        m = re.fullmatch(r"Failed to generate valid conformer after \d+ iterations; most often a planar group or a held "
                         r"angle came out of shape \(planarity check\): (\d+) of \d+ attempts, (\d+) of them at atoms "
                         r"(\d+)(; stopped early, 20 attempts rejected at atoms (\d+): a planar group or a held "
                         r"angle came out of shape \(planarity check\)(" + re.escape(skipped) + r")?)?", r.error)
        assert m, r.error
        assert int(m.group(2)) <= int(m.group(1)) and int(m.group(3)) == centre
        assert m.group(4) is None or int(m.group(5)) == centre
        if always_stops:
            assert m.group(6), r.error
        errors[seed] = r.error
    lines = run_logged(f"import tessanor; tessanor.embed({smiles!r}, 1)", b"").splitlines()
    seeds_tried = sum(1 for line in lines if line.startswith("  attempt 0 "))
    assert seeds_tried == (2 if errors[1].endswith(skipped) else 3)


@pytest.mark.parametrize("smiles, refused", [
    # Only a ring of eight or more atoms holds a trans double bond: a trans
    # mark across a smaller one is refused before any attempt (it used to
    # cost 700 attempts, 18-118 s, per seed), and the text names the bond.
    ("CCCCCCCCCCCCCCCCCCCCC1/C=C/C1",
     "The E/Z mark on the double bond between atoms 21 and 22 cannot hold: it puts atoms 20 and 23 trans, "
     "but they close a ring of 4 atoms with that bond, and a ring needs at least 8 atoms to hold a trans double bond"),
    ("C1CC/C=C/CC1",
     "The E/Z mark on the double bond between atoms 3 and 4 cannot hold: it puts atoms 2 and 5 trans, "
     "but they close a ring of 7 atoms with that bond, and a ring needs at least 8 atoms to hold a trans double bond"),
    # Marks a ring can hold: cis in a four-ring, trans-cyclooctene, a
    # substituent trans to a ring atom, an exocyclic double bond.
    ("C1/C=C\\C1", None),
    ("C1CCC/C=C/CC1", None),
    ("F/C1=C/CC1", None),
    ("C/C=C1/CCC1", None),
])
def test_a_trans_mark_across_a_small_ring_is_refused_before_any_attempt(smiles, refused):
    assert_refused_before_any_attempt(smiles, refused)


def assert_refused_before_any_attempt(smiles, refused):
    for seed in (1, 2, 3):
        r = tessanor.embed(smiles, seed)
        assert r.error == refused
        assert r.num_atoms > 0
    if refused:
        # No attempt is logged; other lines on stderr (a library's notice on
        # some machines) are not the embedding's.
        log = run_logged(f"import tessanor; tessanor.embed({smiles!r})", b"")
        assert not [line for line in log.splitlines() if line.lstrip().startswith("attempt")], log


@pytest.mark.parametrize("smiles, refused", [
    # Camphanic acid with its bridgeheads mismatched, as a bis-camphanate
    # ester of the NIBR filter examples writes it: one substituent would point
    # into the bicyclo[2.2.1] cage. RDKit's ETKDG v3 fails it after 1-2 s; it
    # is refused before any attempt (it used to cost 280-870 attempts).
    ("OC(=O)[C@@]12CC[C@](C)(C(=O)O1)C2(C)C",
     "The stereo marks on atoms 3 and 6 cannot hold together: they are bridgeheads of a bicycle whose bridges "
     "hold 2, 2 and 1 atoms, too short for a bridgehead to point its fourth substituent into the cage, as the "
     "marks ask of one of them"),
    ("OC(=O)[C@]12CC[C@](C)(C(=O)O1)C2(C)C", None),
])
def test_bridgehead_marks_that_point_into_a_small_cage_are_refused_before_any_attempt(smiles, refused):
    assert_refused_before_any_attempt(smiles, refused)


@pytest.mark.parametrize("smiles, refused", [
    # A three- or four-ring cannot hold an alkyne or an allene: cyclobutyne
    # came out with C-C#C at 86-96 deg and cyclopropyne at 63-70 deg, with no
    # error. Cyclopentyne, a five-ring, is left to the embedding.
    ("C1CC#C1",
     "No conformer: atom 2 is an sp centre (a triple bond or two double bonds) on a ring of 4 atoms, which would "
     "fold it to 60-90 degrees; a ring of 3 or 4 atoms is too small to hold an alkyne or an allene"),
    ("C1C#C1",
     "No conformer: atom 1 is an sp centre (a triple bond or two double bonds) on a ring of 3 atoms, which would "
     "fold it to 60-90 degrees; a ring of 3 or 4 atoms is too small to hold an alkyne or an allene"),
    ("C1CCC#C1", None),
])
def test_an_sp_centre_on_a_ring_too_small_for_it_is_refused_before_any_attempt(smiles, refused):
    assert_refused_before_any_attempt(smiles, refused)


def test_methane():
    r = tessanor.embed("C")
    assert r.is_ok() and r.error is None
    assert r.num_atoms == 5 and len(r.coords) == 15
    assert r.elements == [6, 1, 1, 1, 1]
    assert r.bonds == [(0, k, "SINGLE") for k in range(1, 5)]
    pos = r.get_positions()
    assert len(pos) == 5 and all(isinstance(p, tuple) and len(p) == 3 for p in pos)
    # C–H within 0.1 Å of the ideal 1.09 Å, H–C–H near tetrahedral.
    for h in pos[1:]:
        assert abs(dist(pos[0], h) - 1.09) < 0.1
    text = repr(r)
    assert text.startswith("ConformerResult(smiles='C', atoms=5, time=") and text.endswith("ms)")


def test_small_cases():
    r = tessanor.embed("[Na+].[Cl-]")
    assert r.elements == [17] and r.coords == [0.0, 0.0, 0.0] and r.bonds == []
    two = tessanor.embed("[H][H]")
    (x0, y0, z0), (x1, y1, z1) = two.get_positions()
    assert x0 == -x1 and y0 == y1 == z0 == z1 == 0.0
    # The seed wraps: 2**64 - 1 works, its retries use 996 and 1993.
    assert tessanor.embed("CCO", 2**64 - 1).is_ok()


def test_attributes_and_class():
    r = tessanor.embed("CCO")
    assert type(r).__name__ == "ConformerResult" and type(r).__module__ == "builtins"
    assert r.num_atoms == 9 and len(r.get_positions()) == 9
    assert r.coords is not r.coords and r.coords == r.coords
    assert r.time_ms >= 0.0
    with pytest.raises(TypeError, match="^No constructor defined for ConformerResult$"):
        tessanor.ConformerResult()
    with pytest.raises(AttributeError):
        r.smiles = "x"
    assert tessanor.embed.__text_signature__ == "(smiles, seed=42)"
    assert tessanor.embed_batch.__text_signature__ == "(smiles_list, seed=42, num_threads=0, progress=False)"


def test_same_seed_is_bit_identical_and_seeds_differ():
    a, b = tessanor.embed("CC(C)CO", 5), tessanor.embed("CC(C)CO", 5)
    assert a.coords == b.coords
    assert tessanor.embed("CC(C)CO", 6).coords != a.coords


@pytest.mark.parametrize(
    "call, exc, text",
    [
        (lambda: tessanor.embed(), TypeError, "embed() missing 1 required positional argument: 'smiles'"),
        (lambda: tessanor.embed("C", 1, 2), TypeError, "embed() takes from 1 to 2 positional arguments but 3 were given"),
        (lambda: tessanor.embed("C", smiles="C"), TypeError, "embed() got multiple values for argument 'smiles'"),
        (lambda: tessanor.embed("C", sead=1), TypeError, "embed() got an unexpected keyword argument 'sead'"),
        (lambda: tessanor.embed(1), TypeError, "argument 'smiles': 'int' object cannot be converted to 'PyString'"),
        (lambda: tessanor.embed("C", -1), OverflowError, "can't convert negative int to unsigned"),
        (lambda: tessanor.embed("C", 1.5), TypeError, "argument 'seed': 'float' object cannot be interpreted as an integer"),
        (lambda: tessanor.embed_batch("CCO"), TypeError, "argument 'smiles_list': Can't extract `str` to `Vec`"),
        (lambda: tessanor.embed_batch(["C", 1]), TypeError, "argument 'smiles_list': 'int' object cannot be converted to 'PyString'"),
    ],
)
def test_argument_errors(call, exc, text):
    with pytest.raises(exc) as info:
        call()
    assert type(info.value) is exc and str(info.value) == text


def test_batch_equals_single_calls_for_every_thread_count():
    # The last, a polyene of 25 marks with a marked centre (112 atoms), is
    # minimised with the limited-memory steps in four and three dimensions.
    smiles = ["CCO", "C(", "c1ccccc1O", "", "CC(=O)Nc1ccc(O)cc1", "C[C@@H](N)C(=O)O",
              "C[C@H](O)" + "/C=C" * 25 + "/C"]
    single = [tessanor.embed(s, 11) for s in smiles]
    for threads in (0, 1, 3):
        batch = tessanor.embed_batch(smiles, seed=11, num_threads=threads)
        assert len(batch) == len(smiles)
        for got, want in zip(batch, single):
            assert (got.smiles, got.error, got.coords, got.elements, got.bonds) == (
                want.smiles, want.error, want.coords, want.elements, want.bonds)
    assert tessanor.embed_batch([]) == []
    # A huge thread count is capped, not an error.
    assert tessanor.embed_batch(["C"], num_threads=10**6)[0].is_ok()


PROGRESS_LINE = re.compile(r"embed_batch: (\d+) of (\d+) done, [\d.]+ per s, (about \d+ s left|time left unknown)")
CLOSING_LINE = re.compile(r"embed_batch: (\d+) of (\d+) done in [\d.]+ s, [\d.]+ per s")


@pytest.mark.parametrize("threads", [0, 1])
def test_batch_progress_writes_lines_to_stderr_and_changes_no_result(threads, capfd):
    # Long enough for at least one line before the closing one on any machine.
    smiles = ["CCO", "C(", "c1ccccc1O", "CC(=O)Nc1ccc(O)cc1"] * 150
    quiet = tessanor.embed_batch(smiles, seed=3, num_threads=threads)
    assert capfd.readouterr().err == ""
    start = time.monotonic()
    shown = tessanor.embed_batch(smiles, seed=3, num_threads=threads, progress=True)
    took = time.monotonic() - start
    assert [r.coords for r in shown] == [r.coords for r in quiet]
    assert [r.error for r in shown] == [r.error for r in quiet]
    lines = capfd.readouterr().err.splitlines()
    assert CLOSING_LINE.fullmatch(lines[-1]) and lines[-1].startswith(f"embed_batch: {len(smiles)} of {len(smiles)}")
    running = lines[:-1]
    assert all(PROGRESS_LINE.fullmatch(line) for line in running), running
    # One a second at most, and one at least for each whole second past the first.
    assert len(running) <= took + 1 and (took < 2 or running)
    done = [int(PROGRESS_LINE.fullmatch(line).group(1)) for line in running]
    assert done == sorted(done) and all(d <= len(smiles) for d in done)
    with pytest.raises(TypeError):
        tessanor.embed_batch(["C"], progress=1)


def test_batch_progress_goes_to_python_stderr_with_the_callers_label(capfd):
    # A notebook replaces sys.stderr: the lines must reach the object it holds.
    smiles = ["CC(=O)Nc1ccc(O)cc1"] * 200
    stream = io.StringIO()
    with contextlib.redirect_stderr(stream):
        tessanor.embed_batch(smiles, seed=3, num_threads=1, progress="tessanor.arrow.embed")
    lines = stream.getvalue().splitlines()
    assert lines and lines[-1].startswith("tessanor.arrow.embed: 200 of 200 done in ")
    assert capfd.readouterr().err == ""


class BrokenStream:
    def write(self, text):
        raise OSError("stream closed")

    def flush(self):
        raise OSError("stream closed")


@pytest.mark.parametrize("stream", [BrokenStream(), None])
def test_a_stream_that_cannot_be_written_loses_the_progress_lines_not_the_call(stream, monkeypatch):
    monkeypatch.setattr(sys, "stderr", stream)
    got = tessanor.embed_batch(["CCO", "c1ccccc1O"] * 100, seed=3, num_threads=1, progress=True)
    monkeypatch.undo()
    assert [r.coords for r in got[:2]] == [tessanor.embed(s, 3).coords for s in ("CCO", "c1ccccc1O")]


@pytest.mark.parametrize("threads", [1, 3])
def test_batch_with_a_seed_per_molecule_equals_embed_with_each_seed(threads):
    smiles = ["CCO", "C(", "c1ccccc1O", "", "C[C@@H](N)C(=O)O", "CC(C)(C)c1ccccc1", "CCO"]
    seeds = [5, 1, 2**64 - 1, 0, 17, 3, 6]
    got = tessanor.embed_batch(smiles, seed=seeds, num_threads=threads)
    for r, s, seed in zip(got, smiles, seeds):
        alone = tessanor.embed(s, seed)
        assert (r.smiles, r.coords, r.error) == (alone.smiles, alone.coords, alone.error)
    assert got[0].coords != got[6].coords


@pytest.mark.parametrize("seed, error", [([1, 2], ValueError), ([1] * 6 + [-1], OverflowError), (["1"] * 7, TypeError), ("7", TypeError)])
def test_batch_refuses_seeds_that_are_not_one_per_molecule(seed, error):
    with pytest.raises(error):
        tessanor.embed_batch(["C"] * 7, seed=seed)


def signed_volume(pos, centre, a, b, c):
    pc = pos[centre]
    u, v, w = ([pos[i][k] - pc[k] for k in range(3)] for i in (a, b, c))
    return (u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0])
            + u[2] * (v[0] * w[1] - v[1] * w[0]))


def dihedral_cos(pos, a, b, c, d):
    def sub(p, q):
        return [p[k] - q[k] for k in range(3)]

    def cross(p, q):
        return [p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]]

    n1 = cross(sub(pos[b], pos[a]), sub(pos[c], pos[b]))
    n2 = cross(sub(pos[c], pos[b]), sub(pos[d], pos[c]))
    return sum(x * y for x, y in zip(n1, n2)) / (math.hypot(*n1) * math.hypot(*n2))


STEREO = json.loads((DATA / "stereo_roundtrip.json").read_text())


@pytest.mark.parametrize("record", STEREO, ids=[r["smiles"] for r in STEREO])
def test_stereo_round_trip(record):
    """The embedded configuration is the one the SMILES denotes, as read by an
    independent toolkit (tests/data/stereo_roundtrip.json, scripts/reference/embed_reference.py).
    E/Z is read from our coordinates as the sign of the dihedral's cosine;
    azo compounds, which came back inverted on seeds up to 28, are held to
    seeds 1-30."""
    for seed in range(1, record.get("seeds", 5) + 1):
        r = tessanor.embed(record["smiles"], seed)
        assert r.is_ok(), r.error
        pos = r.get_positions()
        for c in record["centres"]:
            v = signed_volume(pos, c["atom"], *c["neighbors"])
            assert (v > 0) == (c["sign"] > 0), (seed, c)
        for b in record["double_bonds"]:
            cos = dihedral_cos(pos, b["sa"], b["a"], b["b"], b["sb"])
            assert (cos > 0) == (b["relation"] == "cis"), (seed, b)


def in_ring(neighbours, a, b):
    """Whether the bond a-b lies in a ring: b is reached from a without it."""
    seen, todo = {a}, [a]
    while todo:
        x = todo.pop()
        for y in neighbours[x]:
            if (x, y) in ((a, b), (b, a)) or y in seen:
                continue
            if y == b:
                return True
            seen.add(y)
            todo.append(y)
    return False


def double_bond_geometry(r, skip_ring_bonds=False):
    """The largest distance of a substituent dihedral across a double bond
    (outside rings only, if asked) from cis or trans, and the largest angle at
    a double bond's ends (deg)."""
    pos = r.get_positions()
    neighbours = collections.defaultdict(list)
    for a, b, _ in r.bonds:
        neighbours[a].append(b)
        neighbours[b].append(a)
    twist = angle = 0.0
    for a, b, order in r.bonds:
        if order != "DOUBLE" or (skip_ring_bonds and in_ring(neighbours, a, b)):
            continue
        sa = [x for x in neighbours[a] if x != b]
        sb = [y for y in neighbours[b] if y != a]
        for x in sa:
            for y in sb:
                twist = max(twist, math.degrees(math.acos(min(1.0, abs(dihedral_cos(pos, x, a, b, y))))))
        for x, c, o in [(x, a, b) for x in sa] + [(y, b, a) for y in sb]:
            u = [pos[x][k] - pos[c][k] for k in range(3)]
            w = [pos[o][k] - pos[c][k] for k in range(3)]
            cos = sum(p * q for p, q in zip(u, w)) / (math.hypot(*u) * math.hypot(*w))
            angle = max(angle, math.degrees(math.acos(max(-1.0, min(1.0, cos)))))
    return twist, angle


@pytest.mark.parametrize(
    "smiles",
    [
        # Lycopene and a chain of 23 C=C written without marks: either side
        # of each double bond is allowed, a twisted one or a substituent in
        # line is not (every attempt that came out so had been thrown away).
        "CC(C)=CCCC(C)=CC=CC(C)=CC=CC(C)=CC=CC=C(C)C=CC=C(C)C=CC=C(C)CCC=C(C)C",
        "C" + "C=C" * 23 + "C",
    ],
)
def test_unmarked_double_bonds_come_out_planar(smiles):
    """Every substituent pair across a double bond within 45 deg of cis or
    trans (a planar bond has 0 or 180; RDKit's ETKDG v3 conformers of these
    chains reach 40-70 deg) and every angle at its ends below 170 deg."""
    for seed in (1, 2, 3):
        r = tessanor.embed(smiles, seed)
        assert r.is_ok(), r.error
        twist, angle = double_bond_geometry(r)
        assert twist < 45, (seed, twist)
        assert angle < 170, (seed, angle)


def test_unmarked_beta_carotene_keeps_its_ring_side_double_bonds_flat():
    """beta-Carotene without marks: the methyls beside its rings crowd the
    C7=C8 next to each ring. While the ring-to-chain bond was held flat, the
    strain twisted that double bond instead: the worst twist per seed had a
    median of 20-23 deg over seeds 1-20 and reached 47 deg, 9 seeds past 30.
    Now the median is 12-13 deg. Which seeds come nearest the limit follows
    the last bits of the arithmetic, so the median over 20 seeds is held, with
    room for those bits; each seed's open-chain double bonds are held to the
    30 deg the embedding guarantees (a chain C=C end had been bent 40 deg out
    of the bond's plane, 45.5 deg from trans, on seed 229), with room for the
    conformer's rounding to single precision."""
    smiles = "CC1=C(C(C)(C)CCC1)C=CC(C)=CC=CC(C)=CC=CC=C(C)C=CC=C(C)C=CC1=C(C)CCCC1(C)C"
    twists = []
    # Seed 229 came out 44-46 deg on the default, Sandybridge and Haswell kernels alike.
    for seed in list(range(1, 21)) + [229]:
        r = tessanor.embed(smiles, seed)
        assert r.is_ok(), r.error
        twist, angle = double_bond_geometry(r)
        assert angle < 170, (seed, angle)
        if seed <= 20:
            twists.append(twist)
        open_chain, _ = double_bond_geometry(r, skip_ring_bonds=True)
        assert open_chain <= 30.01, (seed, open_chain)
    assert statistics.median(twists) < 17, twists


COVALENT = {1: 0.31, 6: 0.76, 7: 0.71, 8: 0.66, 9: 0.57, 16: 1.05, 17: 1.02, 35: 1.20}


def test_druglike_set_embeds_with_sane_bonds():
    smiles = (DATA / "druglike_200.smi").read_text().split()
    assert len(smiles) == 200
    results = tessanor.embed_batch(smiles, seed=42)
    failed = [r.smiles for r in results if not r.is_ok()]
    assert failed == []
    for r in results:
        pos = r.get_positions()
        for a, b, order in r.bonds:
            d = dist(pos[a], pos[b])
            # Within 25 % of the sum of covalent radii (Cordero et al. 2008);
            # the strict check against the bounds matrix is in the C++ tests.
            ideal = COVALENT[r.elements[a]] + COVALENT[r.elements[b]]
            assert 0.75 * ideal < d < 1.25 * ideal, (r.smiles, a, b, order, d)


def test_log_attempts_line():
    code = "import tessanor; tessanor.embed('CC', 1)"
    env = dict(os.environ, LOG_ATTEMPTS="")
    out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True)
    assert out.returncode == 0
    assert out.stderr == "  attempt 0 → SUCCESS\n"


def run_logged(code, value):
    env = {k: v for k, v in os.environb.items() if k != b"LOG_ATTEMPTS"}
    if value is not None:
        env[b"LOG_ATTEMPTS"] = value
    out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True)
    assert out.returncode == 0
    return out.stderr.decode()


@pytest.mark.parametrize(
    "value, logged",
    # Any value that is valid UTF-8 switches logging on, the empty one too;
    # an invalid byte or an overlong form switches it off, as does no variable.
    [(b"", True), (b"0", True), (b"\xe2\x86\x92", True), (b"\xff", False), (b"\xc0\xaf", False), (None, False)],
)
def test_log_attempts_switch(value, logged):
    text = run_logged("import tessanor; tessanor.embed('CCO', 1)", value)
    assert text == ("  attempt 0 → SUCCESS\n" if logged else "")


def test_log_attempts_planarity_lines():
    # Cyclooctatetraene: eight sp2 carbons with three inversion terms each give
    # the planarity threshold 24 / 3 = 8; its tub shape fails the planarity
    # check on some attempts before one is accepted.
    code = "import tessanor\nfor seed in range(1, 6): tessanor.embed('C1=CC=CC=CC=C1', seed)"
    lines = run_logged(code, b"1").splitlines(keepends=True)
    planarity = re.compile(r"  attempt (\d+) → planarity check failed \(energy=\d+\.\d{4} > threshold=8\.0000\)\n$")
    success = re.compile(r"  attempt (\d+) → SUCCESS\n$")
    assert sum(1 for line in lines if success.match(line)) == 5
    assert any(planarity.match(line) for line in lines)
    assert all(planarity.match(line) or success.match(line) for line in lines), lines


ATTEMPT_LINE = re.compile(
    r"  attempt \d+ → (SUCCESS|embedding failed|energy check failed: \d+\.\d{6}/atom"
    r"|(tetrahedral|chiral|double bond|double bond stereo|bonded pair|refined bond and angle) check failed"
    r"|planarity check failed \(energy=\d+\.\d{4} > threshold=\d+\.\d{4}\)"
    r"|keeping attempt \d+, the closest to its bounds, which cannot all hold \((?P<why>[^)]*)\))\n")


@pytest.mark.parametrize(
    "smiles, seeds, why",
    [
        # The marks hold on every seed; attempts that swung the aryl or
        # methyl groups to the other side are logged as rejected, never kept.
        ("C/N=N\\C", range(1, 31), None),
        ("CCc1cc(N(C)C)ccc1/N=N/c1ccc([N+](=O)[O-])cc1", range(1, 31), None),
        # The bicyclo[2.1.1] cage: its sp2 bridgehead (atom 6) is asked for
        # more than 360 degrees between its three bonds, which no geometry
        # gives, so after five rejections the closest attempt is kept.
        ("c1ccc(N2N=C3N(c4ccccc4)C2N3c2ccccc2)cc1", range(1, 4),
         r"the angles between the bonds of atom 6 to \d+, \d+ and \d+ need at least 3[6-9]\d\.\d degrees, more than 360"),
        # A norbornene with its double bond at a bridgehead (the NIBR filter
        # examples): trans in a six-ring, no geometry holds it flat, and the
        # closest attempt is kept (RDKit's conformers lie 0.13 Å outside its
        # bounds). It was refused after 290 attempts, 3-5 s.
        ("CC1(C)C2=CC3(C(=O)OC3=O)C1(C)CC2", range(1, 4),
         r"the double bond between atoms 3 and 4 is trans in a ring of 6 or fewer atoms, atom 3 being a bridgehead of "
         r"a bicycle whose bridges hold 2, 2 and 1 atoms, and no ring of fewer than 7 atoms holds a trans double bond"),
        # A cyclopropene bridged over an anthracene: sound bounds hold (RDKit's
        # ETKDG v3 conformers keep every bond within 0.05 Å of them), so every
        # seed ends in a success, never in a kept closest attempt. It was
        # refused on every seed, its C=C window widened to 1.31-1.53 Å.
        ("[2H]c1c2c(cc3ccccc13)C1=CC1C=C2", range(1, 6), None),
        # A cyclic tripeptide: its nine-ring closes with three cis amides (the
        # crown of cyclic tripeptides; MMFF puts it 5 kcal/mol below the best
        # form with trans amides, which twists them 50° out of plane). With
        # trans amides asked for, every attempt failed and the call was
        # refused after 20-50 s.
        ("O=C1N[C@@H](Cc2c[nH]c3ccccc23)C(=O)N[C@@H](Cc2c[nH]c3ccccc23)C(=O)N[C@H]1CO", range(1, 4), None),
        # An ammonium on a diphosphirane, a molecule with no planar centre:
        # the refinement leaves its N's held angles a hundredth of a degree
        # outside their windows, and with no allowance for that the planarity
        # check failed 245-264 of 280 attempts and refused 7 of seeds 1-20
        # (RDKit's ETKDG v3 embeds it soundly).
        ("CC(C)[NH+](C(C)C)C1PP1", range(1, 21), None),
        # Calicheamicin-type ten-ring enediynes, their alkynes bent to
        # 163-179 deg at the MMFF94 and GFN2-xTB minima: held straight, the
        # ring's strain went into its other angles, and the core was refused
        # on every seed (planarity at its C=C), the fused one after 10-20 s.
        ("C1CCC#C/C=C\\C#CC1", range(1, 4), None),
        ("N#CCC12OCC3CCCC4C#C/C=C\\C#CC1(O)CCCC432", range(1, 4), None),
    ],
    ids=["dimethyl azo", "nitro azo", "cage", "bridgehead double bond", "bridged cyclopropene", "cyclic tripeptide",
         "diphosphiranyl ammonium", "enediyne", "fused enediyne"],
)
def test_log_attempts_names_the_rejections_and_the_kept_attempt(smiles, seeds, why):
    code = f"import tessanor\nfor seed in {list(seeds)}: assert tessanor.embed({smiles!r}, seed).is_ok()"
    lines = run_logged(code, b"1").splitlines(keepends=True)
    matches = [ATTEMPT_LINE.fullmatch(line) for line in lines]
    assert all(matches), [line for line, m in zip(lines, matches) if not m]
    ends = [m for m in matches if m.group(1) == "SUCCESS" or m.group("why")]
    assert len(ends) == len(seeds)
    for m in ends:
        if why is None:
            assert m.group(1) == "SUCCESS"
        else:
            assert m.group("why") and re.fullmatch(why, m.group("why")), m.group(0)


@pytest.mark.parametrize("smiles", [
    # Porphine and [18]annulene: their aromatic bonds lie in no ring of eight
    # or fewer atoms. Twofold planarity terms over all pairs of such a bond,
    # started from a ring distance geometry left twisted, tore bonds by up to
    # 1 Å: seeds 1-5 logged 8 and 636 such rejections, and bis-porphyrins
    # were refused after 250-865 s (RDKit embeds them soundly in 1-3 s).
    "c1cc2cc3ccc(cc4ccc(cc5ccc(cc1n2)[nH]5)n4)[nH]3",
    "C1=CC=CC=CC=CC=CC=CC=CC=CC=C1",
], ids=["porphine", "[18]annulene"])
def test_aromatic_macrocycles_are_not_torn_by_the_refinement(smiles):
    code = f"import tessanor\nfor seed in range(1, 6): assert tessanor.embed({smiles!r}, seed).is_ok()"
    lines = run_logged(code, b"1").splitlines()
    assert sum(1 for line in lines if line.endswith("→ SUCCESS")) == 5
    assert not [line for line in lines if "refined bond and angle check failed" in line], lines


@pytest.mark.parametrize("smiles, seeds", [
    # The dodecaethylene glycol ester of a hindered phenol (126 atoms with its
    # H) and a bis-crown bis-amide of two catechol diethers (158): torsion
    # terms near their maxima on both sides of an ether O straightened C–O–C
    # to 180° in the refinement, squeezing both C–O to 1.23–1.33 Å (bounds
    # 1.384–1.404 Å), and the refined check rejected 2, 1 and 1 attempts of
    # the ester on seeds 1–3 and 3, 6, 2, 12 and 1 of the crown on seeds 1–5.
    ("COCCOCCOCCOCCOCCOCCOCCOCCOCCOCCOCCOC(=O)CCc1cc(C(C)(C)C)c(O)c(C(C)(C)C)c1", range(1, 4)),
    ("CCCCCCCCC(Oc1ccccc1OCCOc1ccccc1OC(CCCCCCCC)C(=O)N1CCOCCOCCOCCOCC1)C(=O)N1CCOCCOCCOCCOCC1", range(1, 6)),
], ids=["glycol ester", "bis-crown"])
def test_ether_linkages_straightened_in_the_refinement_are_mended_within_the_attempt(smiles, seeds):
    code = f"import tessanor\nfor seed in {list(seeds)}: assert tessanor.embed({smiles!r}, seed).is_ok()"
    lines = run_logged(code, b"1").splitlines()
    assert sum(1 for line in lines if line.endswith("→ SUCCESS")) == len(seeds)
    assert not [line for line in lines if "refined bond and angle check failed" in line], lines


def five_ring_deviations():
    """|embedded − MMFF-relaxed| for every aromatic five-ring bond of the
    drug-like set, and the same for RDKit's ETKDG before relaxation
    (scripts/reference/five_ring_bond_reference.py)."""
    rows = json.loads((DATA / "five_ring_bonds_rdkit.json").read_text())["molecules"]
    results = tessanor.embed_batch([r["smiles"] for r in rows], seed=42)
    ours, etkdg = [], []
    for row, r in zip(rows, results):
        assert r.is_ok(), (row["smiles"], r.error)
        for bond in row["bonds"]:
            i, j, relaxed, etkdg_length = bond.split()
            i, j = int(i), int(j)
            length = dist(r.coords[3 * i:3 * i + 3], r.coords[3 * j:3 * j + 3])
            ours.append((abs(length - float(relaxed)), row["smiles"], i, j))
            etkdg.append(abs(float(etkdg_length) - float(relaxed)))
    return ours, etkdg


def test_aromatic_five_rings_keep_their_relaxed_bond_lengths():
    # Sulfur rings (thiazoles, thiophenes, thiadiazoles) used to come out with
    # C–S 0.12 Å too long and C=N squeezed to 1.13 Å.
    ours, etkdg = five_ring_deviations()
    assert len(ours) > 1000
    worst = max(ours)
    assert worst[0] < 0.15, worst
    assert sum(d for d, *_ in ours) / len(ours) <= sum(etkdg) / len(etkdg)


@pytest.mark.parametrize("smiles, a, b", [
    ("NS(=O)(=O)Nc1nccs1", 5, 6),           # 2-aminothiazole C2=N3
    ("O=S(=O)(Nc1ncns1)c1ccccc1", 4, 5),    # 1,2,4-thiadiazole C5=N4
])
def test_sulfur_ring_c_n_bonds_are_not_squeezed(smiles, a, b):
    for seed in range(1, 6):
        r = tessanor.embed(smiles, seed)
        assert r.is_ok()
        assert 1.25 < dist(r.coords[3 * a:3 * a + 3], r.coords[3 * b:3 * b + 3]) < 1.40, seed


def dihedral(pos, a, b, c, d):
    """The dihedral a–b–c–d in degrees, in (−180, 180]."""
    b1, b2, b3 = ([pos[q][k] - pos[p][k] for k in range(3)] for p, q in ((a, b), (b, c), (c, d)))

    def cross(u, v):
        return [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]

    n1, n2 = cross(b1, b2), cross(b2, b3)
    m = cross(n1, [x / math.hypot(*b2) for x in b2])
    return math.degrees(math.atan2(sum(p * q for p, q in zip(m, n2)), sum(p * q for p, q in zip(n1, n2))))


@pytest.mark.parametrize("inner", [20, 120])
def test_polysulfane_chains_keep_their_bonds_and_turn_their_s_s_bonds_gauche(inner):
    """HS–Sₙ–SH, below and above 100 atoms. The S–S torsion has its wells at
    ±90° (catena-sulfur's helix 85°, S₈ 98.5°); a chain embedded at any
    dihedral and then turned into the nearer wells closed rings of seven where
    four turns alternated, and the refinement squeezed the S–S bonds there by
    0.13 Å (HS–S₄₀₀–SH failed on every attempt). Every S–S within 0.1 Å of
    S₈'s 2.055 Å (Rettig & Trotter, Acta Cryst. C 43, 2260 (1987)), the
    refined check's allowance; every S–S–S–S dihedral within 40° of a well,
    the 20° the bounds allow and the refinement's give beyond them."""
    for seed in range(1, 6):
        r = tessanor.embed("S" * (inner + 2), seed)
        assert r.is_ok(), (seed, r.error)
        pos = r.get_positions()
        chain = list(range(inner + 2))
        assert all(r.elements[k] == 16 for k in chain)
        for a, b in zip(chain, chain[1:]):
            assert abs(dist(pos[a], pos[b]) - 2.055) < 0.1, (seed, a, b)
        for k in range(inner - 1):
            assert abs(abs(dihedral(pos, k, k + 1, k + 2, k + 3)) - 90.0) < 40.0, (seed, k)


BOND_REFERENCE = json.loads((DATA / "fused_ring_bonds_rdkit.json").read_text())


def worst_bond_error(record, seed):
    """Largest |embedded − MMFF-relaxed| over all bonds, hydrogens included,
    for the seed's reference lengths (scripts/reference/fused_ring_bond_reference.py), or
    None when the molecule does not embed."""
    r = tessanor.embed(record["smiles"], seed)
    if not r.is_ok():
        return None
    pos = r.get_positions()
    return max(abs(dist(pos[i], pos[j]) - relaxed) for i, j, relaxed in record["seeds"][str(seed)]["bonds"])


@pytest.mark.parametrize("record", BOND_REFERENCE["fused"], ids=[r["smiles"] for r in BOND_REFERENCE["fused"]])
def test_fused_five_rings_keep_their_bond_lengths(record):
    """A five-ring sharing a bond with another ring (indoles, benzodioxoles,
    purines, phthalimides …): every bond within 0.10 Å of its MMFF-relaxed
    length, or no more than 0.03 Å worse than RDKit's ETKDG v3 on the same
    seed. Bonds at fusion atoms used to be 0.1–0.25 Å off: a path search read
    the rim of the two rings as a ring of its own."""
    for seed in BOND_REFERENCE["seeds"]:
        worst = worst_bond_error(record, seed)
        assert worst is not None, seed
        etkdg = record["seeds"][str(seed)]["etkdg_worst"]
        assert worst < 0.10 or worst <= etkdg + 0.03, (seed, worst, etkdg)


def test_druglike_bond_lengths_are_as_good_as_rdkits():
    """Over the drug-like set and both seeds, the median worst bond error is no
    larger than RDKit ETKDG v3's and no more conformers than RDKit's have a bond
    more than 0.15 Å off."""
    ours, etkdg = [], []
    for record in BOND_REFERENCE["druglike"]:
        for seed in BOND_REFERENCE["seeds"]:
            worst = worst_bond_error(record, seed)
            assert worst is not None, (record["smiles"], seed)
            ours.append(worst)
            etkdg.append(record["seeds"][str(seed)]["etkdg_worst"])
    assert statistics.median(ours) <= statistics.median(etkdg)
    assert sum(w > 0.15 for w in ours) <= sum(e > 0.15 for e in etkdg)


def case(what):
    return next(r for r in BOND_REFERENCE["cases"] if r["what"] == what)


@pytest.mark.parametrize("what, low, high", [
    # Conjugated C=O: the bounds' ideal length is 1.258 Å (as RDKit's); the
    # relaxed one about 1.213 Å. It used to come out at 1.34 Å.
    ("fluorenone C=O", -0.05, 0.05),
    # Aromatic N–N: the bounds' ideal length is 1.3225 ± 0.01 Å (as RDKit's),
    # relaxed about 1.364 Å, so 1.30–1.40 Å. It was squeezed to 1.19 Å by ring
    # angles of 117° at the five–five fusion atoms.
    ("fused pyrazole N-N", -0.064, 0.036),
])
def test_bonds_at_fusion_atoms(what, low, high):
    record = case(what)
    i, j = record["pair"]
    for seed in BOND_REFERENCE["seeds"]:
        r = tessanor.embed(record["smiles"], seed)
        assert r.is_ok(), r.error
        relaxed = next(d for a, b, d in record["seeds"][str(seed)]["bonds"] if (a, b) == (i, j))
        length = dist(r.get_positions()[i], r.get_positions()[j])
        assert relaxed + low < length < relaxed + high, (seed, length, relaxed)


def test_thiophene_fused_fluorenone_embeds():
    for seed in BOND_REFERENCE["seeds"]:
        r = tessanor.embed(case("thiophene-fused fluorenone")["smiles"], seed)
        assert r.is_ok(), (seed, r.error)


@pytest.mark.parametrize("smiles", ["Cc1ccccc1", "Cc1nc(N)c2cnn(C)c2n1"])
def test_aryl_methyl_hydrogens_keep_their_bonds(smiles):
    # C(sp3)–H ideal 1.109 Å (the bounds' ±0.01 Å window); two-fold torsion
    # terms on the ring–methyl bond used to stretch one C–H to 1.2 Å and
    # shorten another to 1.0 Å.
    for seed in (1, 2):
        r = tessanor.embed(smiles, seed)
        pos = r.get_positions()
        degree = [sum(k in bond[:2] for bond in r.bonds) for k in range(r.num_atoms)]
        methyl_ch = [(a, b) for a, b, _ in r.bonds if r.elements[a] == 6 and degree[a] == 4 and r.elements[b] == 1]
        assert methyl_ch
        for a, b in methyl_ch:
            assert abs(dist(pos[a], pos[b]) - 1.109) < 0.03, (seed, a, b)


MOTIFS = json.loads((DATA / "embed_motif_bonds_rdkit.json").read_text())["molecules"]
PRIMARY_AMIDES = [m for m in MOTIFS if m["group"] == "primary amide"]
OTHER_MOTIFS = [m for m in MOTIFS if m["group"] in ("amide", "hydrogen end", "strained ring")]
# The peracetylated hexitol is held on every seed by the checks of an attempt.
CHECKED_ATTEMPTS = [m for m in MOTIFS if m["group"] == "checked attempt" or m["name"] == "peracetylated hexitol"]


def bond_errors(record, seed):
    """[(embedded − MMFF-relaxed length, i, j)] over every bond, hydrogens
    included (scripts/reference/embed_motif_bond_reference.py)."""
    r = tessanor.embed(record["smiles"], seed)
    assert r.is_ok(), (seed, r.error)
    assert r.elements == record["elements"]
    pos = r.get_positions()
    return [(dist(pos[i], pos[j]) - relaxed, i, j) for i, j, relaxed in record["bonds"]]


@pytest.mark.parametrize("record", PRIMARY_AMIDES, ids=[m["name"] for m in PRIMARY_AMIDES])
def test_primary_amide_n_h_bonds_keep_their_length(record):
    """C(=O)NH2: the planarity terms of the amide bond hold one N–H cis and one
    trans to the carbonyl oxygen. Asking both to be cis stretched them to
    1.30–1.32 Å (MMFF 1.01). Tolerances: every N–H within 0.06 Å of its
    MMFF-relaxed length (the bounds' ideal N–H, 1.043 Å by the rule RDKit
    shares, is 0.033 Å above MMFF's, its window ±0.01 Å, and the refinement
    lets a bond move 0.01 Å more), every bond within 0.12 Å."""
    nh = [(i, j) for i, j, _ in record["bonds"] if {record["elements"][i], record["elements"][j]} == {1, 7}]
    assert len(nh) >= 2
    for seed in range(1, 11):
        errors = bond_errors(record, seed)
        for error, i, j in errors:
            assert abs(error) < 0.12, (seed, i, j, error)
            if (i, j) in nh:
                assert abs(error) < 0.06, (seed, i, j, error)


@pytest.mark.parametrize("record", OTHER_MOTIFS, ids=[m["name"] for m in OTHER_MOTIFS])
def test_amide_ester_and_hydrogen_end_bonds_keep_their_length(record):
    """Secondary and tertiary amides, esters and acids beside the primary
    amides; and molecules whose torsion preferences end on a hydrogen atom.
    Those ends were read as "an atom with one hydrogen", landed on heavy atoms,
    and the refinement squeezed C–O bonds to 1.24–1.32 Å (MMFF 1.43–1.45).
    Sound strained rings whose bounds asked for a flat ring or a planar
    bridgehead N were refused on every seed (a benzylidene quinuclidinone,
    1,6-oxido[10]annulenes).
    Every bond within 0.12 Å of its MMFF-relaxed length. On seeds 4 and 5 the
    acetylated hexitol had a C–O–C straightened to 177° (C–O 1.30 Å) or a
    C–H stretched to 1.22 Å by torsion terms far from their minima, which the
    final geometry check of an attempt refuses; it is held to seeds 1–3 here
    (the seeds on which its C–O bonds were squeezed) and to seeds 1–10 with
    the checked attempts below."""
    seeds = range(1, 4) if record["name"] == "peracetylated hexitol" else range(1, 6)
    for seed in seeds:
        for error, i, j in bond_errors(record, seed):
            assert abs(error) < 0.12, (seed, i, j, error)


AZIRIDINES = json.loads((DATA / "aziridine_angles_mmff.json").read_text())["molecules"]


def bond_angle(pos, a, centre, b):
    u = [pos[a][k] - pos[centre][k] for k in range(3)]
    v = [pos[b][k] - pos[centre][k] for k in range(3)]
    cos = sum(p * q for p, q in zip(u, v)) / (math.hypot(*u) * math.hypot(*v))
    return math.degrees(math.acos(max(-1.0, min(1.0, cos))))


def angle_sum(pos, centre, neighbours):
    """The three angles at a three-coordinate centre, summed: 360 deg when it
    is planar, 328.4 deg when tetrahedral."""
    a, b, c = neighbours
    return bond_angle(pos, a, centre, b) + bond_angle(pos, a, centre, c) + bond_angle(pos, b, centre, c)


def assert_angles_near_relaxed(record, tolerance):
    """Each angle [x, n, y, relaxed] of a reference record within `tolerance`
    degrees of its relaxed value on seeds 1–10."""
    for seed in range(1, 11):
        r = tessanor.embed(record["smiles"], seed)
        assert r.is_ok(), (seed, r.error)
        assert r.elements == record["elements"]
        pos = r.get_positions()
        for x, n, y, relaxed in record["angles"]:
            angle = bond_angle(pos, x, n, y)
            assert abs(angle - relaxed) < tolerance, (seed, x, n, y, angle, relaxed)


@pytest.mark.parametrize("record", AZIRIDINES, ids=[m["name"] for m in AZIRIDINES])
def test_aziridine_nitrogen_stays_pyramidal(record):
    """An aziridine N is pyramidal whatever its substituent: the ring holds its
    C–N–C near 60° and its lone pair does not conjugate with an acyl,
    sulfonyl, phosphoryl or aryl group. Read as a planar amide-like N, it came
    out with exocyclic angles of 138–162° (MMFF 114–125°); an N-alkyl one,
    held where distance geometry left it, at up to 127° (MMFF 111–116°).
    Every exocyclic angle at the ring N within 12° of its MMFF-relaxed value
    (scripts/reference/aziridine_angle_reference.py) on seeds 1–10: the refinement
    holds it in the ±3° window of its 1–3 bounds around 113° (alkyl, H),
    120° (an acyl or aryl C) or 119° (a sulfonyl S, a phosphoryl P), and MMFF's values
    lie up to 6° beyond those centres (124–125° in the fused N-acyl
    bicycle)."""
    assert_angles_near_relaxed(record, 12.0)


AMMONIUMS = json.loads((DATA / "ammonium_angles_mmff.json").read_text())["molecules"]


@pytest.mark.parametrize("record", AMMONIUMS, ids=[m["name"] for m in AMMONIUMS])
def test_nitrogen_beside_pi_system_that_cannot_conjugate_is_tetrahedral(record):
    """An N+ with four σ bonds has no lone pair to conjugate with: anilinium
    ions, a vinyl and an acyl ammonium are tetrahedral (benzylammonium, whose N
    is not beside the ring, is the control). Read as planar, the anilinium N
    came out with angles of 78–134° (MMFF 108–111°); read as tetrahedral but
    with the aryl–N torsion terms of a planar N, its N–H bonds stretched to
    1.17 Å and every attempt failed. Nor can the bridgehead N of a quinuclidine
    beside a double bond: read as planar, it asked the cage for 120° C–N–C
    angles, and 2-benzylidenequinuclidin-3-one was refused after 0.6 s on every
    seed (quinuclidine is the control). Every angle at the N within 10° of its
    MMFF94-relaxed value (scripts/reference/ammonium_angle_reference.py) on seeds 1–10:
    the refinement holds the 1–3 distances where distance geometry left them,
    and RDKit's ETKDG v3 conformers of the same molecules lie up to 11° from
    those values."""
    assert_angles_near_relaxed(record, 10.0)


ARYL_AMMONIUM_ROTORS = [m for m in json.loads((DATA / "aryl_ammonium_torsions.json").read_text())["molecules"]
                        if m["name"] in ("1-naphthyltrimethylammonium", "9-anthryltrimethylammonium",
                                         "1-pyrenyltrimethylammonium", "1-naphthylammonium")]


@pytest.mark.parametrize("record", ARYL_AMMONIUM_ROTORS, ids=[m["name"] for m in ARYL_AMMONIUM_ROTORS])
def test_an_ammonium_beside_a_ring_fusion_keeps_its_substituents_off_the_peri_hydrogen(record):
    """An aryl N+ with four bonds turns freely, and beside a ring fusion its
    substituents meet the peri H. With one fused ortho atom the references
    put a substituent in the ring plane on the other side (C2-C1-N-X 0 deg),
    with two one perpendicular and two at about 30 deg to the plane
    (9-anthryl: MMFF94 +-29, +-94, +-143 deg). Every dihedral ortho-C-N-X
    within 12 deg of one of the MMFF94 minimum's or its mirror image's
    (scripts/reference/aryl_ammonium_torsion_reference.py; GFN2-xTB within
    2 deg of MMFF94) on seeds 1-10. A methyl left in the plane against a peri
    H (2-4 deg on some seeds) lies 25 deg from the nearest well of the
    anthryl ion, where it pressed an N-CH3 0.05 A short of MMFF94's."""
    wells = record["mmff94"] + [-d for d in record["mmff94"]]
    for seed in range(1, 11):
        r = tessanor.embed(record["smiles"], seed)
        assert r.is_ok(), (seed, r.error)
        pos = r.get_positions()
        for x in record["substituents"]:
            d = dihedral(pos, record["ortho"], record["ipso"], record["centre"], x)
            off = min(abs((d - w + 180.0) % 360.0 - 180.0) for w in wells)
            assert off <= 12.0, (seed, x, round(d, 1), record["mmff94"])


# The rigid ones: a cyclohexane's chair or boat moves the angle of norcarane by 27 deg.
FUSED_THREE_RINGS = [m for m in json.loads((DATA / "fused_three_ring_angles_mmff.json").read_text())["molecules"]
                     if "=" in m["smiles"]]


@pytest.mark.parametrize("record", FUSED_THREE_RINGS, ids=[m["name"] for m in FUSED_THREE_RINGS])
def test_a_three_ring_corner_opens_as_relaxed(record):
    """At the sp3 corner of a three-ring fused into a rigid cage, the angle
    away from the three-ring's third atom (x-c-t) lies within 12 deg of the
    MMFF94 minimum's (scripts/reference/fused_three_ring_angle_reference.py)
    in median over seeds 1-10, and within 25 deg on every seed. The
    cyclopropene bridged over an anthracene had its six-ring held flat by a
    planarity torsion taken through its seven-ring: the corner opened to
    152-157 deg (MMFF94 131, 21-26 deg off), its C-H stretched to the refined
    check's limit, and seed 6 was refused. Mended, its seeds spread over
    135-147 deg, and which attempt a seed keeps can follow the last bits of
    a BLAS kernel, so one seed is held only against gross faults and the
    median tells the two apart."""
    angles = []
    for seed in range(1, 11):
        r = tessanor.embed(record["smiles"], seed)
        assert r.is_ok(), (seed, r.error)
        angles.append(bond_angle(r.get_positions(), record["x"], record["c"], record["t"]))
    assert all(abs(a - record["opened_angle"]) <= 25.0 for a in angles), angles
    assert abs(statistics.median(angles) - record["opened_angle"]) <= 12.0, angles


RING_ALKYNES = json.loads((DATA / "ring_alkyne_angles.json").read_text())["molecules"]


@pytest.mark.parametrize("record", [m for m in RING_ALKYNES if "#" in m["smiles"]],
                         ids=[m["name"] for m in RING_ALKYNES if "#" in m["smiles"]])
def test_medium_rings_bend_their_alkynes_as_relaxed(record):
    """A ring of seven to twelve atoms bends its alkynes, a larger one leaves
    them nearly straight (scripts/reference/ring_alkyne_angle_reference.py: MMFF94 and
    GFN2-xTB minima). On seeds 1-3 each ring alkyne lies between 7 deg below
    the narrowest relaxed angle and 2 deg above the widest: the bounds let
    the ring bend it to 2-5 deg below the narrowest, and distance geometry
    leaves it near there. Held at 179-180 deg, the enediynes were refused."""
    low = min(record["mmff94"]["min"], record["gfn2_xtb"]["min"]) - 7.0
    high = max(record["mmff94"]["max"], record["gfn2_xtb"]["max"]) + 2.0
    for seed in range(1, 4):
        r = tessanor.embed(record["smiles"], seed)
        assert r.is_ok(), (seed, r.error)
        pos = r.get_positions()
        for x, c, y in record["centres"]:
            assert low <= bond_angle(pos, x, c, y) <= min(high, 180.0), (seed, c, bond_angle(pos, x, c, y))


@pytest.mark.parametrize("smiles, angle, low, high", [
    # A centre with two double bonds and a lone pair is bent. SO2: 119.5 deg
    # measured, asked within 5 deg; SeO2 alike.
    ("O=S=O", (0, 1, 2), 114.5, 124.5),
    ("O=[Se]=O", (0, 1, 2), 114.5, 124.5),
    # Sulfinylamines and sulfur diimides: bent at 105-125 deg (MMFF94 relaxes
    # N=S=O to 112-113 deg and N=S=N to 110 deg).
    ("CN=S=O", (1, 2, 3), 105.0, 125.0),
    ("O=S=Nc1ccccc1", (0, 1, 2), 105.0, 125.0),
    ("CN=S=NC", (1, 2, 3), 105.0, 125.0),
    # 2,1,3-benzothiadiazole written with N=S=N: N-S-N held by its five-ring,
    # MMFF94-relaxed 99.3 deg, asked within 10 deg.
    ("c1ccc2c(c1)N=S=N2", (6, 7, 8), 89.3, 109.3),
    # No lone pair: linear (the refinement holds 179-180 deg).
    ("O=C=O", (0, 1, 2), 178.0, 180.0),
    ("CC=C=CC", (1, 2, 3), 178.0, 180.0),
    ("CC=C=O", (1, 2, 3), 178.0, 180.0),
    # No lone pair, but an end is a bent N: tilted a few degrees off 180
    # (GFN2-xTB 163.6 deg for dimethylcarbodiimide, 167.7 for methyl azide;
    # scripts/reference/centre_shape_table.py has ethyl and phenyl azide and isocyanate).
    ("CN=C=NC", (1, 2, 3), 163.0, 176.0),
    ("CN=[N+]=[N-]", (1, 2, 3), 163.0, 176.0),
], ids=["SO2", "SeO2", "sulfinylamine", "N-sulfinylaniline", "sulfur diimide", "benzothiadiazole", "CO2",
        "allene", "ketene", "carbodiimide", "azide"])
def test_two_double_bonds_are_bent_only_with_a_lone_pair(smiles, angle, low, high):
    """SO2, R-N=S=O and N=S=N used to come out linear (179-180 deg), the
    benzothiadiazole N=S=N broke its ring on every seed."""
    a, c, b = angle
    for seed in range(1, 11):
        r = tessanor.embed(smiles, seed)
        assert r.is_ok(), (seed, r.error)
        theta = bond_angle(r.get_positions(), a, c, b)
        assert low <= theta <= high, (seed, theta)


@pytest.mark.parametrize("smiles, boron, neighbours", [
    ("OB(O)c1ccccc1", 1, (0, 2, 3)),
    ("FB(F)F", 1, (0, 2, 3)),
    ("OB1OB(O)OB(O)O1", 1, (0, 2, 8)),
    ("CC(C)C[C@H](NC(=O)[C@H](Cc1ccccc1)NC(=O)c1cnccn1)B(O)O", 25, (4, 26, 27)),
], ids=["phenylboronic acid", "BF3", "boroxine", "bortezomib"])
def test_trigonal_boron_is_planar(smiles, boron, neighbours):
    """A neutral three-coordinate boron has an empty p orbital and is planar:
    its three angles sum to 360 deg. Read as sp3 it came out pyramidal (sums
    of 329-341 deg in bortezomib)."""
    for seed in range(1, 6):
        r = tessanor.embed(smiles, seed)
        assert r.is_ok(), (seed, r.error)
        total = angle_sum(r.get_positions(), boron, neighbours)
        assert total > 359.0, (seed, total)


@pytest.mark.parametrize("smiles, carbon, neighbours, floor", [
    ("C=P(C)(C)C", 0, (1, 5, 6), 316.0),
    ("C[P+](C)(C)[CH2-]", 4, (1, 14, 15), 316.0),
    ("CC=P(C)(C)C", 1, (0, 2, 9), 316.0),
    ("C[CH-][P+](C)(C)C", 1, (0, 2, 9), 316.0),
    ("C=S(C)(C)=O", 0, (1, 5, 6), 310.0),
    ("C[S+](C)(=O)[CH2-]", 4, (1, 11, 12), 310.0),
    ("C=S(C)C", 0, (1, 4, 5), 310.0),
    ("C[S+](C)[CH2-]", 3, (1, 10, 11), 310.0),
], ids=["ylide", "ylide as zwitterion", "ethylidene ylide", "ethylidene ylide as zwitterion",
        "sulfoxonium ylide", "sulfoxonium ylide as zwitterion", "sulfonium ylide", "sulfonium ylide as zwitterion"])
def test_ylide_carbon_is_pyramidal_in_either_spelling(smiles, carbon, neighbours, floor):
    """The C of a non-stabilised phosphorus ylide holds its pi pair as a lone
    pair: GFN2-xTB puts the angle sum at the CH2 of Me3P=CH2 at 332.8 deg
    (tetrahedral 328.4). B3LYP/def2-SVP, relaxed from that pyramid, keeps
    the C shallowly pyramidal: 351.3 deg at the CH2 of Me3P=CH2, with the
    planar form 0.73 kcal/mol higher, and 356.2 deg at the CHMe of
    Me3P=CHMe, 0.35 kcal/mol below its planar relaxation (the commands are
    in scripts/reference/centre_shape_table.py). Written C=P it came out planar (360
    deg on every seed) while its zwitterion spelling was pyramidal: one
    molecule, two geometries. The sulfur ylides did the same written C=S;
    GFN2-xTB puts the CH2 of Me2S(O)=CH2 at 328-335 deg and of Me2S=CH2 at
    344.9 deg (zwitterion spellings, ETKDG v3 starts 1-3). Asked below 356
    deg on seeds 1-10, and above 316 deg at P (GFN2-xTB less 17 deg) and 310
    deg at S (a tetrahedral C's 328.4 less 18: the sulfoxonium C's bounds
    let distance geometry leave it a little deeper than tetrahedral, 315.9
    deg on one seed written C=S)."""
    for seed in range(1, 11):
        r = tessanor.embed(smiles, seed)
        assert r.is_ok(), (seed, r.error)
        pos = r.get_positions()
        assert set(neighbours) == {i for i in range(len(pos)) if i != carbon and math.dist(pos[i], pos[carbon]) < 2.0}
        total = angle_sum(pos, carbon, neighbours)
        assert floor < total < 356.0, (seed, total)


SULFOXONIUM_YLIDE = next(r for r in json.loads((DATA / "sp_centre_angles_mmff.json").read_text())
                         if r["smiles"] == "C=S(C)(C)=O")


@pytest.mark.parametrize("smiles, atoms", [
    ("C=S(C)(C)=O", (0, 1, 2, 3, 4)),
    ("C[S+](C)(=O)[CH2-]", (4, 1, 0, 2, 3)),
], ids=["written C=S", "as zwitterion"])
def test_sulfoxonium_ylide_angle_classes_near_gfn2(smiles, atoms):
    """Dimethylsulfoxonium methylide, the mean angle at the S of each class
    of pair (both, one or neither double-bonded: CH2=S=O, the four mixed
    pairs, C-S-C) against its GFN2-xTB minimum (113.2, 111.0 and 97.8 deg;
    tests/data/sp_centre_angles_mmff.json, whose C=S atom numbers `atoms`
    maps into this spelling). The bounds take B3LYP/def2-SVP's 116 and 99
    deg, each held to the +-0.04 A of its 1-3 window, about +-2.9 deg at
    CH2=S=O and +-2 deg at C-S-C, so a class lies at most 116 + 2.9 - 113.2
    = 5.7 deg off. Distance geometry left CH2=S=O at 120.2 deg on seed 5
    written C=S (its S=C 0.008 A short, the C...O pair at its upper bound),
    which the refinement kept: 7.0 deg off. Asked on seeds 1-10."""
    reference = {}
    for x, c, y, degrees in SULFOXONIUM_YLIDE["gfn2_angles"]:
        reference.setdefault((x in (0, 4)) + (y in (0, 4)), []).append((atoms[x], atoms[c], atoms[y], degrees))
    for seed in range(1, 11):
        r = tessanor.embed(smiles, seed)
        assert r.is_ok(), (seed, r.error)
        pos = r.get_positions()
        for doubles, rows in reference.items():
            ours = statistics.fmean(bond_angle(pos, x, c, y) for x, c, y, _ in rows)
            theirs = statistics.fmean(d for *_, d in rows)
            assert abs(ours - theirs) < 5.7, (seed, doubles, ours, theirs)


@pytest.mark.parametrize("smiles", [
    "CS(C)=CC(=O)c1ccccc1", "C[S+](C)[CH-]C(=O)c1ccccc1",
    "CS(C)=CC(=O)OC", "C[S+](C)[CH-]C(=O)OC",
    "CS(C)=CC#N", "C[S+](C)[CH-]C#N",
    "CS(C)=CC(C)=O", "C[S+](C)[CH-]C(C)=O",
])
def test_stabilised_sulfonium_ylide_turns_a_methyl_gauche_in_either_spelling(smiles):
    """GFN2-xTB's lowest minimum of Me2S+-CH--C(=O)Ph puts its two
    C(methyl)-S-C-C(=O) at -49 and +51 deg, of the ester, nitrile and ketone
    at +-49-51 deg (scripts/measure/sulfonium_ylide_minima.py, lowest over eleven
    starts). Both spellings take the torsion row of the
    zwitterion's C-S bond, whose wells lie at +-61.5 deg; written S=C the
    double-bond row had held one methyl eclipsed (0 or 180 deg) and the other
    at 78-103 deg, 28 deg or more from 50 on every seed. Asked on seeds 1-10
    (atoms C0 S1 C2 C3 C4 in every spelling): one methyl within 20 deg of 50
    (the well's 11.5 deg offset from the minimum and a few degrees the
    refinement leaves) on at least 8 seeds. The row's only wells lie at
    +-61.5 deg, but which attempt a seed keeps, and how far its refinement
    has settled that soft term, follows the last bits of the arithmetic, so
    a seed may differ between CPUs; the count is what the row decides."""
    gauche = []
    for seed in range(1, 11):
        r = tessanor.embed(smiles, seed)
        assert r.is_ok(), (seed, r.error)
        pos = r.get_positions()
        turns = [math.degrees(math.acos(max(-1.0, min(1.0, dihedral_cos(pos, m, 1, 3, 4))))) for m in (0, 2)]
        gauche.append((seed, turns, min(abs(t - 50.0) for t in turns) < 20.0))
    assert sum(g for _, _, g in gauche) >= 8, gauche


@pytest.mark.parametrize("record", CHECKED_ATTEMPTS, ids=[m["name"] for m in CHECKED_ATTEMPTS])
def test_attempts_with_a_broken_bond_or_angle_are_refused(record):
    """Molecules on which one attempt came out with a single grossly wrong
    bond or a bond angle straightened by a torsion term, and the mean error of
    the attempt's checks let it through: the lactone on seed 2 with a C–C of
    1.04 Å and an angle of 33° (MMFF 1.49 Å), the amino pyrazolopyrimidines on
    seeds 2, 5 and 8 with C–N–C at 180° and N–H at 1.35 Å (MMFF 1.01 Å), the
    ortho-substituted benzamides with a ring carbon straightened and an
    aromatic C–C of 1.70 Å, the salicylaldehyde imine with an imine angle at
    165–180°. An attempt is now refused when a pair one or two bonds apart is
    1.106 times beyond its bounds, or when the refined conformer has a bond
    more than 0.1 Å beyond them or a straightened angle. The Kekulé-written
    benzophenone imines failed those checks on every attempt and came back
    as the closest one, a C–N bond 0.16 Å off; now that fallback is kept for
    bounds that cannot all hold. Tolerance: every bond within 0.15 Å of its MMFF-relaxed length on
    seeds 1–10 (0.1 Å beyond the bounds, whose ideal lengths differ from
    MMFF's by up to 0.05 Å: a conjugated C=O, an N–H); the faults were
    0.29–0.46 Å off."""
    for seed in range(1, 11):
        for error, i, j in bond_errors(record, seed):
            assert abs(error) < 0.15, (seed, i, j, error)


@pytest.mark.parametrize("smiles, torsions", [
    # Cyclic tripeptides hold their three amides cis (the crown of
    # cyclo(Pro-Pro-Pro), Kartha, Ambady & Shankar, Nature 247, 204 (1974));
    # Cα–C(=O)–N–Cα about each ring amide.
    ("O=C1N[C@@H](Cc2c[nH]c3ccccc23)C(=O)N[C@@H](Cc2c[nH]c3ccccc23)C(=O)N[C@H]1CO",
     [(3, 14, 16, 17), (17, 28, 30, 31), (31, 1, 2, 3)]),
    ("CCC(C)[C@@H]1NC(=O)[C@H](C(C)C)NC(=O)[C@H](CO)NC1=O", [(4, 19, 18, 15), (8, 6, 5, 4), (15, 13, 12, 8)]),
    # cyclo(Sar)3: tertiary amides, whose ring bonds the macrocycle torsion
    # rows would hold as in larger rings with trans amides.
    ("CN1CC(=O)N(C)CC(=O)N(C)CC1=O", [(2, 3, 5, 7), (7, 8, 10, 12), (12, 13, 1, 2)]),
])
def test_nine_ring_amides_are_cis(smiles, torsions):
    for seed in range(1, 4):
        r = tessanor.embed(smiles, seed)
        assert r.is_ok(), (seed, r.error)
        pos = r.get_positions()
        # cos 30° bounds a planar cis amide with room for the ring's pucker.
        assert all(dihedral_cos(pos, *t) > math.cos(math.radians(30)) for t in torsions), seed


FUSED_FIVE_RING_SP3 = json.loads((DATA / "fused_five_ring_sp3_angles.json").read_text())["molecules"]


@pytest.mark.parametrize("record", FUSED_FIVE_RING_SP3, ids=[m["name"] for m in FUSED_FIVE_RING_SP3])
def test_an_sp3_atom_at_a_five_ring_fusion_opens_its_angle_across_the_fusion_as_relaxed(record):
    """At an sp3 atom of a five-ring fused, at a trigonal atom, to a flat
    ring, the angle across the fusion opens to 117-129 deg in the MMFF94 and
    GFN2-xTB minima (scripts/reference/fused_five_ring_sp3_angle_reference.py). Held at
    the tetrahedral angle, the flat rings of the fused pyrazoline pressed its
    CH flat and stretched the C-H beyond its bounds on every attempt, and the
    molecule was refused. On seeds 1-5 each molecule embeds, the angle lies
    within 6 deg of the nearer minimum (the two minima lie 6-8 deg apart at
    these fusions), and every bond within 0.15 Å of its MMFF94 length (0.1 Å
    beyond the bounds, whose ideal lengths differ from MMFF's by up to
    0.05 Å). A ring with an sp3 atom besides, or a six-ring fused to a
    six-ring, opens less, and the rows say so."""
    low = min(record["mmff_angle"], record["gfn2_angle"]) - 6.0
    high = max(record["mmff_angle"], record["gfn2_angle"]) + 6.0
    for seed in range(1, 6):
        r = tessanor.embed(record["smiles"], seed)
        assert r.is_ok(), (seed, r.error)
        pos = r.get_positions()
        assert low <= bond_angle(pos, record["x"], record["c"], record["y"]) <= high, (
            seed, bond_angle(pos, record["x"], record["c"], record["y"]))
        for a, b, length in record["mmff_bonds"]:
            assert abs(dist(pos[a], pos[b]) - length) < 0.15, (seed, a, b, dist(pos[a], pos[b]), length)


ANGLE_CLASS_MINIMA = {m["name"]: m for m in json.loads((DATA / "angle_class_minima.json").read_text())}
PARTED_CLASSES = ["acetyl chloride", "butanoyl chloride", "benzoyl chloride", "1-naphthoyl chloride",
                  "maleoyl chloride", "(Z)-cinnamoyl chloride", "methyl chloroformate", "benzyl chloroformate",
                  "methoxytrimethylsilane", "tetraethyl orthosilicate", "hexamethyldisiloxane", "thiolane",
                  "2-methylthiolane", "sulfapyridine", "N-(2,4-dimethylphenyl)-p-toluenesulfonamide",
                  "N-methyl-N-phenylmethanesulfonamide", "N-methyl-N-phenyl-p-toluenesulfonamide",
                  "2-methylfuran", "furfural", "methyl 2-furoate", "2-nitrofuran", "2-acetylfuran",
                  "N-methylfuran-2-carboxamide", "2-methylbenzoxazole", "2-methyloxazole", "thiophene",
                  "2-methylthiophene", "2-acetylthiophene", "thiazole", "benzothiophene", "pyrazole",
                  "3-methylpyrazole", "indazole", "1,2,4-triazole", "benzotriazole",
                  "methyl N-methyldithiocarbamate", "methyl N,N-dimethyldithiocarbamate",
                  "N-methyldithiocarbamic acid", "thiosemicarbazide", "acetone thiosemicarbazone",
                  "benzaldehyde thiosemicarbazone", "4-methylthiosemicarbazide", "thiocarbohydrazide",
                  "acetone imine", "acetaldimine", "guanidine", "acetamidine", "methyl carbamimidate",
                  "2-iminothiazolidine", "acetone semicarbazone", "acetaldehyde hydrazone",
                  "acetone phenylhydrazone", "N-nitrosodimethylamine", "N-nitrosopiperidine",
                  "N-methyl-N-nitrosoaniline", "dimethyl phosphate", "methylphosphonic acid",
                  "phenylphosphonic acid", "methyl methanesulfonate", "methyl benzenesulfonate",
                  "dimethyl sulfate", "propyl hydrogen sulfate", "azoxymethane", "trans-azoxybenzene",
                  "vinyl acetate", "benzosuberane", "3-methyl-2-pyrazolin-5-one", "1,3-dimethyl-2-pyrazolin-5-one",
                  "2-imidazoline", "2-iminothiazolidin-4-one", "thiazolidine-2,4-dione", "2-piperidinone",
                  "1-methyl-2-piperidinone", "glutarimide", "barbital", "2,5-piperazinedione",
                  "tetrahydropyridazine-3,6-dione", "acetohydrazide", "N,N'-diacetylhydrazine"]


@pytest.mark.parametrize("name", PARTED_CLASSES)
def test_class_angles_lie_between_their_mmff94_and_gfn2_minima(name):
    """The angles at an acyl chloride's or a chloroformate's C, at an O on a
    Si and round a thiolane ring take their own values between the MMFF94
    and GFN2-xTB minima, which part by up to 6.5 deg at the acyl C (Cl-C=O
    122.8-126.2 against 118.4-120.8) and by 9-18 deg at the O (C-O-Si
    118.3-119.4 against 127.3-128.4, Si-O-Si 141.9 against 159.7)
    (tests/data/angle_class_minima.json, scripts/reference/angle_class_minima.py).
    Read as trigonal or tetrahedral, Cl-C=O came out 6.5 deg narrower and
    C-O-Si 11.1 deg narrower than MMFF94 by median over the angle survey's
    set, and thiolane's C-S-C up to 8.1 deg narrower. A crowded acyl C (the
    peri H of 1-naphthoyl chloride, the cis pair of a Z isomer) opened
    C-C-Cl or C-C=O 4.5-7.6 deg past both minima by median and closed Cl-C=O
    up to 6.6 deg below them, and a chloroformate's O-C-Cl, read as
    trigonal, came out 5.3-7.3 deg wider than MMFF94's 112.7. At a
    sulfonamide's N on an aryl C the references part by up to 5.2 deg (C-N-C
    of N-methyl-N-phenyl-p-toluenesulfonamide 113.7 against 118.9): read as
    trigonal, an N-alkyl-N-aryl sulfonamide's C(aryl)-N-S came out 6-9 deg
    wider than MMFF94, and the refinement's torsion terms, which hold the S
    of an aryl sulfonamide NH in the ring's plane, opened its C-N-S to up to
    132 deg on seeds 1-10 (MMFF94 and GFN2-xTB 116.8-120.7). The centres of
    the angle survey's split classes mended by rows since (a substituent or H
    beside a furan's O or a thiophene's S, an azole's NH, a dithiocarbamate's
    and a thiosemicarbazide's C, an imine's NH, where the references part by
    4-10 deg, a hydrazone's and a nitrosamine's N, a phosphorus acid's OH, a
    sulfonyl ester's O, an azoxy N, a vinyl ester's CH, a benzo-fused
    seven-ring's arene C, the rings of 2-pyrazolin-5-ones, 2-imidazolines and
    4-thiazolidinones, a six-ring lactam's C and an acyl hydrazide's NH) came
    out up to 17.6 deg past both minima on some seed before them, and 45 of
    the 62 missed. On seeds 1-10
    the median of each angle lies within 4 deg of the span of the two minima
    and every seed within 8: the 1-3 windows hold an angle to about +-3 deg
    of its ideal, and distance geometry leaves an sp3 centre's a few degrees
    beyond them."""
    record = ANGLE_CLASS_MINIMA[name]
    seen = collections.defaultdict(list)
    for seed in range(1, 11):
        r = tessanor.embed(record["smiles"], seed)
        assert r.is_ok(), (seed, r.error)
        pos = r.get_positions()
        for x, c, y, mmff, gfn2 in record["angles"]:
            seen[(x, c, y, mmff, gfn2)].append(bond_angle(pos, x, c, y))
    for (x, c, y, mmff, gfn2), angles in seen.items():
        low, high = min(mmff, gfn2), max(mmff, gfn2)
        assert all(low - 8.0 <= a <= high + 8.0 for a in angles), (x, c, y, mmff, gfn2, angles)
        assert low - 4.0 <= statistics.median(angles) <= high + 4.0, (x, c, y, mmff, gfn2, angles)
