"""Record batches read by Arrow readers, and Arrow tables in and out."""
import pathlib
import subprocess
import sys

import numpy as np
import pytest

import tessanor

pa = pytest.importorskip("pyarrow")
pq = pytest.importorskip("pyarrow.parquet")
tarrow = pytest.importorskip("tessanor.arrow")

DATA = pathlib.Path(__file__).resolve().parent.parent / "data"
# Two molecules, a SMILES the reader refuses, and an ion.
SMILES = ["CCO", "c1ccccc1O", "C1CC", "C[NH3+]"]
SEED = 7


@pytest.fixture(scope="module")
def embedded():
    return tessanor.embed_batch(SMILES, seed=SEED)


@pytest.fixture(scope="module")
def drug_like():
    return [s for s in (DATA / "drug_like_smiles.txt").read_text().split() if s][:60]


def bits(values):
    return np.asarray(values, dtype=np.float64).view(np.uint64)


def test_schema_types_and_nullability():
    schema = pa.schema(tessanor.pack_conformers([]))
    assert schema.names == ["success", "num_atoms", "time_ms", "coords", "elements", "smiles", "seed", "error"]
    assert [str(t) for t in schema.types] == [
        "int32", "int32", "double", "list<item: double>", "list<item: uint8>", "string", "uint64", "string"]
    assert [f.nullable for f in schema] == [False, False, False, True, True, False, True, True]


def test_pyarrow_row_per_result_equals_the_results(embedded):
    packed = tessanor.pack_conformers(embedded, seed=SEED)
    batch = pa.record_batch(packed)
    assert batch.num_rows == packed.num_conformers == len(embedded)
    rows = batch.to_pylist()
    for row, r in zip(rows, embedded):
        assert row["smiles"] == r.smiles and row["seed"] == SEED and row["error"] == r.error
        assert row["success"] == int(r.error is None) and row["num_atoms"] == r.num_atoms
        assert row["time_ms"] == r.time_ms
        assert bits(row["coords"]).tolist() == bits(r.coords).tolist()
        assert row["elements"] == r.elements
    # The per-atom columns of the packing are the rows' lists, end to end.
    kept = [row for row in rows if row["coords"] is not None]
    assert bits([x for row in kept for x in row["coords"]]).tolist() == bits(packed.float_data["coords"]).tolist()
    assert [e for row in kept for e in row["elements"]] == packed.uint8_data["elements"]
    assert [row["success"] for row in kept] == packed.int_data["success"]


def test_a_result_left_out_of_the_columns_is_a_row_with_null_coordinates(embedded):
    rows = pa.record_batch(tessanor.pack_conformers(embedded)).to_pylist()
    refused = rows[SMILES.index("C1CC")]
    assert refused["success"] == 0 and refused["error"] and refused["seed"] is None
    assert (refused["coords"] is None) == (embedded[2].num_atoms != 0)


@pytest.mark.parametrize("seed, expected", [(None, [None] * 4), (3, [3] * 4), ([1, 2, 3, 2**64 - 1], [1, 2, 3, 2**64 - 1])])
def test_seed_column(embedded, seed, expected):
    assert pa.record_batch(tessanor.pack_conformers(embedded, seed=seed)).column("seed").to_pylist() == expected


@pytest.mark.parametrize("seed, error", [([1, 2], ValueError), (-1, OverflowError), ("7", TypeError), ([1.5] * 4, TypeError)])
def test_bad_seed_is_refused(embedded, seed, error):
    with pytest.raises(error):
        tessanor.pack_conformers(embedded, seed=seed)


def test_coordinates_are_shared_not_copied(embedded):
    packed = tessanor.pack_conformers(embedded)
    first = pa.record_batch(packed).column("coords").values.buffers()[1].address
    second = pa.record_batch(packed).column("coords").values.buffers()[1].address
    assert first == second


def test_arrays_outlive_the_batch_object(embedded):
    packed = tessanor.pack_conformers(embedded, seed=SEED)
    table = pa.table(packed)
    expected = [list(r.coords) for r in embedded]
    del packed
    import gc

    gc.collect()
    got = table.column("coords").to_pylist()
    assert [g or [] for g in got] == expected


def test_polars_reads_the_batch(embedded):
    pl = pytest.importorskip("polars")
    frame = pl.DataFrame(tessanor.pack_conformers(embedded, seed=SEED))
    assert frame["smiles"].to_list() == SMILES
    assert frame["num_atoms"].to_list() == [r.num_atoms for r in embedded]
    for got, r in zip(frame["coords"].to_list(), embedded):
        assert (got or []) == list(r.coords)


def test_pandas_reads_the_batch_through_pyarrow(embedded):
    pytest.importorskip("pandas")
    frame = pa.table(tessanor.pack_conformers(embedded, seed=SEED)).to_pandas()
    assert frame["smiles"].tolist() == SMILES
    assert [list(c) if c is not None else [] for c in frame["coords"]] == [list(r.coords) for r in embedded]


def test_duckdb_reads_the_batch(embedded):
    duckdb = pytest.importorskip("duckdb")
    packed = tessanor.pack_conformers(embedded, seed=SEED)
    con = duckdb.connect()
    rows = con.sql("select smiles, seed, len(coords), coords, elements from packed").fetchall()
    assert [r[0] for r in rows] == SMILES and all(r[1] == SEED for r in rows)
    for (_, _, n, coords, elements), r in zip(rows, embedded):
        assert (coords or []) == list(r.coords) and (elements or []) == list(r.elements)
    con.close()


def test_stream_of_several_batches_in_order(embedded):
    batches = [tessanor.pack_conformers(embedded[:2], seed=1), tessanor.pack_conformers(embedded[2:], seed=2)]
    stream = tessanor.record_batch_stream(batches)
    assert stream.num_batches == 2 and stream.num_rows == len(embedded)
    reader = pa.RecordBatchReader.from_stream(stream)
    got = [b.num_rows for b in reader]
    assert got == [2, 2]
    table = pa.table(stream)  # a stream can be read again
    assert table.column("smiles").to_pylist() == SMILES and table.column("seed").to_pylist() == [1, 1, 2, 2]
    with pytest.raises(TypeError):
        tessanor.record_batch_stream([embedded[0]])


def test_parquet_round_trip_keeps_every_bit(tmp_path, drug_like):
    results = tessanor.embed_batch(drug_like, seed=SEED)
    table = pa.table(tessanor.pack_conformers(results, seed=SEED))
    pq.write_table(table, tmp_path / "c.parquet")
    back = pq.read_table(tmp_path / "c.parquet")
    assert back.equals(table)
    flat = back.column("coords").combine_chunks().values.to_numpy()
    assert flat.view(np.uint64).tolist() == bits([x for r in results for x in r.coords]).tolist()


# tessanor.arrow


def test_a_seed_column_runs_as_one_batch_equal_to_embed_batch_with_those_seeds(drug_like, monkeypatch):
    seeds = [1 + i % 3 for i in range(len(drug_like))]
    table = pa.table({"id": list(range(len(drug_like))), "smiles": drug_like, "s": seeds})
    calls = []
    batch = tessanor.embed_batch
    monkeypatch.setattr(tessanor, "embed_batch", lambda *a, **k: calls.append(len(a[0])) or batch(*a, **k))
    out = tarrow.embed(table, seed_column="s")
    assert calls == [len(drug_like)]
    monkeypatch.undo()
    assert out.column("id").to_pylist() == list(range(len(drug_like)))
    assert out.column("seed").to_pylist() == seeds
    expected = tessanor.embed_batch(drug_like, seed=seeds)
    for i, r in enumerate(expected):
        assert bits(out.column("coords")[i].as_py() or []).tolist() == bits(r.coords).tolist()
        assert out.column("error")[i].as_py() == r.error
    # Each row as embed gives it with its own seed.
    for i in (0, 1, 2):
        assert out.column("coords")[i].as_py() == list(tessanor.embed(drug_like[i], seeds[i]).coords)


def test_embed_takes_any_arrow_stream():
    pl = pytest.importorskip("polars")
    out = tarrow.embed(pl.DataFrame({"smi": ["CCO", "CCN"]}), smiles_column="smi", seed=5)
    expected = tessanor.embed_batch(["CCO", "CCN"], seed=5)
    assert out.column("coords").to_pylist() == [list(r.coords) for r in expected]


def test_null_smiles_and_null_seed_are_error_rows():
    table = pa.table({"smiles": ["CCO", None, "CC", "N"], "seed": pa.array([1, 1, None, 1], type=pa.int64())})
    out = tarrow.embed(table, seed_column="seed")
    assert out.column("error").to_pylist() == [None, "null SMILES", "null seed", None]
    assert out.column("success").to_pylist() == [1, 0, 0, 1]
    # "smiles" is never null, as the schema says: a null input is "".
    assert out.column("smiles").to_pylist() == ["CCO", "", "CC", "N"]
    assert not out.schema.field("smiles").nullable
    assert out.column("coords")[0].as_py() == list(tessanor.embed_batch(["CCO"], seed=1)[0].coords)


def test_a_table_with_null_smiles_writes_to_parquet(tmp_path):
    out = tarrow.embed(pa.table({"smiles": ["CCO", None]}))
    out.validate(full=True)
    pq.write_table(out, tmp_path / "n.parquet")
    assert pq.read_table(tmp_path / "n.parquet").column("error").to_pylist() == [None, "null SMILES"]
    # The same schema with or without a null row, so that parts of one input agree.
    assert tarrow.embed(pa.table({"smiles": ["CCO"]})).schema == out.schema


@pytest.mark.parametrize("function", [tarrow.embed, tarrow.ecfp, tarrow.calculate])
def test_bad_tables_are_refused_before_any_work(function):
    with pytest.raises(ValueError, match="smiles_column"):
        function(pa.table({"smi": ["CCO"]}))
    with pytest.raises(TypeError, match="not strings"):
        function(pa.table({"smiles": [1, 2]}))
    with pytest.raises(TypeError, match="data"):
        function(["CCO"])
    empty = function(pa.table({"smiles": pa.array([], type=pa.string())}))
    assert empty.num_rows == 0 and "error" in empty.column_names


def test_input_columns_that_clash_with_results_are_refused():
    with pytest.raises(ValueError, match="clash"):
        tarrow.embed(pa.table({"smiles": ["C"], "coords": [1.0]}))


def test_ecfp_rows_equal_ecfp():
    smiles = ["CCO", "c1ccccc1", "not a smiles", None]
    out = tarrow.ecfp(pa.table({"smiles": smiles}), radius=2, n_bits=64)
    for i, s in enumerate(smiles[:2]):
        fp = tessanor.ecfp(s, 2, 64)
        assert out.column("on_bits")[i].as_py() == fp.on_bits
        packed = np.frombuffer(out.column("fingerprint")[i].as_py(), dtype=np.uint8)
        assert np.flatnonzero(np.unpackbits(packed, bitorder="little")).tolist() == fp.on_bits
    assert out.column("error")[2].as_py() and out.column("error")[3].as_py() == "null SMILES"


def test_calculate_rows_equal_the_single_point_on_the_embedded_conformer():
    smiles = ["CCO", "O"]
    out = tarrow.calculate(pa.table({"smiles": smiles}), method="gfn2", seed=3)
    conformers = tessanor.embed_batch(smiles, seed=3)
    for i in (0, 1):
        r = tessanor.gfn2_calculate(conformers[i].elements, conformers[i].coords)
        assert out.column("total_energy_ev")[i].as_py() == r.total_energy == out.column("energy")[i].as_py()
        assert out.column("gap_ev")[i].as_py() == r.gap
    assert out.column("success").to_pylist() == [1, 1] and out.column("energy_unit").to_pylist() == ["eV", "eV"]
    assert "gradient" not in out.column_names
    with pytest.raises(ValueError, match="method"):
        tarrow.calculate(pa.table({"smiles": smiles}), method="b3lyp")


# An ion and a radical, each at the charge of its SMILES (or of the charge
# column) and the spin the method takes for it, equal the direct call.
CHARGED = [("C[NH3+]", 1), ("CC(=O)[O-]", -1), ("[CH3]", 0), ("c1ccccc1", 0)]


@pytest.mark.parametrize("method, direct", [
    ("gfn2", lambda r, q: tessanor.gfn2_calculate(r.elements, r.coords, charge=q).total_energy),
    ("gfn1", lambda r, q: tessanor.gfn1_calculate(r.elements, r.coords, charge=q).total_energy),
    ("pm3", lambda r, q: tessanor.pm3_calculate(r.elements, r.coords, charge=q).total_energy),
    ("hf3c", lambda r, q: tessanor.energy_and_gradient(r.elements, r.coords, "hf3c", charge=q).energy),
    ("uff", lambda r, q: tessanor.energy_and_gradient(r.elements, r.coords, "uff", smiles=r.smiles, charge=q).energy),
])
def test_calculate_runs_each_molecule_at_its_charge(method, direct):
    smiles = [s for s, _ in CHARGED]
    out = tarrow.calculate(pa.table({"smiles": smiles}), method=method, seed=4)
    assert out.column("error").to_pylist() == [None] * len(smiles)
    assert out.column("charge").to_pylist() == [q for _, q in CHARGED]
    for i, (s, q) in enumerate(CHARGED):
        assert out.column("energy")[i].as_py() == direct(tessanor.embed(s, 4), q), s


def test_calculate_takes_a_charge_column_and_gives_gradients():
    table = pa.table({"smiles": ["C[NH3+]", "CCO", "O"], "q": pa.array([1, None, 0], type=pa.int8())})
    out = tarrow.calculate(table, method="gfn2", seed=2, charge_column="q", gradient=True)
    assert out.column("error").to_pylist() == [None, "null charge", None]
    r = tessanor.embed("C[NH3+]", 2)
    direct = tessanor.gfn2_calculate(r.elements, r.coords, charge=1, gradient=True)
    assert out.column("energy")[0].as_py() == direct.total_energy
    assert bits(out.column("gradient")[0].as_py()).tolist() == bits(direct.gradient).tolist()
    # A charge the molecule cannot take is that row's error, not the call's.
    bad = tarrow.calculate(pa.table({"smiles": ["[H][H]"], "q": [5]}), charge_column="q")
    assert bad.column("success").to_pylist() == [0] and "charge" in bad.column("error")[0].as_py()
    with pytest.raises(ValueError, match="charge_column"):
        tarrow.calculate(table, charge_column="missing")
    with pytest.raises(TypeError, match="charge_column"):
        tarrow.calculate(pa.table({"smiles": ["C"], "q": [1.0]}), charge_column="q")


@pytest.mark.parametrize("n_bits", range(1, 57))
def test_ecfp_takes_what_ecfp_takes_for_n_bits(n_bits):
    out = tarrow.ecfp(pa.table({"smiles": ["CC(=O)Nc1ccc(O)cc1"]}), n_bits=n_bits)
    fp = tessanor.ecfp("CC(=O)Nc1ccc(O)cc1", 2, n_bits)
    assert out.column("on_bits")[0].as_py() == fp.on_bits
    packed = np.frombuffer(out.column("fingerprint")[0].as_py(), dtype=np.uint8)
    assert packed.size == (fp.n_bits + 7) // 8
    assert np.flatnonzero(np.unpackbits(packed, bitorder="little")).tolist() == fp.on_bits


@pytest.mark.parametrize("kwargs, error", [
    ({"radius": 100}, ValueError), ({"radius": -1}, OverflowError), ({"n_bits": -1}, OverflowError),
    ({"n_bits": "64"}, TypeError), ({"n_bits": 2**25}, ValueError), ({"progress": 1}, TypeError),
])
def test_ecfp_refuses_for_the_whole_call(kwargs, error):
    with pytest.raises(error):
        tarrow.ecfp(pa.table({"smiles": ["CCO", "CCN"]}), **kwargs)


@pytest.mark.parametrize("function, label", [
    (lambda t: tarrow.embed(t, progress=True), "tessanor.arrow.embed"),
    (lambda t: tarrow.ecfp(t, progress=True), "tessanor.arrow.ecfp"),
    (lambda t: tarrow.calculate(t, method="uff", progress=True), "tessanor.arrow.calculate"),
])
def test_progress_goes_to_python_stderr_labelled_by_the_call(function, label, capfd):
    import contextlib
    import io

    stream = io.StringIO()
    with contextlib.redirect_stderr(stream):
        out = function(pa.table({"smiles": ["CCO", "c1ccccc1O", None]}))
    lines = stream.getvalue().splitlines()
    assert out.num_rows == 3 and lines and all(line.startswith(f"{label}: ") for line in lines), lines
    assert lines[-1].startswith(f"{label}: ") and " done in " in lines[-1]
    assert capfd.readouterr().err == ""


def test_import_tessanor_imports_no_optional_package():
    code = (
        "import sys, tessanor, tessanor.arrow, tessanor.dask, tessanor.rdkit, tessanor.ase;"
        "from tessanor import arrow, dask, rdkit, ase;"
        "bad = [m for m in ('pyarrow', 'dask', 'distributed', 'polars', 'duckdb', 'rdkit', 'ase') if m in sys.modules];"
        "assert not bad, bad; print('ok')"
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert out.returncode == 0 and out.stdout.strip() == "ok", out.stderr
