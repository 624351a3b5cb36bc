#!/usr/bin/env python3
"""The Parquet pipeline on a Dask cluster against embed_batch on one machine,
and against RDKit's ETKDGv3 run in the same pipeline (one RDKit embedding
per row), on the same molecules and the same cores.

Both Dask runs use the library's default partitions (the row groups of the
input, cut so the cluster gets four tasks per worker thread) unless
--partition says otherwise. Molecules: the SMILES of tests/data and, with RDKit importable, every .smi
file RDKit ships (first token of each line that RDKit reads), without
duplicates, repeated in order up to --n rows. Each run starts its own
scheduler and workers (--workers processes of --threads threads, localhost),
so that a worker's peak memory is that run's. Printed: wall time and time per
10 000 molecules of each run, the throughput ratios (goals: Dask / embed_batch
>= 0.85 with 2 x 4 against 8 threads; tessanor / RDKit in the same pipeline
>= 1.3), the peak resident memory of the embed_batch process and of each
worker, and the load average, since on a shared machine the wall times say as
much about the load as about the code.

    PYTHONPATH=build/python .reference-env/bin/python bench/distributed.py --n 100000
"""
import argparse
import json
import os
import pathlib
import resource
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
# This file's name is the package it drives: its own folder must not shadow it.
sys.path[:] = [p for p in sys.path if pathlib.Path(p or ".").resolve() != HERE]
DATA = ROOT / "tests" / "data"


def molecules(n):
    seen, out = set(), []
    sources = [DATA / "drug_like_smiles.txt", DATA / "embed_stereo_set.smi", DATA / "smarts_bench_molecules.smi",
               DATA / "druglike_200.smi"]
    try:
        from rdkit import Chem, RDConfig, RDLogger

        RDLogger.DisableLog("rdApp.*")

        sources += sorted(pathlib.Path(RDConfig.RDContribDir).rglob("*.smi")) + sorted(pathlib.Path(RDConfig.RDDataDir).rglob("*.smi"))
    except ImportError:
        Chem = None
    for path in sources:
        for line in path.read_text(errors="replace").splitlines():
            parts = line.split()
            if not parts or parts[0] in seen or parts[0].lower() in ("smiles", "smi"):
                continue
            if Chem is not None and Chem.MolFromSmiles(parts[0]) is None:
                continue
            seen.add(parts[0])
            out.append(parts[0])
    return [out[i % len(out)] for i in range(n)], len(out)


def rdkit_embed(table, smiles_column="smiles", seed=42):
    """One ETKDGv3 embedding per row, explicit hydrogens, the row's errors as rows."""
    import pyarrow as pa
    from rdkit import Chem, RDLogger
    from rdkit.Chem import AllChem

    RDLogger.DisableLog("rdApp.*")

    coords, errors = [], []
    for s in table.column(smiles_column).to_pylist():
        mol = Chem.MolFromSmiles(s) if s is not None else None
        if mol is None:
            coords.append(None), errors.append("unreadable")
            continue
        mol = Chem.AddHs(mol)
        params = AllChem.ETKDGv3()
        params.randomSeed = seed
        try:
            status = AllChem.EmbedMolecule(mol, params)
        except (RuntimeError, ValueError) as e:  # RDKit's refusals: a row, as ours are
            coords.append(None), errors.append(str(e).splitlines()[0])
            continue
        if status != 0:
            coords.append(None), errors.append("embedding failed")
            continue
        coords.append(mol.GetConformer().GetPositions().ravel().tolist()), errors.append(None)
    return pa.table({"smiles": table.column(smiles_column), "coords": pa.array(coords, type=pa.list_(pa.float64())),
                     "error": pa.array(errors, type=pa.string())})


def peak_rss_mb():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


class Cluster:
    """A scheduler and `workers` worker processes on localhost, ended by their ids."""

    def __init__(self, folder, workers, threads):
        self.procs, self.client = [], None
        try:
            self._start(folder, workers, threads)
        except BaseException:
            self.close()
            raise

    def _start(self, folder, workers, threads):
        import distributed

        scheduler_file = folder / f"scheduler-{time.monotonic_ns()}.json"
        self.procs.append(subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1",
                                            "--port", "0", "--no-dashboard", "--scheduler-file", str(scheduler_file)],
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        while not scheduler_file.exists():
            time.sleep(0.1)
        for _ in range(workers):
            self.procs.append(subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_worker", "--scheduler-file",
                                                str(scheduler_file), "--host", "127.0.0.1", "--nthreads", str(threads),
                                                "--no-nanny", "--no-dashboard", "--memory-limit", "0"],
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        self.client = distributed.Client(scheduler_file=str(scheduler_file), timeout=60)
        self.client.wait_for_workers(workers, timeout=120)

    def worker_peaks_mb(self):
        return sorted(self.client.run(peak_rss_mb).values())

    def close(self):
        if self.client is not None:
            self.client.close()
        # Workers first: a worker whose scheduler is gone waits for it on its way out.
        for p in reversed(self.procs):
            p.terminate()
            try:
                p.wait(timeout=30)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


def run_dask(folder, src, kind, workers, threads, partition, seed):
    import tessanor.dask

    cluster = Cluster(folder, workers, threads)
    try:
        dst = folder / f"out-{time.monotonic_ns()}"
        options = {"seed": seed}
        t0 = time.perf_counter()
        if kind == "embed":
            summary = tessanor.dask.embed(src, dst, client=cluster.client, seed=seed, partition_size=partition)
        else:
            summary = tessanor.dask._run(rdkit_embed, src, dst, cluster.client, "smiles", partition, False, False, options)
        wall = time.perf_counter() - t0
        return wall, summary, cluster.worker_peaks_mb()
    finally:
        cluster.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--n", type=int, default=100000)
    ap.add_argument("--workers", type=int, default=2)
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--partition", type=int, default=None, help="rows per task (default: the library's partitions)")
    ap.add_argument("--row-group", type=int, default=None, help="rows per row group of the input (default: pyarrow's)")
    ap.add_argument("--seed", type=int, default=42)
    ap.add_argument("--skip-rdkit", action="store_true")
    ap.add_argument("--only-rdkit", action="store_true", help="the RDKit run alone")
    ap.add_argument("--embed-batch-only", action="store_true", help=argparse.SUPPRESS)
    args = ap.parse_args()
    smiles, unique = molecules(args.n)
    if args.embed_batch_only:  # a child process of its own, for a clean peak memory
        import tessanor

        t0 = time.perf_counter()
        tessanor.embed_batch(smiles, seed=args.seed, num_threads=args.workers * args.threads)
        print(json.dumps({"wall": time.perf_counter() - t0, "peak_mb": peak_rss_mb()}))
        return
    import pyarrow as pa
    import pyarrow.parquet as pq

    print(f"{args.n} SMILES ({unique} distinct), {args.workers} workers x {args.threads} threads, "
          f"partitions {'of ' + str(args.partition) + ' rows' if args.partition else 'by default'}; "
          f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp)
        src = folder / "smiles.parquet"
        pq.write_table(pa.table({"smiles": smiles}), src, row_group_size=args.row_group)
        if args.only_rdkit:
            return run_peer(args, folder, src)
        child = subprocess.run([sys.executable, __file__, "--embed-batch-only", "--n", str(args.n), "--workers",
                                str(args.workers), "--threads", str(args.threads), "--seed", str(args.seed)],
                               capture_output=True, text=True, check=True)
        single = json.loads(child.stdout)
        per10k = lambda wall: wall / args.n * 1e4  # noqa: E731
        print(f"embed_batch, {args.workers * args.threads} threads: {single['wall']:8.1f} s  "
              f"{per10k(single['wall']):7.1f} s per 10 000  peak {single['peak_mb']:.0f} MB")
        wall, summary, peaks = run_dask(folder, src, "embed", args.workers, args.threads, args.partition, args.seed)
        print(f"tessanor.dask.embed:          {wall:8.1f} s  {per10k(wall):7.1f} s per 10 000  "
              f"worker peaks {', '.join(f'{p:.0f}' for p in peaks)} MB  ({summary['errors']} error rows, "
              f"{summary['partitions']} partitions)")
        print(f"throughput Dask / embed_batch: {single['wall'] / wall:.2f} (goal >= 0.85); "
              f"load average now {os.getloadavg()[0]:.1f}")
        if not args.skip_rdkit:
            peer = run_peer(args, folder, src)
            if peer is not None:
                print(f"throughput tessanor / RDKit in the same pipeline: {peer / wall:.2f} (goal >= 1.3)")


def run_peer(args, folder, src):
    try:
        import rdkit  # noqa: F401
    except ImportError:
        print("RDKit not importable: no peer run")
        return None
    peer, summary, peaks = run_dask(folder, src, rdkit_embed, args.workers, args.threads, args.partition, args.seed)
    print(f"RDKit ETKDGv3 in the pipeline:  {peer:8.1f} s  {peer / args.n * 1e4:7.1f} s per 10 000  "
          f"worker peaks {', '.join(f'{p:.0f}' for p in peaks)} MB  ({summary['errors']} error rows); "
          f"load average now {os.getloadavg()[0]:.1f}")
    return peer


if __name__ == "__main__":
    main()
