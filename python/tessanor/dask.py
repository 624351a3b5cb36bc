"""Parquet of SMILES in, Parquet of results out, on a dask.distributed cluster.

`embed`, `ecfp` and `calculate` cut the input into partitions, run the
`tessanor.arrow` function of the same name on each partition on the
cluster's workers, and write each partition as one file,
`part-NNNNNN.parquet`, under `dst`: every input row is in the output
exactly once, in input order (file order, then row order).

Input: one Parquet file, a glob, or a directory of `.parquet` files, taken
in natural order of their names (digits compared as numbers: `in2` before
`in10`). By default the partitions follow the row groups of the files and
are cut finer where needed, so that the cluster gets at least four tasks
per worker thread; `partition_size` asks for row ranges of that many rows
instead. Each partition runs on a one-thread pool, and a worker runs as
many at once as it has threads (`dask worker --nthreads N`). The results
are those of `embed_batch` with the same seeds, whatever the partitioning
and the number of workers.

All or nothing. Every argument and every input file's schema is checked
before `dst` is touched. The tasks write into `dst/_temporary/`; a file is
written under a temporary name and renamed when whole, so a partition
retried after its worker died replaces, never duplicates, its rows. When
every task has succeeded, the part files are moved into `dst` and an empty
`_SUCCESS` file is written last: a reader should take the folder as whole
only when `_SUCCESS` is there. A failure (a task that raises, a scheduler
that goes away, Ctrl-C) cancels every outstanding task, waits for the tasks
still running to stop, removes `dst/_temporary/` and raises: nothing is
written into `dst` after the call returns, and an output that was there
before (with `overwrite=True`) is left as it was.

`dst` must be a directory every worker and the client can write (a shared
file system on a multi-node cluster). dask.distributed and pyarrow are
imported on the first call, never by `import tessanor`.
"""

import glob
import math
import os
import re
import shutil
import threading
import time
import uuid

__all__ = ["embed", "ecfp", "calculate"]

PART = "part-{:06d}.parquet"
SUCCESS = "_SUCCESS"
STAGING = "_temporary"
TASKS_PER_THREAD = 4
# A default partition never holds more rows than this, so that a lost
# worker costs little and a progress bar moves.
MAX_PARTITION_ROWS = 5000


def _modules():
    try:
        import distributed
        import pyarrow.parquet as pq
    except ImportError as e:  # pragma: no cover - depends on the environment
        raise ImportError("tessanor.dask needs dask.distributed and pyarrow: pip install 'tessanor[dask]'") from e
    return distributed, pq


def _natural_key(path):
    return [(0, int(part), "") if part.isdigit() else (1, 0, part) for part in re.split(r"(\d+)", os.path.basename(path))]


def _input_files(src):
    if not isinstance(src, (str, os.PathLike)):
        raise TypeError(f"src: expected a path, got {type(src).__name__}")
    src = os.fspath(src)
    if os.path.isdir(src):
        files = glob.glob(os.path.join(src, "*.parquet"))
        if not files:
            raise FileNotFoundError(f"src: no .parquet file in the directory {src!r}")
    else:
        files = glob.glob(src) if glob.has_magic(src) else ([src] if os.path.exists(src) else [])
        if not files:
            raise FileNotFoundError(f"src: no such Parquet file: {src!r}")
    return sorted(files, key=lambda p: (_natural_key(p), p))


def _check_schemas(pq, files, columns):
    """Every file holds each (column, kinds, argument) of `columns` with a type
    `kinds` accepts: checked before any task, so a later file cannot fail a run
    half-way."""
    for path in files:
        schema = pq.read_schema(path)
        for name, accepts, what, argument in columns:
            if name not in schema.names:
                raise ValueError(f"{argument}: no column {name!r} in {path!r} (columns: {schema.names})")
            kind = schema.field(name).type
            kind = getattr(kind, "value_type", kind)  # a dictionary column holds its values' type
            if not accepts(kind):
                raise TypeError(f"{argument}: column {name!r} of {path!r} holds {kind}, not {what}")


def _string_type(kind):
    import pyarrow as pa

    return pa.types.is_string(kind) or pa.types.is_large_string(kind) or pa.types.is_string_view(kind)


def _integer_type(kind):
    import pyarrow as pa

    return pa.types.is_integer(kind)


def _row_groups(pq, files):
    """(file, first row, end row) of every row group, in input order."""
    groups = []
    for path in files:
        meta = pq.ParquetFile(path).metadata
        first = 0
        for g in range(meta.num_row_groups):
            rows = meta.row_group(g).num_rows
            if rows:
                groups.append((path, first, first + rows))
            first += rows
    return groups


def _partitions(pq, files, partition_size, threads):
    """(file, first row, end row) ranges in input order.

    With a partition_size: ranges of that many rows of each file. Otherwise
    the row groups, each cut into equal pieces of at most `target` rows, and
    consecutive small groups of a file joined up to `target`, where `target`
    gives the cluster's threads at least TASKS_PER_THREAD tasks each."""
    if partition_size is not None:
        parts = []
        for path in files:
            n = pq.ParquetFile(path).metadata.num_rows
            parts += [(path, a, min(a + partition_size, n)) for a in range(0, n, partition_size)]
        return parts or [(files[0], 0, 0)]
    groups = _row_groups(pq, files)
    total = sum(b - a for _, a, b in groups)
    target = max(1, min(MAX_PARTITION_ROWS, total // (TASKS_PER_THREAD * max(1, threads))))
    parts = []
    for path, a, b in groups:
        pieces = -(-(b - a) // target)
        cuts = [a + (b - a) * k // pieces for k in range(pieces + 1)]
        for start, stop in zip(cuts, cuts[1:]):
            last = parts[-1] if parts else None
            if last is not None and last[0] == path and last[2] == start and (last[2] - last[1]) + (stop - start) <= target:
                parts[-1] = (path, last[1], stop)
            else:
                parts.append((path, start, stop))
    return parts or [(files[0], 0, 0)]


def _read_rows(path, start, stop):
    import pyarrow as pa
    import pyarrow.parquet as pq

    f = pq.ParquetFile(path)
    groups, first, offset = [], None, 0
    for g in range(f.metadata.num_row_groups):
        rows = f.metadata.row_group(g).num_rows
        if offset < stop and offset + rows > start:
            groups.append(g)
            first = offset if first is None else first
        offset += rows
    if not groups:
        return f.schema_arrow.empty_table()
    table = f.read_row_groups(groups)
    return table.slice(start - first, stop - start).combine_chunks() if table.num_rows else pa.Table.from_batches([], table.schema)


# Tasks of each run running in this worker process, by run token: the client
# waits for them to reach zero before a failed call returns.
_running = {}
_running_lock = threading.Lock()


def _running_tasks(token):
    with _running_lock:
        return _running.get(token, 0)


def _run_partition(kind, index, path, start, stop, staging, options, token):
    """One partition: read its rows, compute, write its file whole into the
    run's staging folder. Runs on a worker. `kind` names a tessanor.arrow
    function, or is a function of the same form (a peer's, for a benchmark).
    A run that has failed removes its staging folder: a task that finds it gone
    stops, and one that was past that point fails to write."""
    import pyarrow.parquet as pq

    from tessanor import arrow

    with _running_lock:
        _running[token] = _running.get(token, 0) + 1
    try:
        if not os.path.isdir(staging):
            raise RuntimeError(f"the run writing into {staging!r} has stopped")
        table = _read_rows(path, start, stop)
        result = (getattr(arrow, kind) if isinstance(kind, str) else kind)(table, **options)
        final = os.path.join(staging, PART.format(index))
        temporary = f"{final}.{uuid.uuid4().hex}.tmp"
        pq.write_table(result, temporary)
        os.replace(temporary, final)
        errors = result.column("error").null_count
        return {"rows": result.num_rows, "errors": result.num_rows - errors}
    finally:
        with _running_lock:
            _running[token] -= 1


def _ours(name):
    return name == SUCCESS or name == STAGING or re.fullmatch(r"part-\d{6}\.parquet", name) is not None


def _check_dst(dst, overwrite):
    """dst as a str; refuses a dst that holds anything, unless overwrite.
    Touches nothing."""
    if not isinstance(dst, (str, os.PathLike)):
        raise TypeError(f"dst: expected a path, got {type(dst).__name__}")
    if not isinstance(overwrite, bool):
        raise TypeError(f"overwrite: expected a bool, got {type(overwrite).__name__}")
    dst = os.fspath(dst)
    if os.path.exists(dst) and not os.path.isdir(dst):
        raise FileExistsError(f"dst: {dst!r} is a file, not a directory")
    present = sorted(os.listdir(dst)) if os.path.isdir(dst) else []
    if present and not overwrite:
        foreign = [name for name in present if not _ours(name)]
        what = f"files that are not this library's output ({foreign[:5]})" if foreign else "the output of an earlier run"
        raise FileExistsError(f"dst: {dst!r} already holds {what}; pass overwrite=True to replace everything in it")
    return dst


def _remove(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path, ignore_errors=True)
    elif os.path.lexists(path):
        os.remove(path)


def _commit(dst, staging, n_parts):
    """Moves the parts into dst after clearing what was there, then writes
    the marker: a dst without the marker is never taken for whole."""
    # The old marker goes first: a commit cut short leaves no marker.
    _remove(os.path.join(dst, SUCCESS))
    for name in os.listdir(dst):
        if name != STAGING:
            _remove(os.path.join(dst, name))
    for i in range(n_parts):
        os.replace(os.path.join(staging, PART.format(i)), os.path.join(dst, PART.format(i)))
    _remove(os.path.join(dst, STAGING))
    with open(os.path.join(dst, SUCCESS), "wb"):
        pass


def _stop_run(client, futures, token, staging):
    """Cancels every task of the run and waits until none runs any more, then
    removes the staging folder. A scheduler that is gone cannot be asked: the
    removed folder then keeps the tasks still running from writing."""
    try:
        # A client that lost its scheduler would wait for it to come back.
        if client.status == "running":
            client.cancel(futures, force=True)
        while client.status == "running":
            counts = client.run(_running_tasks, token, on_error="return")
            if not any(isinstance(n, int) and n for n in counts.values()):
                break
            time.sleep(0.1)
    except Exception:  # noqa: BLE001 - the cluster is gone; the folder's removal still holds
        pass
    parent = os.path.dirname(staging)
    for _ in range(50):
        _remove(staging)
        if not os.path.exists(staging):
            break
        time.sleep(0.1)  # a task was creating a file in it as it went
    if os.path.isdir(parent) and not os.listdir(parent):
        os.rmdir(parent)


def _client(distributed, client):
    if client is not None:
        if not isinstance(client, distributed.Client):
            raise TypeError(f"client: expected a distributed.Client or None, got {type(client).__name__}")
        return client
    try:
        return distributed.get_client()
    except ValueError:
        raise ValueError("client: no Dask client is running; pass client=distributed.Client(...)") from None


def _check_partition_size(partition_size):
    if partition_size is None:
        return
    if not isinstance(partition_size, int) or isinstance(partition_size, bool) or partition_size <= 0:
        raise ValueError(f"partition_size: expected a positive int or None, got {partition_size!r}")


def _check_seed(seed, seed_column):
    if seed_column is None:
        if not isinstance(seed, int) or isinstance(seed, bool) or not 0 <= seed < 2**64:
            raise ValueError(f"seed: expected an int from 0 to 2**64 - 1, got {seed!r}")
        return []
    if not isinstance(seed_column, str):
        raise TypeError(f"seed_column: expected a str or None, got {type(seed_column).__name__}")
    return [(seed_column, _integer_type, "integers", "seed_column")]


def _run(kind, src, dst, client, smiles_column, partition_size, overwrite, progress, options, columns=()):
    distributed, pq = _modules()
    if not isinstance(smiles_column, str):
        raise TypeError(f"smiles_column: expected a str, got {type(smiles_column).__name__}")
    if not isinstance(progress, bool):
        raise TypeError(f"progress: expected a bool, got {type(progress).__name__}")
    _check_partition_size(partition_size)
    files = _input_files(src)
    _check_schemas(pq, files, [(smiles_column, _string_type, "strings", "smiles_column"), *columns])
    dst = _check_dst(dst, overwrite)
    client = _client(distributed, client)
    threads = sum(client.nthreads().values())
    parts = _partitions(pq, files, partition_size, threads)
    options = dict(options, smiles_column=smiles_column)
    token = uuid.uuid4().hex
    staging = os.path.join(dst, STAGING, token)
    os.makedirs(staging)
    name = getattr(kind, "__name__", kind)
    futures = []
    try:
        # One future per partition, named so the dashboard shows what runs; a
        # task whose worker dies is rescheduled by the scheduler.
        futures = [
            client.submit(_run_partition, kind, i, path, a, b, staging, options, token,
                          key=f"tessanor-{name}-{token[:8]}-{i}", retries=2, pure=False)
            for i, (path, a, b) in enumerate(parts)
        ]
        if progress:
            distributed.progress(futures, scheduler=client.scheduler.address)
        # The first task that fails (or is lost with the scheduler) ends the wait.
        for future in distributed.as_completed(futures, loop=client.loop, raise_errors=False):
            if future.status != "finished":
                break
        counts = client.gather(futures)
    except BaseException:
        _stop_run(client, futures, token, staging)
        raise
    expected = sum(b - a for _, a, b in parts)
    rows = sum(c["rows"] for c in counts)
    if rows != expected:
        _stop_run(client, futures, token, staging)
        raise RuntimeError(f"{rows} rows written for {expected} input rows")
    _commit(dst, staging, len(parts))
    return {"rows": rows, "errors": sum(c["errors"] for c in counts), "partitions": len(parts), "dst": dst}


_COMMON_ARGS = """        src (str): a Parquet file, a directory of .parquet files, or a glob; files in natural
            order of their names (in2 before in10).
        dst (str): the output directory: part files in input order, then an empty _SUCCESS file.
        client (distributed.Client | None): the cluster; None uses the current client.
        smiles_column (str): the column of SMILES (string type) in every input file.
        partition_size (int | None): input rows per task; None follows the row groups, cut so that
            the cluster gets at least four tasks per worker thread (at most 5000 rows a task).
        overwrite (bool): replace everything in `dst` once the run has succeeded (else a dst that
            holds anything is refused).
        progress (bool): show Dask's progress bar while the tasks run."""

_COMMON_RAISES = """        FileNotFoundError: a src that names no Parquet file.
        ValueError: an input file without smiles_column (or seed_column, charge_column), a
            partition_size that is not a positive int or None, no running client with client=None,
            or an argument the `tessanor.arrow` function refuses.
        TypeError: a column of the wrong type, a src or dst that is not a path, a client that is not
            a distributed.Client, an overwrite or progress that is not a bool.
        FileExistsError: a dst that holds anything, without overwrite; a dst that is a file.
        The exception of a task that failed, or of the cluster, after every task has stopped."""


def embed(src, dst, client=None, smiles_column="smiles", seed=42, seed_column=None, partition_size=None, overwrite=False,
          progress=False):
    columns = _check_seed(seed, seed_column)
    return _run("embed", src, dst, client, smiles_column, partition_size, overwrite, progress,
                {"seed": seed, "seed_column": seed_column, "num_threads": 1}, columns)


embed.__doc__ = f"""`tessanor.arrow.embed` of every row of the Parquet `src`, written as Parquet under `dst`.

    Args:
{_COMMON_ARGS}
        seed, seed_column: as in `tessanor.arrow.embed`.

    Returns:
        dict with "rows" (rows written), "errors" (rows with an error), "partitions", "dst".

    Raises:
{_COMMON_RAISES}
    """


def ecfp(src, dst, client=None, smiles_column="smiles", radius=2, n_bits=2048, partition_size=None, overwrite=False,
         progress=False):
    from tessanor import arrow

    arrow._ecfp_length(radius, n_bits)
    return _run("ecfp", src, dst, client, smiles_column, partition_size, overwrite, progress, {"radius": radius, "n_bits": n_bits})


ecfp.__doc__ = f"""`tessanor.arrow.ecfp` of every row of the Parquet `src`, written as Parquet under `dst`.

    Args:
{_COMMON_ARGS}
        radius, n_bits: as in `tessanor.arrow.ecfp`.

    Returns:
        dict, as in `embed`.

    Raises:
{_COMMON_RAISES}
        OverflowError: a negative radius or n_bits.
    """


def calculate(src, dst, client=None, smiles_column="smiles", method="gfn2", seed=42, seed_column=None, partition_size=None,
              overwrite=False, progress=False, charge_column=None, gradient=False):
    from tessanor import arrow

    method = arrow._check_method(method)
    columns = _check_seed(seed, seed_column)
    if charge_column is not None:
        if not isinstance(charge_column, str):
            raise TypeError(f"charge_column: expected a str or None, got {type(charge_column).__name__}")
        columns.append((charge_column, _integer_type, "integers", "charge_column"))
    if not isinstance(gradient, bool):
        raise TypeError(f"gradient: expected a bool, got {type(gradient).__name__}")
    return _run("calculate", src, dst, client, smiles_column, partition_size, overwrite, progress,
                {"method": method, "seed": seed, "seed_column": seed_column, "num_threads": 1,
                 "charge_column": charge_column, "gradient": gradient}, columns)


calculate.__doc__ = f"""`tessanor.arrow.calculate` of every row of the Parquet `src`, written as Parquet under `dst`.

    Args:
{_COMMON_ARGS}
        method, seed, seed_column, charge_column, gradient: as in `tessanor.arrow.calculate`.

    Returns:
        dict, as in `embed`.

    Raises:
{_COMMON_RAISES}
    """
