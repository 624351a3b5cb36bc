"""Arrow tables in, Arrow tables out.

`embed`, `ecfp` and `calculate` take an Arrow table (or anything with
`__arrow_c_stream__`: a polars DataFrame, a DuckDB relation, a pyarrow
RecordBatchReader) holding a column of SMILES, and return a pyarrow Table
with one row per input row, in input order. A molecule that fails is a row
with its message in "error"; only a call-level mistake (a missing column, a
column that is not text) raises, before any work. Columns of the input
other than the SMILES (and seed) column come through unchanged after the
result columns, so an identifier stays with its molecule.

pyarrow is imported on the first call, never by `import tessanor`.
"""

import os
from concurrent.futures import ThreadPoolExecutor

import tessanor as _core

__all__ = ["embed", "ecfp", "calculate", "to_table"]

NULL_SMILES = "null SMILES"
NULL_SEED = "null seed"


def _pyarrow():
    try:
        import pyarrow
    except ImportError as e:  # pragma: no cover - depends on the environment
        raise ImportError("tessanor.arrow needs pyarrow: pip install 'tessanor[arrow]'") from e
    return pyarrow


def to_table(data):
    """`data` as a pyarrow Table.

    Args:
        data: a pyarrow Table or RecordBatch, or any object with `__arrow_c_stream__` or
            `__arrow_c_array__` (a `RecordBatchPy` included).

    Returns:
        pyarrow.Table

    Raises:
        TypeError: data of any other kind.
    """
    pa = _pyarrow()
    if isinstance(data, pa.Table):
        return data
    if isinstance(data, pa.RecordBatch):
        return pa.Table.from_batches([data])
    if hasattr(data, "__arrow_c_stream__"):
        return pa.table(data)
    if hasattr(data, "__arrow_c_array__"):
        return pa.Table.from_batches([pa.record_batch(data)])
    raise TypeError(f"data: expected an Arrow table or an object with __arrow_c_stream__, got {type(data).__name__}")


def _text_column(table, name, argument):
    pa = _pyarrow()
    if name not in table.column_names:
        raise ValueError(f"{argument}: no column {name!r} in the table (columns: {table.column_names})")
    column = table.column(name)
    kind = column.type
    if pa.types.is_dictionary(kind):
        kind = kind.value_type
        column = column.cast(kind)
    if not (pa.types.is_string(kind) or pa.types.is_large_string(kind) or pa.types.is_string_view(kind)):
        raise TypeError(f"{argument}: column {name!r} holds {column.type}, not strings")
    return column.to_pylist()


def _seeds(table, seed, seed_column, n):
    pa = _pyarrow()
    if seed_column is None:
        if not isinstance(seed, int) or isinstance(seed, bool) or not 0 <= seed < 2**64:
            raise ValueError(f"seed: expected an int from 0 to 2**64 - 1, got {seed!r}")
        return [seed] * n
    if seed_column not in table.column_names:
        raise ValueError(f"seed_column: no column {seed_column!r} in the table (columns: {table.column_names})")
    column = table.column(seed_column)
    if not pa.types.is_integer(column.type):
        raise TypeError(f"seed_column: column {seed_column!r} holds {column.type}, not integers")
    seeds = column.to_pylist()
    for s in seeds:
        if s is not None and s < 0:
            raise ValueError(f"seed_column: column {seed_column!r} holds the negative seed {s}")
    return seeds


def _passthrough(table, consumed, produced):
    kept = [name for name in table.column_names if name not in consumed]
    clash = [name for name in kept if name in produced]
    if clash:
        raise ValueError(f"data: input columns {clash} would clash with result columns; rename them")
    return kept


def _join(result, table, kept):
    for name in kept:
        result = result.append_column(table.schema.field(name), table.column(name))
    return result


def _embed_rows(smiles, seeds, num_threads, progress=False):
    """ConformerResults of the rows with a SMILES and a seed (None elsewhere),
    with one embed_batch per distinct seed so each row is embedded exactly as
    embed_batch embeds it."""
    results = [None] * len(smiles)
    groups = {}
    for i, (s, seed) in enumerate(zip(smiles, seeds)):
        if s is not None and seed is not None:
            groups.setdefault(seed, []).append(i)
    for seed, rows in groups.items():
        batch = _core.embed_batch([smiles[i] for i in rows], seed=seed, num_threads=num_threads, progress=progress)
        for i, r in zip(rows, batch):
            results[i] = r
    return results


def _row_error(s, seed):
    return NULL_SMILES if s is None else NULL_SEED if seed is None else None


def _conformer_table(smiles, seeds, results):
    """The packed rows of `results` (one per row), with the rows that never
    reached the embedder filled in as errors."""
    pa = _pyarrow()
    import pyarrow.compute as pc

    done = [i for i, r in enumerate(results) if r is not None]
    packed = _core.pack_conformers([results[i] for i in done], seed=[seeds[i] for i in done])
    table = pa.Table.from_batches([pa.record_batch(packed)])
    # An input row may hold no SMILES: the column is nullable here, in every
    # table, so that the parts of one input share one schema.
    at = table.schema.get_field_index("smiles")
    schema = table.schema.set(at, table.schema.field(at).with_nullable(True))
    if len(done) == len(results):
        return table.cast(schema)
    position = {i: k for k, i in enumerate(done)}
    table = table.take(pa.array([position.get(i) for i in range(len(results))], type=pa.int64()))
    missing = pa.array([i not in position for i in range(len(results))])
    columns = {name: table.column(name) for name in table.column_names}
    columns["success"] = pc.fill_null(columns["success"], 0)
    columns["num_atoms"] = pc.fill_null(columns["num_atoms"], 0)
    columns["time_ms"] = pc.fill_null(columns["time_ms"], 0.0)
    columns["smiles"] = pa.array(smiles, type=pa.string())
    columns["seed"] = pa.array(seeds, type=pa.uint64())
    errors = pa.array([_row_error(s, seed) if i not in position else None for i, (s, seed) in enumerate(zip(smiles, seeds))], type=pa.string())
    columns["error"] = pc.if_else(missing, errors, columns["error"])
    return pa.Table.from_arrays([columns[name] for name in table.column_names], schema=schema)


def embed(data, smiles_column="smiles", seed=42, seed_column=None, num_threads=0, progress=False):
    """One conformer per row, as `embed_batch` gives it for the row's seed.

    Args:
        data: an Arrow table or anything with `__arrow_c_stream__`.
        smiles_column (str): the column of SMILES (string type).
        seed (int): the seed of every row, when `seed_column` is None.
        seed_column (str | None): a column of non-negative integer seeds, one per row.
        num_threads (int): as in `embed_batch` (0: the process-wide pool).
        progress (bool): as in `embed_batch`: progress lines on standard error (one series per
            distinct seed).

    Returns:
        pyarrow.Table with the columns of `pack_conformers` (success, num_atoms,
        time_ms, coords, elements, smiles, seed, error), then the input's other columns.
        A null SMILES or seed gives a row with success 0 and error "null SMILES"
        or "null seed".

    Raises:
        TypeError: data that is not Arrow data, a SMILES column that is not strings, a seed
            column that is not integers.
        ValueError: no column named smiles_column (or seed_column), a negative seed, or an
            input column named like a result column.
    """
    table = to_table(data)
    smiles = _text_column(table, smiles_column, "smiles_column")
    seeds = _seeds(table, seed, seed_column, len(smiles))
    kept = _passthrough(table, {smiles_column, seed_column}, _ROW_COLUMNS)
    results = _embed_rows(smiles, seeds, num_threads, progress)
    return _join(_conformer_table(smiles, seeds, results), table, kept)


_ROW_COLUMNS = ("success", "num_atoms", "time_ms", "coords", "elements", "smiles", "seed", "error")


def _packbits(on_bits, n_bits):
    out = bytearray((n_bits + 7) // 8)
    for b in on_bits:
        out[b >> 3] |= 1 << (b & 7)
    return bytes(out)


def ecfp(data, smiles_column="smiles", radius=2, n_bits=2048):
    """ECFP bit vectors of the rows, as `tessanor.ecfp` gives them.

    Args:
        data: an Arrow table or anything with `__arrow_c_stream__`.
        smiles_column (str): the column of SMILES (string type).
        radius (int): as in `ecfp`.
        n_bits (int): as in `ecfp`, positive.

    Returns:
        pyarrow.Table with "smiles", "on_bits" (list<int32>, ascending), "fingerprint"
        (fixed_size_binary of ceil(n_bits / 8) bytes: bit i is bit i % 8 of byte i // 8),
        "error" (null on success; a SMILES `ecfp` refuses gives its message), then the
        input's other columns.

    Raises:
        TypeError, ValueError: as in `embed`, and a non-positive n_bits.
    """
    pa = _pyarrow()
    table = to_table(data)
    smiles = _text_column(table, smiles_column, "smiles_column")
    if not isinstance(n_bits, int) or isinstance(n_bits, bool) or n_bits <= 0:
        raise ValueError(f"n_bits: expected a positive int, got {n_bits!r}")
    kept = _passthrough(table, {smiles_column}, ("smiles", "on_bits", "fingerprint", "error"))
    on_bits, prints, errors = [], [], []
    for s in smiles:
        if s is None:
            on_bits.append(None), prints.append(None), errors.append(NULL_SMILES)
            continue
        try:
            fp = _core.ecfp(s, radius=radius, n_bits=n_bits)
        except (ValueError, RuntimeError) as e:
            on_bits.append(None), prints.append(None), errors.append(str(e))
            continue
        on_bits.append(fp.on_bits)
        prints.append(_packbits(fp.on_bits, n_bits))
        errors.append(None)
    result = pa.table(
        {
            "smiles": pa.array(smiles, type=pa.string()),
            "on_bits": pa.array(on_bits, type=pa.list_(pa.int32())),
            "fingerprint": pa.array(prints, type=pa.binary((n_bits + 7) // 8)),
            "error": pa.array(errors, type=pa.string()),
        }
    )
    return _join(result, table, kept)


_METHODS = {
    "gfn2": "gfn2_calculate",
    "gfn1": "gfn1_calculate",
    "xtb": "xtb_calculate",
    "pm3": "pm3_calculate",
}
_CALC_COLUMNS = ("smiles", "seed", "success", "error", "total_energy_ev", "homo_energy_ev", "lumo_energy_ev", "gap_ev", "converged", "coords", "elements")


def _net_charge(smiles):
    return sum(atom["formal_charge"] for atom in _core.parse(smiles)["atoms"])


def _single_point(method, conformer):
    """(values, error) of one row: the method on the embedded geometry."""
    if conformer is None:
        return None, None
    if conformer.error is not None:
        return None, conformer.error
    try:
        charge = _net_charge(conformer.smiles)
        if charge != 0:
            return None, f"net charge {charge}: single points here are of neutral molecules only"
        r = method(conformer.elements, conformer.coords)
    except (ValueError, RuntimeError, MemoryError) as e:
        return None, str(e)
    if not r.converged:
        return None, "the self-consistent field did not converge"
    return (r.total_energy, r.homo_energy, r.lumo_energy, r.gap, r.converged), None


def _workers(num_threads):
    if num_threads:
        return num_threads
    text = os.environ.get("TESSANOR_NUM_THREADS", "")
    return int(text) if text.isdigit() and int(text) > 0 else (os.cpu_count() or 1)


def calculate(data, smiles_column="smiles", method="gfn2", seed=42, seed_column=None, num_threads=0, progress=False):
    """A single point of each row's molecule at its embedded conformer.

    The conformer is the one `embed` gives the row; the single point is
    `<method>_calculate` on it ("gfn2", "gfn1", "xtb" or "pm3"), of the neutral
    molecule: a SMILES with a net formal charge gives an error row until the
    methods take a charge. An SCF that does not converge gives an error row.

    Args:
        data: an Arrow table or anything with `__arrow_c_stream__`.
        smiles_column (str): the column of SMILES (string type).
        method (str): "gfn2", "gfn1", "xtb" or "pm3".
        seed, seed_column, num_threads: as in `embed`; num_threads also sets how many single
            points run at once (0: TESSANOR_NUM_THREADS, else one per core).
        progress (bool): progress lines of the embedding, as in `embed`.

    Returns:
        pyarrow.Table with "smiles", "seed", "success", "error", "total_energy_ev",
        "homo_energy_ev", "lumo_energy_ev", "gap_ev" (eV), "converged", "coords" (Å),
        "elements", then the input's other columns. A row without a converged result
        has null energies and its message in "error".

    Raises:
        TypeError, ValueError: as in `embed`, and an unknown method.
    """
    pa = _pyarrow()
    if method not in _METHODS:
        raise ValueError(f"method: unknown method {method!r} (one of {sorted(_METHODS)})")
    table = to_table(data)
    smiles = _text_column(table, smiles_column, "smiles_column")
    seeds = _seeds(table, seed, seed_column, len(smiles))
    kept = _passthrough(table, {smiles_column, seed_column}, _CALC_COLUMNS)
    conformers = _embed_rows(smiles, seeds, num_threads, progress)
    function = getattr(_core, _METHODS[method])
    # The calls run without the interpreter's lock, so threads run them side by side.
    with ThreadPoolExecutor(max_workers=_workers(num_threads)) as pool:
        points = list(pool.map(lambda c: _single_point(function, c), conformers))
    errors, values = [], []
    for s, seed, (v, e) in zip(smiles, seeds, points):
        errors.append(e if v is None and e is not None else (_row_error(s, seed) if v is None else None))
        values.append(v)
    column = lambda k: [None if v is None else v[k] for v in values]  # noqa: E731
    ok = [v is not None for v in values]
    result = pa.table(
        {
            "smiles": pa.array(smiles, type=pa.string()),
            "seed": pa.array(seeds, type=pa.uint64()),
            "success": pa.array([int(o) for o in ok], type=pa.int32()),
            "error": pa.array(errors, type=pa.string()),
            "total_energy_ev": pa.array(column(0), type=pa.float64()),
            "homo_energy_ev": pa.array(column(1), type=pa.float64()),
            "lumo_energy_ev": pa.array(column(2), type=pa.float64()),
            "gap_ev": pa.array(column(3), type=pa.float64()),
            "converged": pa.array(column(4), type=pa.bool_()),
            "coords": pa.array([c.coords if c is not None and c.error is None else None for c in conformers], type=pa.list_(pa.float64())),
            "elements": pa.array([c.elements if c is not None and c.error is None else None for c in conformers], type=pa.list_(pa.uint8())),
        }
    )
    return _join(result, table, kept)
