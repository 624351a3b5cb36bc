import collections
import math
import pathlib
import random

import numpy as np
import pytest

import tessanor

DATA = pathlib.Path(__file__).resolve().parent.parent / "data"


@pytest.mark.parametrize(
    "n_items, max_workers, expected",
    [(50, 8, 1), (450, 8, 4), (5000, 8, 8), (5000, 16, 8), (5000, 2, 2), (50, 0, 0), (250, 8, 2), (100000, 16, 8)],
)
def test_estimate_workers_table(n_items, max_workers, expected):
    assert tessanor.estimate_workers(n_items, max_workers) == expected


def test_estimate_workers_equals_the_formula():
    rng = random.Random(7)
    for _ in range(300):
        n, m = rng.randrange(0, 10**7), rng.randrange(0, 20)
        assert tessanor.estimate_workers(n, m) == min(max(n // 100, 1), m, 8)
    assert tessanor.estimate_workers(1234) == 8 and tessanor.estimate_workers(n_items=199) == 1


def chunking(n, n_workers):
    # The plain formula: w = min(n, max(ceil(n / 10000), n_workers, 1)), chunks of ceil(n / w).
    if n == 0:
        return []
    w = min(n, max(-(-n // 10000), n_workers, 1))
    c = -(-n // w)
    return [min(c, n - start) for start in range(0, n, c)]


def quoted(chunk):
    return "[" + ",".join('"' + s + '"' for s in chunk) + "]"


@pytest.mark.parametrize(
    "n, n_workers, sizes",
    [(10, 4, [3, 3, 3, 1]), (9, 4, [3, 3, 3]), (10, 20, [1] * 10), (1, 4, [1]), (1, 0, [1]), (25000, 1, [8334, 8334, 8332])],
)
def test_split_worker_tasks_table(n, n_workers, sizes):
    smiles = [f"C{i}" for i in range(n)]
    tasks = tessanor.split_worker_tasks(smiles, n_workers)
    assert [t["id"] for t in tasks] == [str(i) for i in range(len(sizes))]
    assert all(list(t) == ["id", "smiles", "kind"] and t["kind"] == "EmbedBatch" for t in tasks)
    start = 0
    for task, size in zip(tasks, sizes):
        assert task["smiles"] == quoted(smiles[start : start + size])
        start += size
    assert start == n


def test_split_worker_tasks_equals_the_formula_and_ignores_the_seed():
    rng = random.Random(11)
    for _ in range(200):
        n, w = rng.randrange(0, 300), rng.randrange(0, 40)
        smiles = ["C" * rng.randrange(1, 4) for _ in range(n)]
        tasks = tessanor.split_worker_tasks(smiles, w, rng.randrange(0, 2**64))
        sizes = chunking(n, w)
        assert len(tasks) == len(sizes)
        start = 0
        for t, size in zip(tasks, sizes):
            assert t["smiles"] == quoted(smiles[start : start + size])
            start += size
        assert tasks == tessanor.split_worker_tasks(smiles, w, seed=0)


@pytest.mark.parametrize(
    "items",
    [
        ["C", "CC", "CCO"],  # ASCII only
        ["[13CH4]", "CCé", "C"],  # one string past ASCII
        ["Ω", "✓✓", "😀", ""],  # two-, three- and four-byte UTF-8, and an empty string
    ],
)
@pytest.mark.parametrize("container", [list, tuple, collections.deque])
def test_split_worker_tasks_keep_every_string_as_written(items, container):
    tasks = tessanor.split_worker_tasks(container(items), 1)
    assert [t["smiles"] for t in tasks] == [quoted(items)]


@pytest.mark.parametrize("bad", [["C", 3], ["C", b"CC"], [None]])
def test_split_worker_tasks_refuse_items_that_are_not_str(bad):
    with pytest.raises(TypeError):
        tessanor.split_worker_tasks(bad)


def test_split_worker_tasks_edge_cases():
    assert tessanor.split_worker_tasks([]) == []
    # Not JSON: a double quote inside a SMILES is copied as it is.
    assert tessanor.split_worker_tasks(['C"C', "CC"])[0]["smiles"] == '["C"C"]'
    assert tessanor.split_worker_tasks(["CCO", "CC"], 1)[0]["smiles"] == '["CCO","CC"]'
    assert len(tessanor.split_worker_tasks(["CCO", "CC"], 1)[0]["smiles"]) == 12
    with pytest.raises(TypeError, match="argument 'smiles': Can't extract `str` to `Vec`"):
        tessanor.split_worker_tasks("CCO")
    with pytest.raises(OverflowError):
        tessanor.split_worker_tasks(["C"], -1)


@pytest.fixture(scope="module")
def embedded():
    smiles = [s.strip() for s in (DATA / "drug_like_smiles.txt").read_text().split("\n") if s.strip()][:40]
    return tessanor.embed_batch(smiles + ["not a smiles", "C1CC", ""], seed=3)


def expected_columns(results):
    kept = [r for r in results if len(r.coords) == 3 * r.num_atoms and len(r.elements) == r.num_atoms]
    return {
        "success": np.array([r.error is None for r in kept], dtype=np.int32),
        "num_atoms": np.array([r.num_atoms for r in kept], dtype=np.int32),
        "time_ms": np.array([r.time_ms for r in kept], dtype=np.float64),
        "coords": np.array([x for r in kept for x in r.coords], dtype=np.float64),
        "elements": np.array([e for r in kept for e in r.elements], dtype=np.uint8),
    }, len(kept)


def test_pack_conformers_columns_equal_numpy_arrays(embedded):
    batch = tessanor.pack_conformers(embedded)
    cols, n = expected_columns(embedded)
    atoms = int(cols["num_atoms"].sum())
    assert n == len(embedded) and atoms > 0  # unparsable SMILES stay, with no atoms
    assert batch.num_columns == 5
    assert batch.column_names == ["success", "num_atoms", "time_ms", "coords", "elements"]
    assert list(batch.int_data) == ["success", "num_atoms"]
    assert list(batch.float_data) == ["time_ms", "coords"]
    assert list(batch.uint8_data) == ["elements"]
    for name in ("success", "num_atoms"):
        assert np.array_equal(np.array(batch.int_data[name], dtype=np.int32), cols[name])
    for name in ("time_ms", "coords"):
        assert np.array_equal(np.array(batch.float_data[name], dtype=np.float64), cols[name])
    assert np.array_equal(np.array(batch.uint8_data["elements"], dtype=np.uint8), cols["elements"])
    assert batch.num_rows == atoms
    assert batch.byte_size == sum(a.nbytes for a in cols.values()) == 16 * n + 25 * atoms
    assert batch.int_data["success"][-3:] == [0, 0, 0]
    as_tuple = tessanor.pack_conformers(tuple(embedded))
    assert (as_tuple.num_rows, as_tuple.byte_size, as_tuple.float_data) == (batch.num_rows, batch.byte_size, batch.float_data)


def test_pack_conformers_empty_and_refusals():
    empty = tessanor.pack_conformers([])
    assert (empty.num_rows, empty.num_columns, empty.byte_size) == (0, 5, 0)
    assert empty.column_names == ["success", "num_atoms", "time_ms", "coords", "elements"]
    assert empty.float_data == {"time_ms": [], "coords": []}
    with pytest.raises(TypeError) as e:
        tessanor.pack_conformers("CCO")
    assert str(e.value) == "argument 'results': Can't extract `str` to `Vec`"
    with pytest.raises(TypeError) as e:
        tessanor.pack_conformers([tessanor.embed("C"), 1])
    assert str(e.value) == "argument 'results': 'int' object cannot be converted to 'ConformerResult'"
    with pytest.raises(TypeError):
        tessanor.pack_conformers(5)
