"""Parquet of SMILES in, Parquet of results out, on a dask.distributed cluster.

`embed`, `ecfp` and `calculate` cut the input into row ranges (partitions),
run the `tessanor.arrow` function of the same name on each partition on the
cluster's workers, and have each worker write its partition as one file,
`part-NNNNNN.parquet`, under `dst`. A file is written under a temporary
name and renamed when whole, so a partition retried after its worker died
replaces, never duplicates, its rows: every input row is in the output
exactly once, in input order (file order, then row order).

Each partition runs on a one-thread pool, and a worker runs as many
partitions at once as it has threads (`dask worker --nthreads N`), so a
worker keeps the N cores it is given busy and no more. The results are
those of `embed_batch` with the same seeds, whatever the partitioning and
the number of workers.

`dst` must be a directory every worker can write (a shared file system on
a multi-node cluster). dask.distributed and pyarrow are imported on the
first call, never by `import tessanor`.
"""

import glob
import os
import uuid

__all__ = ["embed", "ecfp", "calculate"]

PART = "part-{:06d}.parquet"


def _modules():
    try:
        import distributed
        import pyarrow.parquet as pq
    except ImportError as e:  # pragma: no cover - depends on the environment
        raise ImportError("tessanor.dask needs dask.distributed and pyarrow: pip install 'tessanor[dask]'") from e
    return distributed, pq


def _input_files(src):
    if not isinstance(src, (str, os.PathLike)):
        raise TypeError(f"src: expected a path, got {type(src).__name__}")
    src = os.fspath(src)
    if os.path.isdir(src):
        files = sorted(glob.glob(os.path.join(src, "*.parquet")))
        if not files:
            raise FileNotFoundError(f"src: no .parquet file in the directory {src!r}")
        return files
    files = sorted(glob.glob(src)) if glob.has_magic(src) else ([src] if os.path.exists(src) else [])
    if not files:
        raise FileNotFoundError(f"src: no such Parquet file: {src!r}")
    return files


def _partitions(pq, files, partition_size):
    """(file, first row, end row) ranges of at most partition_size rows, in input order."""
    parts = []
    for path in files:
        n = pq.ParquetFile(path).metadata.num_rows
        parts += [(path, a, min(a + partition_size, n)) for a in range(0, n, partition_size)]
    return parts or [(files[0], 0, 0)]


def _check_schema(pq, path, smiles_column):
    import pyarrow as pa

    schema = pq.read_schema(path)
    if smiles_column not in schema.names:
        raise ValueError(f"smiles_column: no column {smiles_column!r} in {path!r} (columns: {schema.names})")
    kind = schema.field(smiles_column).type
    if pa.types.is_dictionary(kind):
        kind = kind.value_type
    if not (pa.types.is_string(kind) or pa.types.is_large_string(kind) or pa.types.is_string_view(kind)):
        raise TypeError(f"smiles_column: column {smiles_column!r} of {path!r} holds {kind}, not strings")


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


def _run_partition(kind, index, path, start, stop, dst, options):
    """One partition: read its rows, compute, write its file whole. Runs on a
    worker. `kind` names a tessanor.arrow function, or is a function of the
    same form (a peer's, for a benchmark)."""
    import pyarrow.parquet as pq

    from tessanor import arrow

    table = _read_rows(path, start, stop)
    result = (getattr(arrow, kind) if isinstance(kind, str) else kind)(table, **options)
    final = os.path.join(dst, PART.format(index))
    temporary = f"{final}.{uuid.uuid4().hex}.tmp"
    pq.write_table(result, temporary)
    os.replace(temporary, final)
    errors = result.column("error").null_count
    return {"rows": result.num_rows, "errors": result.num_rows - errors}


def _prepare_dst(dst, overwrite):
    dst = os.fspath(dst)
    os.makedirs(dst, exist_ok=True)
    old = glob.glob(os.path.join(dst, "part-*.parquet")) + glob.glob(os.path.join(dst, "part-*.tmp"))
    if old and not overwrite:
        raise FileExistsError(f"dst: {dst!r} already holds part files; pass overwrite=True to replace them")
    for path in old:
        os.remove(path)
    return dst


def _run(kind, src, dst, client, smiles_column, partition_size, overwrite, progress, options):
    distributed, pq = _modules()
    if not isinstance(partition_size, int) or isinstance(partition_size, bool) or partition_size <= 0:
        raise ValueError(f"partition_size: expected a positive int, got {partition_size!r}")
    files = _input_files(src)
    _check_schema(pq, files[0], smiles_column)
    if client is None:
        client = distributed.get_client()
    dst = _prepare_dst(dst, overwrite)
    parts = _partitions(pq, files, partition_size)
    options = dict(options, smiles_column=smiles_column)
    token = uuid.uuid4().hex[:8]
    # One future per partition, named so the dashboard shows what runs; a
    # task whose worker dies is rescheduled by the scheduler, one that raises
    # is retried.
    futures = [
        client.submit(_run_partition, kind, i, path, a, b, dst, options, key=f"tessanor-{getattr(kind, '__name__', kind)}-{token}-{i}",
                      retries=2, pure=False)
        for i, (path, a, b) in enumerate(parts)
    ]
    if progress:
        distributed.progress(futures)
    counts = client.gather(futures)
    for path in glob.glob(os.path.join(dst, "part-*.tmp")):
        os.remove(path)  # the leftovers of attempts whose worker died mid-write
    expected = sum(b - a for _, a, b in parts)
    rows = sum(c["rows"] for c in counts)
    if rows != expected:
        raise RuntimeError(f"{rows} rows written for {expected} input rows")
    return {"rows": rows, "errors": sum(c["errors"] for c in counts), "partitions": len(parts), "dst": dst}


def embed(src, dst, client=None, smiles_column="smiles", seed=42, seed_column=None, partition_size=2000, overwrite=False, progress=False):
    """`tessanor.arrow.embed` of every row of the Parquet `src`, written as Parquet under `dst`.

    Args:
        src (str): a Parquet file, a directory of .parquet files, or a glob.
        dst (str): the output directory (created; part files in input order).
        client (distributed.Client | None): the cluster; None uses the current client.
        smiles_column, seed, seed_column: as in `tessanor.arrow.embed`.
        partition_size (int): input rows per task.
        overwrite (bool): replace part files already in `dst` (else FileExistsError).
        progress (bool): show Dask's progress bar while the tasks run.

    Returns:
        dict with "rows" (rows written), "errors" (rows with an error), "partitions", "dst".

    Raises:
        FileNotFoundError: a src that names no Parquet file.
        ValueError: no column smiles_column in the first file, or a non-positive partition_size.
        TypeError: a SMILES column that is not strings.
        FileExistsError: a dst that already holds part files, without overwrite.
    """
    return _run("embed", src, dst, client, smiles_column, partition_size, overwrite, progress,
                {"seed": seed, "seed_column": seed_column, "num_threads": 1})


def ecfp(src, dst, client=None, smiles_column="smiles", radius=2, n_bits=2048, partition_size=2000, overwrite=False, progress=False):
    """`tessanor.arrow.ecfp` of every row of the Parquet `src`, written as Parquet under `dst`.

    Args:
        src, dst, client, smiles_column, partition_size, overwrite, progress: as in `embed`.
        radius, n_bits: as in `tessanor.arrow.ecfp`.

    Returns:
        dict, as in `embed`.
    """
    return _run("ecfp", src, dst, client, smiles_column, partition_size, overwrite, progress, {"radius": radius, "n_bits": n_bits})


def calculate(src, dst, client=None, smiles_column="smiles", method="gfn2", seed=42, seed_column=None, partition_size=200, overwrite=False, progress=False):
    """`tessanor.arrow.calculate` of every row of the Parquet `src`, written as Parquet under `dst`.

    Args:
        src, dst, client, smiles_column, partition_size, overwrite, progress: as in `embed`.
        method, seed, seed_column: as in `tessanor.arrow.calculate`.

    Returns:
        dict, as in `embed`.
    """
    return _run("calculate", src, dst, client, smiles_column, partition_size, overwrite, progress,
                {"method": method, "seed": seed, "seed_column": seed_column, "num_threads": 1})
