"""The Parquet pipeline on a real dask.distributed cluster: a scheduler and
two workers started as processes on localhost."""
import os
import pathlib
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import tessanor

distributed = pytest.importorskip("distributed")
pa = pytest.importorskip("pyarrow")
pq = pytest.importorskip("pyarrow.parquet")
tdask = pytest.importorskip("tessanor.dask")

DATA = pathlib.Path(__file__).resolve().parent.parent / "data"
SEED = 11


def molecules():
    out = []
    for name in ("drug_like_smiles.txt", "embed_stereo_set.smi", "smarts_bench_molecules.smi"):
        out += [line.split()[0] for line in (DATA / name).read_text().splitlines() if line.strip()]
    return out[:2000]


@pytest.fixture(scope="module")
def source(tmp_path_factory):
    smiles = molecules()
    path = tmp_path_factory.mktemp("in") / "smiles.parquet"
    # Several row groups, so partitions cross their borders.
    pq.write_table(pa.table({"id": list(range(len(smiles))), "smiles": smiles}), path, row_group_size=333)
    return path, smiles


@pytest.fixture(scope="module")
def reference(source):
    return tessanor.embed_batch(source[1], seed=SEED)


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    """A scheduler and two workers of two threads, each its own process; every
    one is ended by its id, whatever the tests did."""
    folder = tmp_path_factory.mktemp("cluster")
    scheduler_file = folder / "scheduler.json"
    env = dict(os.environ, DASK_DISTRIBUTED__WORKER__DAEMON="False")
    procs = []
    client = None
    try:
        procs.append(subprocess.Popen(
            [sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
             "--no-dashboard", "--scheduler-file", str(scheduler_file)],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        deadline = time.monotonic() + 60
        while not scheduler_file.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        for _ in range(2):
            procs.append(subprocess.Popen(
                [sys.executable, "-m", "distributed.cli.dask_worker", "--scheduler-file", str(scheduler_file),
                 "--host", "127.0.0.1", "--nthreads", "2", "--no-nanny", "--no-dashboard"],
                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        client = distributed.Client(scheduler_file=str(scheduler_file), timeout=60)
        client.wait_for_workers(2, timeout=60)
        yield client, procs
    finally:
        if client is not None:
            client.close()
        for p in reversed(procs):
            if p.poll() is None:
                p.terminate()
        for p in reversed(procs):
            try:
                p.wait(timeout=20)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


def read(dst):
    files = sorted(pathlib.Path(dst).glob("part-*.parquet"))
    return pa.concat_tables([pq.read_table(f) for f in files])


def assert_equals_embed_batch(table, smiles, reference):
    assert table.column("id").to_pylist() == list(range(len(smiles)))
    assert table.column("smiles").to_pylist() == smiles
    assert table.column("error").to_pylist() == [r.error for r in reference]
    coords = [c or [] for c in table.column("coords").to_pylist()]
    for got, r in zip(coords, reference):
        assert np.asarray(got, dtype=np.float64).view(np.uint64).tolist() == \
            np.asarray(r.coords, dtype=np.float64).view(np.uint64).tolist()
    # A failed embedding (atoms, no coordinates) has null lists.
    for got, r in zip(table.column("elements").to_pylist(), reference):
        assert got == (list(r.elements) if r.coords or not r.elements else None)


@pytest.mark.parametrize("partition_size", [150])
def test_embed_on_two_workers_equals_embed_batch(cluster, source, reference, tmp_path, partition_size):
    client, _ = cluster
    summary = tdask.embed(source[0], tmp_path / "out", client=client, seed=SEED, partition_size=partition_size,
                          progress=True)
    assert summary["rows"] == len(source[1]) and summary["partitions"] == -(-len(source[1]) // partition_size)
    assert_equals_embed_batch(read(tmp_path / "out"), source[1], reference)


def test_ecfp_on_the_cluster_equals_ecfp(cluster, source, tmp_path):
    client, _ = cluster
    tdask.ecfp(source[0], tmp_path / "fp", client=client, n_bits=256, partition_size=700)
    table = read(tmp_path / "fp")
    for i in range(0, len(source[1]), 97):
        assert table.column("on_bits")[i].as_py() == tessanor.ecfp(source[1][i], 2, 256).on_bits


def test_calculate_on_the_cluster_equals_the_arrow_function(cluster, tmp_path):
    client, _ = cluster
    smiles = ["CCO", "c1ccccc1", "CC(=O)O", "C[NH3+]", "O", "CCN"]
    pq.write_table(pa.table({"smiles": smiles}), tmp_path / "s.parquet")
    tdask.calculate(tmp_path / "s.parquet", tmp_path / "c", client=client, method="gfn2", seed=2, partition_size=2)
    from tessanor import arrow

    expected = arrow.calculate(pa.table({"smiles": smiles}), method="gfn2", seed=2)
    got = read(tmp_path / "c")
    for name in ("total_energy_ev", "gap_ev", "error", "coords"):
        assert got.column(name).to_pylist() == expected.column(name).to_pylist()


def test_a_full_destination_is_refused_unless_overwritten(cluster, source, tmp_path):
    client, _ = cluster
    (tmp_path / "d").mkdir()
    (tmp_path / "d" / "part-000000.parquet").write_bytes(b"old")
    with pytest.raises(FileExistsError):
        tdask.ecfp(source[0], tmp_path / "d", client=client)
    tdask.ecfp(source[0], tmp_path / "d", client=client, overwrite=True)
    assert read(tmp_path / "d").num_rows == len(source[1])


@pytest.mark.parametrize("make, error, match", [
    (lambda d: d / "missing.parquet", FileNotFoundError, "no such Parquet file"),
    (lambda d: pq.write_table(pa.table({"smi": ["C"]}), d / "a.parquet") or d / "a.parquet", ValueError, "smiles_column"),
    (lambda d: pq.write_table(pa.table({"smiles": [1]}), d / "b.parquet") or d / "b.parquet", TypeError, "not strings"),
])
def test_bad_input_is_refused_before_any_task(tmp_path, make, error, match):
    with pytest.raises(error, match=match):
        tdask.embed(make(tmp_path), tmp_path / "out", client=None)
    assert not (tmp_path / "out").exists()


def test_null_and_empty_inputs_give_error_rows_and_empty_files(cluster, tmp_path):
    client, _ = cluster
    pq.write_table(pa.table({"smiles": ["CCO", None, "C1CC"]}), tmp_path / "nulls.parquet")
    summary = tdask.embed(tmp_path / "nulls.parquet", tmp_path / "a", client=client, partition_size=2)
    assert summary == {"rows": 3, "errors": 2, "partitions": 2, "dst": str(tmp_path / "a")}
    assert read(tmp_path / "a").column("error").to_pylist()[:2] == [None, "null SMILES"]
    pq.write_table(pa.table({"smiles": pa.array([], type=pa.string())}), tmp_path / "empty.parquet")
    assert tdask.embed(tmp_path / "empty.parquet", tmp_path / "b", client=client)["rows"] == 0
    assert read(tmp_path / "b").num_rows == 0


def test_a_worker_killed_mid_run_loses_no_row(cluster, source, reference, tmp_path):
    """Last in the file: it leaves the cluster one worker short."""
    client, procs = cluster
    dst = tmp_path / "out"
    outcome = {}

    def run():
        try:
            outcome["summary"] = tdask.embed(source[0], dst, client=client, seed=SEED, partition_size=50)
        except BaseException as e:  # noqa: BLE001 - handed to the test thread
            outcome["error"] = e

    runner = threading.Thread(target=run)
    runner.start()
    deadline = time.monotonic() + 120
    while len(list(dst.glob("part-*.parquet"))) < 3 and time.monotonic() < deadline:
        time.sleep(0.05)
    victim = procs[1]
    os.kill(victim.pid, signal.SIGKILL)
    victim.wait()
    runner.join(timeout=300)
    assert not runner.is_alive() and "error" not in outcome, outcome.get("error")
    assert len(list(dst.glob("part-*.parquet"))) == 40 and not list(dst.glob("*.tmp"))
    assert_equals_embed_batch(read(dst), source[1], reference)
