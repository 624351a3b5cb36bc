"""Arrow tables in, Arrow tables out.

`embed`, `ecfp` and `calculate` take an Arrow table (or anything with
`__arrow_c_stream__`: a polars DataFrame, a DuckDB relation, a pyarrow
RecordBatchReader) holding a column of SMILES, and return a pyarrow Table
with one row per input row, in input order. A molecule that fails is a row
with its message in "error"; only a call-level mistake (a missing column, a
column that is not text, an argument the function refuses) raises for the
whole call, before any work. Columns of the input other than the SMILES
(and seed and charge) columns come through unchanged after the result
columns, so an identifier stays with its molecule. The "smiles" column of
a result is never null: a null input SMILES is "" there, with "null SMILES"
in "error".

`progress=True` writes a line to Python's `sys.stderr` once a second (so a
notebook or a redirected stream shows it), labelled with the function that
runs ("tessanor.arrow.embed: 1200 of 5000 done, ...").

pyarrow is imported on the first call, never by `import tessanor`.
"""

import os
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import tessanor as _core

__all__ = ["embed", "ecfp", "calculate", "to_table"]

NULL_SMILES = "null SMILES"
NULL_SEED = "null seed"
NULL_CHARGE = "null charge"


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


def _embed_rows(smiles, seeds, num_threads, progress, label):
    """ConformerResults of the rows with a SMILES and a seed (None elsewhere):
    one embed_batch with each row's seed, so each row is embedded exactly as
    embed_batch embeds it and all rows run in parallel."""
    rows = [i for i, (s, seed) in enumerate(zip(smiles, seeds)) if s is not None and seed is not None]
    results = [None] * len(smiles)
    batch = _core.embed_batch([smiles[i] for i in rows], seed=[seeds[i] for i in rows], num_threads=num_threads,
                              progress=label if progress else False)
    for i, r in zip(rows, batch):
        results[i] = r
    return results


def _check_progress(progress):
    if not isinstance(progress, bool):
        raise TypeError(f"progress: expected a bool, got {type(progress).__name__}")


def _check_num_threads(num_threads):
    if not isinstance(num_threads, int) or isinstance(num_threads, bool) or not 0 <= num_threads < 2**64:
        raise ValueError(f"num_threads: expected an int from 0 to 2**64 - 1, got {num_threads!r}")


class _Progress:
    """The core's progress line, for loops that run here: at most once a
    second, and a closing line, on sys.stderr."""

    def __init__(self, label, total, on):
        self.label, self.total, self.on = label, total, on
        self.done, self.start = 0, time.monotonic()
        self.last = self.start

    def advance(self, n=1):
        self.done += n
        now = time.monotonic()
        if self.on and now - self.last >= 1.0:
            self.last = now
            rate = self.done / (now - self.start)
            left = f"about {(self.total - self.done) / rate:.0f} s left" if rate > 0 else "time left unknown"
            self._write(f"{self.label}: {self.done} of {self.total} done, {rate:.1f} per s, {left}\n")

    def finish(self):
        if self.on:
            elapsed = time.monotonic() - self.start
            rate = self.done / elapsed if elapsed > 0 else 0.0
            self._write(f"{self.label}: {self.done} of {self.total} done in {elapsed:.1f} s, {rate:.1f} per s\n")

    @staticmethod
    def _write(line):
        if sys.stderr is not None:
            sys.stderr.write(line)
            sys.stderr.flush()


def _row_error(s, seed):
    return NULL_SMILES if s is None else NULL_SEED if seed is None else None


def _conformer_table(smiles, seeds, results):
    """The packed rows of `results` (one per row), with the rows that never
    reached the embedder filled in as errors ("" in "smiles", which is never
    null)."""
    pa = _pyarrow()
    import pyarrow.compute as pc

    done = [i for i, r in enumerate(results) if r is not None]
    packed = _core.pack_conformers([results[i] for i in done], seed=[seeds[i] for i in done])
    table = pa.Table.from_batches([pa.record_batch(packed)])
    if len(done) == len(results):
        return table
    position = {i: k for k, i in enumerate(done)}
    table = table.take(pa.array([position.get(i) for i in range(len(results))], type=pa.int64()))
    missing = pa.array([i not in position for i in range(len(results))])
    columns = {name: table.column(name) for name in table.column_names}
    columns["success"] = pc.fill_null(columns["success"], 0)
    columns["num_atoms"] = pc.fill_null(columns["num_atoms"], 0)
    columns["time_ms"] = pc.fill_null(columns["time_ms"], 0.0)
    columns["smiles"] = pa.array(["" if s is None else s for s in smiles], type=pa.string())
    columns["seed"] = pa.array(seeds, type=pa.uint64())
    errors = pa.array([_row_error(s, seed) if i not in position else None for i, (s, seed) in enumerate(zip(smiles, seeds))], type=pa.string())
    columns["error"] = pc.if_else(missing, errors, columns["error"])
    return pa.Table.from_arrays([columns[name] for name in table.column_names], schema=table.schema)


def embed(data, smiles_column="smiles", seed=42, seed_column=None, num_threads=0, progress=False):
    """One conformer per row, as `embed_batch` gives it for the row's seed.

    Args:
        data: an Arrow table or anything with `__arrow_c_stream__`.
        smiles_column (str): the column of SMILES (string type).
        seed (int): the seed of every row, when `seed_column` is None.
        seed_column (str | None): a column of non-negative integer seeds, one per row.
        num_threads (int): as in `embed_batch` (0: the process-wide pool).
        progress (bool): progress lines on Python's sys.stderr, labelled "tessanor.arrow.embed".

    Returns:
        pyarrow.Table with the columns of `pack_conformers` (success, num_atoms,
        time_ms, coords, elements, smiles, seed, error), then the input's other columns.
        All rows, whatever their seeds, run as one `embed_batch`. A null SMILES or seed
        gives a row with success 0 and error "null SMILES" (its "smiles" is "") or "null seed".

    Raises:
        TypeError: data that is not Arrow data, a SMILES column that is not strings, a seed
            column that is not integers, a progress that is not a bool.
        ValueError: no column named smiles_column (or seed_column), a seed outside 0 to
            2**64 - 1, a bad num_threads, or an input column named like a result column.
    """
    _check_progress(progress)
    _check_num_threads(num_threads)
    table = to_table(data)
    smiles = _text_column(table, smiles_column, "smiles_column")
    seeds = _seeds(table, seed, seed_column, len(smiles))
    kept = _passthrough(table, {smiles_column, seed_column}, _ROW_COLUMNS)
    results = _embed_rows(smiles, seeds, num_threads, progress, "tessanor.arrow.embed")
    return _join(_conformer_table(smiles, seeds, results), table, kept)


_ROW_COLUMNS = ("success", "num_atoms", "time_ms", "coords", "elements", "smiles", "seed", "error")


def _packbits(on_bits, n_bits):
    out = bytearray((n_bits + 7) // 8)
    for b in on_bits:
        out[b >> 3] |= 1 << (b & 7)
    return bytes(out)


# The fingerprint column holds ceil(n_bits / 8) bytes a row.
_MAX_ECFP_BITS = 2**24


def _ecfp_length(radius, n_bits):
    """The bit length `tessanor.ecfp` gives for these arguments, or its refusal
    (radius above 32, a negative or non-int value), for the whole call."""
    length = _core.ecfp("C", radius=radius, n_bits=n_bits).n_bits
    if length > _MAX_ECFP_BITS:
        raise ValueError(f"n_bits: at most {_MAX_ECFP_BITS} in an Arrow column, got {n_bits!r}")
    return length


def ecfp(data, smiles_column="smiles", radius=2, n_bits=2048, progress=False):
    """ECFP bit vectors of the rows, as `tessanor.ecfp` gives them.

    Args:
        data: an Arrow table or anything with `__arrow_c_stream__`.
        smiles_column (str): the column of SMILES (string type).
        radius (int): as in `ecfp`, at most 32.
        n_bits (int): as in `ecfp` (below 64 it is raised to 64), at most 2**24.
        progress (bool): progress lines on Python's sys.stderr, labelled "tessanor.arrow.ecfp".

    Returns:
        pyarrow.Table with "smiles" (never null: "" for a null input), "on_bits" (list<int32>,
        ascending), "fingerprint" (fixed_size_binary of ceil(bits / 8) bytes for the length `ecfp`
        gives: bit i is bit i % 8 of byte i // 8), "error" (null on success; a SMILES `ecfp`
        refuses gives its message, a null one "null SMILES"), then the input's other columns.

    Raises:
        TypeError: as in `embed`, a radius or n_bits that is not an int, a progress that is not a bool.
        ValueError: as in `embed`, a radius above 32, an n_bits above 2**24.
        OverflowError: a negative radius or n_bits.
    """
    pa = _pyarrow()
    _check_progress(progress)
    length = _ecfp_length(radius, n_bits)
    table = to_table(data)
    smiles = _text_column(table, smiles_column, "smiles_column")
    kept = _passthrough(table, {smiles_column}, ("smiles", "on_bits", "fingerprint", "error"))
    counter = _Progress("tessanor.arrow.ecfp", len(smiles), progress)
    on_bits, prints, errors = [], [], []
    for s in smiles:
        counter.advance()
        if s is None:
            on_bits.append(None), prints.append(None), errors.append(NULL_SMILES)
            continue
        try:
            fp = _core.ecfp(s, radius=radius, n_bits=n_bits)
        except (ValueError, RuntimeError) as e:
            on_bits.append(None), prints.append(None), errors.append(str(e))
            continue
        on_bits.append(fp.on_bits)
        prints.append(_packbits(fp.on_bits, length))
        errors.append(None)
    counter.finish()
    result = pa.Table.from_arrays(
        [
            pa.array(["" if s is None else s for s in smiles], type=pa.string()),
            pa.array(on_bits, type=pa.list_(pa.int32())),
            pa.array(prints, type=pa.binary((length + 7) // 8)),
            pa.array(errors, type=pa.string()),
        ],
        schema=pa.schema([pa.field("smiles", pa.string(), nullable=False), ("on_bits", pa.list_(pa.int32())),
                          ("fingerprint", pa.binary((length + 7) // 8)), ("error", pa.string())]),
    )
    return _join(result, table, kept)


# Methods with a single-point function of their own give their orbital
# energies too; every other method energy_and_gradient takes gives its energy.
_ORBITAL_METHODS = {
    "gfn2": "gfn2_calculate",
    "gfn1": "gfn1_calculate",
    "xtb": "xtb_calculate",
    "pm3": "pm3_calculate",
}
_CALC_COLUMNS = ("smiles", "seed", "charge", "success", "error", "energy", "energy_unit", "total_energy_ev",
                 "homo_energy_ev", "lumo_energy_ev", "gap_ev", "converged", "gradient", "coords", "elements")


def _check_method(method):
    """The method's name as energy_and_gradient knows it, or its refusal."""
    if not isinstance(method, str):
        raise TypeError(f"method: expected a str, got {type(method).__name__}")
    try:
        # H2 is the cheapest molecule every method takes; the force fields read it from the SMILES.
        return _core.energy_and_gradient([1, 1], [0.0, 0.0, 0.0, 0.0, 0.0, 0.74], method=method, smiles="[H][H]").method
    except ValueError as e:
        raise ValueError(f"method: {e}") from None
    except RuntimeError:
        return method.lower()


def _charges(table, charge_column, n):
    """The charge column's values, or None per row (the SMILES's formal charge)."""
    pa = _pyarrow()
    if charge_column is None:
        return None
    if not isinstance(charge_column, str):
        raise TypeError(f"charge_column: expected a str or None, got {type(charge_column).__name__}")
    if charge_column not in table.column_names:
        raise ValueError(f"charge_column: no column {charge_column!r} in the table (columns: {table.column_names})")
    column = table.column(charge_column)
    if not pa.types.is_integer(column.type):
        raise TypeError(f"charge_column: column {charge_column!r} holds {column.type}, not integers")
    return column.to_pylist()


def _formal_charge(smiles):
    return sum(atom["formal_charge"] for atom in _core.parse(smiles)["atoms"])


def _single_point(method, conformer, charge, gradient):
    """(values, error) of one row: the method at the embedded geometry, with
    the row's charge and the spin the method takes for it (uhf None)."""
    if conformer is None:
        return None, None
    if conformer.error is not None:
        return None, conformer.error
    try:
        if charge is None:
            charge = _formal_charge(conformer.smiles)
        if method in _ORBITAL_METHODS:
            r = getattr(_core, _ORBITAL_METHODS[method])(conformer.elements, conformer.coords, charge=charge,
                                                          gradient=gradient)
            if not r.converged:
                return None, "the self-consistent field did not converge"
            return (charge, r.total_energy, "eV", r.total_energy, r.homo_energy, r.lumo_energy, r.gap, True,
                    r.gradient if gradient else None), None
        r = _core.energy_and_gradient(conformer.elements, conformer.coords, method=method, smiles=conformer.smiles,
                                      charge=charge)
        return (charge, r.energy, r.energy_unit, None, None, None, None, None, r.gradient if gradient else None), None
    except (ValueError, RuntimeError, MemoryError) as e:
        return None, str(e)


def _workers(num_threads):
    if num_threads:
        return num_threads
    text = os.environ.get("TESSANOR_NUM_THREADS", "")
    return int(text) if text.isdigit() and int(text) > 0 else (os.cpu_count() or 1)


def calculate(data, smiles_column="smiles", method="gfn2", seed=42, seed_column=None, num_threads=0, progress=False,
              charge_column=None, gradient=False):
    """A single point of each row's molecule at its embedded conformer.

    The conformer is the one `embed` gives the row. The single point is that of
    `energy_and_gradient` for `method`, with the row's charge (its SMILES's formal
    charge, or `charge_column`) and the spin the method takes for it (no unpaired
    electron for an even electron count, one for an odd one). "gfn2", "gfn1", "xtb"
    and "pm3" run as `<method>_calculate` and also give their orbital energies. An SCF
    that does not converge, or a charge the method refuses, gives an error row.

    Args:
        data: an Arrow table or anything with `__arrow_c_stream__`.
        smiles_column (str): the column of SMILES (string type).
        method (str): any method `energy_and_gradient` takes: "uff", "mmff94", "gfn2", "gfn1",
            "xtb", "pm3", "hf3c" or "dft".
        seed, seed_column, num_threads: as in `embed`; num_threads also sets how many single
            points run at once (0: TESSANOR_NUM_THREADS, else one per core).
        progress (bool): progress lines on Python's sys.stderr, labelled
            "tessanor.arrow.calculate", of the embedding and then of the single points.
        charge_column (str | None): a column of integer net charges, one per row; None takes each
            SMILES's formal charge.
        gradient (bool): add the gradient column.

    Returns:
        pyarrow.Table with "smiles", "seed", "charge", "success", "error", "energy" (in
        "energy_unit": "eV", "hartree" or "kcal/mol", as `energy_and_gradient` gives it),
        "energy_unit", "total_energy_ev", "homo_energy_ev", "lumo_energy_ev", "gap_ev" (eV;
        null for the methods without orbital energies here), "converged", then "gradient"
        (flat, energy_unit per Å, when gradient is true), "coords" (Å), "elements", then the
        input's other columns. A row without a result has null values and its message in
        "error"; a null charge gives "null charge".

    Raises:
        TypeError, ValueError: as in `embed`; a method that is not a str, an unknown method;
            a charge column that is missing (ValueError) or not integers (TypeError); a gradient
            that is not a bool.
    """
    pa = _pyarrow()
    _check_progress(progress)
    _check_num_threads(num_threads)
    if not isinstance(gradient, bool):
        raise TypeError(f"gradient: expected a bool, got {type(gradient).__name__}")
    method = _check_method(method)
    table = to_table(data)
    smiles = _text_column(table, smiles_column, "smiles_column")
    seeds = _seeds(table, seed, seed_column, len(smiles))
    charges = _charges(table, charge_column, len(smiles))
    kept = _passthrough(table, {smiles_column, seed_column, charge_column}, _CALC_COLUMNS)
    label = "tessanor.arrow.calculate"
    # A row without a charge is not embedded: it can have no single point.
    runnable = seeds if charges is None else [None if q is None else s for s, q in zip(seeds, charges)]
    conformers = _embed_rows(smiles, runnable, num_threads, progress, label)
    charges = charges or [None] * len(smiles)
    counter = _Progress(label, len(smiles), progress)
    # The calls run without the interpreter's lock, so threads run them side by side.
    # A Ctrl-C here drops the single points not yet started; those running end first.
    pool = ThreadPoolExecutor(max_workers=_workers(num_threads))
    try:
        points = []
        for point in pool.map(lambda cq: _single_point(method, cq[0], cq[1], gradient), zip(conformers, charges)):
            points.append(point)
            counter.advance()
    finally:
        pool.shutdown(wait=True, cancel_futures=True)
    counter.finish()
    errors, values = [], []
    for s, seed, (v, e) in zip(smiles, seeds, points):
        if v is None and e is None:
            e = _row_error(s, seed) or NULL_CHARGE
        errors.append(e if v is None else None)
        values.append(v)
    column = lambda k: [None if v is None else v[k] for v in values]  # noqa: E731
    ok = [v is not None for v in values]
    fields = [
        ("smiles", pa.array(["" if s is None else s for s in smiles], type=pa.string()), False),
        ("seed", pa.array(seeds, type=pa.uint64()), True),
        ("charge", pa.array(column(0), type=pa.int32()), True),
        ("success", pa.array([int(o) for o in ok], type=pa.int32()), False),
        ("error", pa.array(errors, type=pa.string()), True),
        ("energy", pa.array(column(1), type=pa.float64()), True),
        ("energy_unit", pa.array(column(2), type=pa.string()), True),
        ("total_energy_ev", pa.array(column(3), type=pa.float64()), True),
        ("homo_energy_ev", pa.array(column(4), type=pa.float64()), True),
        ("lumo_energy_ev", pa.array(column(5), type=pa.float64()), True),
        ("gap_ev", pa.array(column(6), type=pa.float64()), True),
        ("converged", pa.array(column(7), type=pa.bool_()), True),
    ]
    if gradient:
        fields.append(("gradient", pa.array(column(8), type=pa.list_(pa.float64())), True))
    fields += [
        ("coords", pa.array([c.coords if c is not None and c.error is None else None for c in conformers], type=pa.list_(pa.float64())), True),
        ("elements", pa.array([c.elements if c is not None and c.error is None else None for c in conformers], type=pa.list_(pa.uint8())), True),
    ]
    schema = pa.schema([pa.field(name, array.type, nullable=nullable) for name, array, nullable in fields])
    return _join(pa.Table.from_arrays([array for _, array, _ in fields], schema=schema), table, kept)
