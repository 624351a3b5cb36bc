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


def start_cluster(folder, workers=2, threads=2):
    """A scheduler and `workers` workers of `threads` threads, each its own
    process bound to 127.0.0.1; returns (client, processes). The caller ends
    them with stop_cluster."""
    scheduler_file = folder / f"scheduler-{time.monotonic_ns()}.json"
    env = dict(os.environ, DASK_DISTRIBUTED__WORKER__DAEMON="False")
    procs = [subprocess.Popen(
        [sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
         "--no-dashboard", "--scheduler-file", str(scheduler_file)],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
    try:
        deadline = time.monotonic() + 60
        while not scheduler_file.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        for _ in range(workers):
            procs.append(subprocess.Popen(
                [sys.executable, "-m", "distributed.cli.dask_worker", "--scheduler-file", str(scheduler_file),
                 "--host", "127.0.0.1", "--nthreads", str(threads), "--no-nanny", "--no-dashboard"],
                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        client = distributed.Client(scheduler_file=str(scheduler_file), timeout=60, set_as_default=False)
        client.wait_for_workers(workers, timeout=60)
    except BaseException:
        stop_cluster(None, procs)
        raise
    return client, procs


def stop_cluster(client, procs):
    """Ends every process of a cluster by its id, whatever the tests did."""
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


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    """A scheduler and two workers of two threads."""
    client, procs = start_cluster(tmp_path_factory.mktemp("cluster"))
    try:
        yield client, procs
    finally:
        stop_cluster(client, procs)


def read(dst):
    assert (pathlib.Path(dst) / "_SUCCESS").exists(), "no _SUCCESS marker"
    assert not (pathlib.Path(dst) / "_temporary").exists()
    files = sorted(pathlib.Path(dst).glob("part-*.parquet"))
    return pa.concat_tables([pq.read_table(f) for f in files])


def listing(dst):
    """Every file under dst with its size and modification time."""
    return sorted((str(f.relative_to(dst)), f.stat().st_size, f.stat().st_mtime_ns) for f in pathlib.Path(dst).rglob("*"))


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
    tdask.calculate(tmp_path / "s.parquet", tmp_path / "c", client=client, method="gfn2", seed=2, partition_size=2,
                    gradient=True)
    from tessanor import arrow

    expected = arrow.calculate(pa.table({"smiles": smiles}), method="gfn2", seed=2, gradient=True)
    got = read(tmp_path / "c")
    for name in ("total_energy_ev", "gap_ev", "error", "coords", "charge", "gradient"):
        assert got.column(name).to_pylist() == expected.column(name).to_pylist()
    # The ammonium ion at its charge, as the direct call gives it.
    r = tessanor.embed("C[NH3+]", 2)
    assert got.column("energy")[3].as_py() == tessanor.gfn2_calculate(r.elements, r.coords, charge=1, gradient=True).total_energy


@pytest.mark.parametrize("name", ["part-000000.parquet", "notes.txt", "_SUCCESS"])
def test_a_destination_that_holds_anything_is_refused_unless_overwritten(cluster, source, tmp_path, name):
    client, _ = cluster
    (tmp_path / "d").mkdir()
    (tmp_path / "d" / name).write_bytes(b"old")
    with pytest.raises(FileExistsError, match="overwrite"):
        tdask.ecfp(source[0], tmp_path / "d", client=client)
    assert listing(tmp_path / "d") == [(name, 3, (tmp_path / "d" / name).stat().st_mtime_ns)]
    tdask.ecfp(source[0], tmp_path / "d", client=client, overwrite=True)
    assert read(tmp_path / "d").num_rows == len(source[1])
    assert (tmp_path / "d" / "notes.txt").exists() is False


@pytest.mark.parametrize("call, error", [
    (lambda src, dst, c: tdask.ecfp(src, dst, client=c, overwrite=True, n_bits=-1), OverflowError),
    (lambda src, dst, c: tdask.ecfp(src, dst, client=c, overwrite=True, radius=100), ValueError),
    (lambda src, dst, c: tdask.embed(src, dst, client=c, overwrite=True, seed=-1), ValueError),
    (lambda src, dst, c: tdask.embed(src, dst, client=c, overwrite=True, seed_column="missing"), ValueError),
    (lambda src, dst, c: tdask.calculate(src, dst, client=c, overwrite=True, method="eht"), ValueError),
    (lambda src, dst, c: tdask.calculate(src, dst, client=c, overwrite=True, charge_column="id2"), ValueError),
    (lambda src, dst, c: tdask.embed(src, dst, client=c, overwrite=True, partition_size=0), ValueError),
    (lambda src, dst, c: tdask.embed(src, dst, client=c, overwrite=True, progress="yes"), TypeError),
])
def test_overwrite_with_a_bad_argument_leaves_the_old_output_untouched(cluster, tmp_path, call, error):
    client, _ = cluster
    pq.write_table(pa.table({"smiles": ["CCO", "CCN", "c1ccccc1"], "id": [1, 2, 3]}), tmp_path / "s.parquet")
    tdask.ecfp(tmp_path / "s.parquet", tmp_path / "out", client=client, n_bits=128)
    before = listing(tmp_path / "out")
    contents = {name: (tmp_path / "out" / name).read_bytes() for name, _, _ in before}
    with pytest.raises(error):
        call(tmp_path / "s.parquet", tmp_path / "out", client)
    assert listing(tmp_path / "out") == before
    assert {name: (tmp_path / "out" / name).read_bytes() for name, _, _ in before} == contents


def test_default_partitions_use_every_worker_thread(cluster, source, reference, tmp_path):
    client, _ = cluster
    threads = sum(client.nthreads().values())
    with distributed.get_task_stream(client=client) as stream:
        summary = tdask.embed(source[0], tmp_path / "out", client=client, seed=SEED)
    assert summary["partitions"] >= 4 * threads
    ran = {(task["worker"], task["thread"]) for task in stream.data if task["key"].startswith("tessanor-embed")}
    assert len(ran) == threads, ran
    assert_equals_embed_batch(read(tmp_path / "out"), source[1], reference)


def test_input_files_are_taken_in_natural_order(cluster, tmp_path):
    client, _ = cluster
    (tmp_path / "in").mkdir()
    for k in (10, 2, 1):
        pq.write_table(pa.table({"smiles": ["C" * k], "k": [k]}), tmp_path / "in" / f"in{k}.parquet")
    tdask.ecfp(tmp_path / "in", tmp_path / "out", client=client)
    assert read(tmp_path / "out").column("k").to_pylist() == [1, 2, 10]


def test_no_running_client_is_a_listed_error(tmp_path):
    pq.write_table(pa.table({"smiles": ["C"]}), tmp_path / "s.parquet")
    code = ("import sys, tessanor.dask\n"
            "try:\n    tessanor.dask.embed(sys.argv[1], sys.argv[2])\n"
            "except ValueError as e:\n    print('ValueError', e)\n")
    out = subprocess.run([sys.executable, "-c", code, str(tmp_path / "s.parquet"), str(tmp_path / "out")],
                         capture_output=True, text=True, timeout=120)
    assert out.stdout.startswith("ValueError client: no Dask client is running"), out.stdout + out.stderr
    assert not (tmp_path / "out").exists()


def corrupt_data_pages(path):
    """Garbles the column data of a Parquet file and keeps its footer, so that
    its schema reads and its rows do not."""
    raw = bytearray(path.read_bytes())
    footer = int.from_bytes(raw[-8:-4], "little") + 8
    for i in range(4, len(raw) - footer):
        raw[i] = 0xA5
    path.write_bytes(bytes(raw))


def test_a_failed_run_stops_every_task_and_writes_nothing_after(cluster, source, tmp_path):
    """A task that fails, then a scheduler that dies mid-run (on a cluster of
    its own): each call raises, leaves no marker and no part in dst, and
    nothing is written under dst afterwards."""
    client, _ = cluster
    smiles = source[1][:600]
    (tmp_path / "in").mkdir()
    for k in (1, 2, 3):
        pq.write_table(pa.table({"smiles": smiles}), tmp_path / "in" / f"in{k}.parquet", row_group_size=100)
    corrupt_data_pages(tmp_path / "in" / "in3.parquet")
    after = {}
    with pytest.raises(Exception) as failed:  # noqa: PT011 - whatever the reader raises for the garbled file
        tdask.embed(tmp_path / "in", tmp_path / "task", client=client, partition_size=50)
    assert not isinstance(failed.value, AssertionError)
    after["task"] = (time.monotonic(), listing(tmp_path / "task"))
    assert not [name for name, _, _ in after["task"][1] if name.startswith("part-") or name == "_SUCCESS"]

    own, procs = start_cluster(tmp_path, workers=2, threads=2)
    try:
        pq.write_table(pa.table({"smiles": source[1]}), tmp_path / "all.parquet")
        outcome = {}

        def run():
            try:
                tdask.embed(tmp_path / "all.parquet", tmp_path / "gone", client=own, partition_size=20)
            except BaseException as e:  # noqa: BLE001 - handed to the test thread
                outcome["error"] = e

        runner = threading.Thread(target=run)
        runner.start()
        deadline = time.monotonic() + 120
        while not list((tmp_path / "gone").glob("_temporary/*/part-*.parquet")) and time.monotonic() < deadline:
            time.sleep(0.05)
        procs[0].kill()  # the scheduler
        procs[0].wait()
        runner.join(timeout=120)
        assert not runner.is_alive() and "error" in outcome
        after["scheduler"] = (time.monotonic(), listing(tmp_path / "gone"))
        assert not [name for name, _, _ in after["scheduler"][1] if name.startswith("part-") or name == "_SUCCESS"]
        time.sleep(max(0.0, 20 - (time.monotonic() - after["task"][0])))
        assert listing(tmp_path / "task") == after["task"][1]
        time.sleep(max(0.0, 20 - (time.monotonic() - after["scheduler"][0])))
        assert listing(tmp_path / "gone") == after["scheduler"][1]
    finally:
        stop_cluster(own, procs)


@pytest.mark.parametrize("make, error, match", [
    (lambda d: d / "missing.parquet", FileNotFoundError, "no such Parquet file"),
    (lambda d: pq.write_table(pa.table({"smi": ["C"]}), d / "a.parquet") or d / "a.parquet", ValueError, "smiles_column"),
    (lambda d: pq.write_table(pa.table({"smiles": [1]}), d / "b.parquet") or d / "b.parquet", TypeError, "not strings"),
    # A later file without the column is refused as the first would be.
    (lambda d: [pq.write_table(pa.table({"smiles": ["C"]}), d / "in1.parquet"),
                pq.write_table(pa.table({"smi": ["C"]}), d / "in2.parquet")] and d / "in*.parquet", ValueError, "in2"),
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
    assert read(tmp_path / "a").column("smiles").to_pylist() == ["CCO", "", "C1CC"]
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
    while len(list(dst.glob("_temporary/*/part-*.parquet"))) < 3 and time.monotonic() < deadline:
        time.sleep(0.05)
    victim = procs[1]
    os.kill(victim.pid, signal.SIGKILL)
    victim.wait()
    runner.join(timeout=300)
    assert not runner.is_alive() and "error" not in outcome, outcome.get("error")
    assert len(list(dst.glob("part-*.parquet"))) == 40 and not list(dst.glob("*.tmp"))
    assert_equals_embed_batch(read(dst), source[1], reference)
