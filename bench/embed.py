#!/usr/bin/env python3
"""Conformer embedding on the 200-molecule drug-like set: per-molecule time on
one thread, and embed_batch on 1, 2, 4 and 8 threads. With RDKit importable,
ETKDGv3 (same seed, explicit hydrogens) on the same set, and the ratio.
Goals: at least 1.3 times as fast as RDKit per molecule on one thread;
embed_batch at 8 threads with at least 75 % parallel efficiency (on a machine
with 8 cores).

Then embed_batch on 160 and on 500 drug-like molecules (the first 160 and 500
of drug_like_smiles.txt) at 1 and 8 threads, goal efficiency >= 0.9 for both
(embed_batch starts the molecules it expects to take longest first, so that a
short batch does not end on one long molecule). A machine
shared with other work makes wall-clock efficiency say more about the load
than about the code, so the block also prints the load average, the CPU time
of each run (equal CPU time means the threads did no extra work: no lock
waits or spinning), and the efficiency the schedule itself allows, from the
per-molecule times of the 1-thread run. Beside them, the same molecules in 8
single-thread processes (nothing shared: the extra CPU time there is the
machine's, not the code's) and a fixed SHA-256 load alone and 8 at once."""
import os
import pathlib
import statistics
import time

import tessanor

SMILES = (pathlib.Path(__file__).resolve().parent.parent / "tests" / "data" / "druglike_200.smi").read_text().split()


def per_molecule(fn):
    times = []
    for s in SMILES:
        t0 = time.perf_counter()
        fn(s)
        times.append((time.perf_counter() - t0) * 1e3)
    return statistics.median(times), sum(times)


ours_med, ours_total = per_molecule(lambda s: tessanor.embed(s, 42))
print(f"tessanor embed (1 thread)   median {ours_med:7.2f} ms   total {ours_total:8.1f} ms")

try:
    from rdkit import Chem
    from rdkit.Chem import AllChem

    def rdkit_embed(s):
        m = Chem.AddHs(Chem.MolFromSmiles(s))
        p = AllChem.ETKDGv3()
        p.randomSeed = 42
        p.numThreads = 1
        AllChem.EmbedMolecule(m, p)

    rd_med, rd_total = per_molecule(rdkit_embed)
    print(f"RDKit ETKDGv3 (1 thread)    median {rd_med:7.2f} ms   total {rd_total:8.1f} ms")
    print(f"ratio RDKit/tessanor: median {rd_med / ours_med:.2f}x, total {rd_total / ours_total:.2f}x (goal >= 1.3)")
except ImportError:
    print("RDKit not importable: no comparison")

base = None
cores = os.cpu_count() or 1
for threads in (1, 2, 4, 8):
    t0 = time.perf_counter()
    tessanor.embed_batch(SMILES, 42, num_threads=threads)
    dt = time.perf_counter() - t0
    base = base or dt
    eff = base / (dt * min(threads, cores)) * 100
    print(f"embed_batch {threads} threads: {dt * 1e3:8.1f} ms   speed-up {base / dt:5.2f}   efficiency {eff:5.1f} %"
          + ("" if threads <= cores else f" (only {cores} cores)"))

DRUG_LIKE_PATH = pathlib.Path(__file__).resolve().parent.parent / "tests" / "data" / "drug_like_smiles.txt"


def timed_batch(n, threads):
    smiles = DRUG_LIKE_PATH.read_text().split()[:n]
    wall, cpu = time.perf_counter(), time.process_time()
    out = tessanor.embed_batch(smiles, 42, num_threads=threads)
    return out, time.perf_counter() - wall, time.process_time() - cpu


def expected_cost(smiles):
    # embed_batch's estimate of what a molecule costs (expected_cost in
    # src/geometry/conformer/embed_entry.cpp), to replay the order it starts
    # them in: heavy atoms squared times (2 + ring closures).
    atoms = closures = 0
    bracket = False
    i = 0
    while i < len(smiles):
        c = smiles[i]
        if bracket:
            bracket = c != "]"
        elif c == "[":
            bracket, atoms = True, atoms + 1
        elif c == "%":
            closures, i = closures + 1, i + 2
        elif c.isdigit():
            closures += 1
        elif c.isupper() or c in "bcnops":
            atoms += 1
        i += 1
    return atoms * atoms * (2 + closures // 2)


def schedule_bound(times_ms, threads):
    # Greedy assignment of the molecules in the given order to the thread
    # that is free first, as the pool hands them out.
    import heapq
    free = [0.0] * threads
    for t in times_ms:
        heapq.heappush(free, heapq.heappop(free) + t)
    return sum(times_ms) / (threads * max(free))


# One worker process of the multi-process baseline: molecule k of the 500 goes
# to process k mod N, each embeds its share on one thread. All start at the
# same moment, well after import (OpenBLAS's start-up threads spin with
# sched_yield for a while after the library loads, which would count as CPU
# time of the run and slow it).
WORKER = r"""
import hashlib, pathlib, sys, time
import tessanor
kind, k, n, start_at = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
smiles = pathlib.Path(sys.argv[5]).read_text().split()[:int(sys.argv[6])][k::n]
time.sleep(max(0.0, start_at - time.time()))
wall, cpu = time.perf_counter(), time.process_time()
if kind == "embed":
    out = tessanor.embed_batch(smiles, 42, num_threads=1)
    digest = hashlib.sha256(repr([(r.coords, r.error) for r in out]).encode()).hexdigest()
elif kind == "both":
    one = tessanor.embed_batch(smiles, 42, num_threads=1)
    wall1, cpu1 = time.perf_counter() - wall, time.process_time() - cpu
    wall, cpu = time.perf_counter(), time.process_time()
    eight = tessanor.embed_batch(smiles, 42, num_threads=8)
    wall8, cpu8 = time.perf_counter() - wall, time.process_time() - cpu
    same = [(r.coords, r.error) for r in one] == [(r.coords, r.error) for r in eight]
    print(wall1, cpu1, wall8, cpu8, "identical" if same else "DIFFER")
    sys.exit()
else:
    block = bytes(1 << 20)
    for _ in range(400):
        hashlib.sha256(block).digest()
    digest = ""
print(time.perf_counter() - wall, time.process_time() - cpu, digest)
"""


def in_processes(n, kind="embed", preexec_fn=None, molecules=500):
    """Wall time of the slowest, summed CPU time and per-process result digests of n worker processes."""
    import subprocess
    import sys
    start_at = time.time() + 1.5
    procs = [subprocess.Popen([sys.executable, "-c", WORKER, kind, str(k), str(n), str(start_at), str(DRUG_LIKE_PATH),
                               str(molecules)],
                              stdout=subprocess.PIPE, text=True, preexec_fn=preexec_fn) for k in range(n)]
    rows = [p.communicate()[0].split() for p in procs]
    return max(float(r[0]) for r in rows), sum(float(r[1]) for r in rows), [r[2] if len(r) > 2 else "" for r in rows]


def digest_of(results):
    import hashlib
    return hashlib.sha256(repr([(r.coords, r.error) for r in results]).encode()).hexdigest()


# Two rounds, each with its own load, since a shared machine changes between
# runs. Per round: one thread; eight threads in this process; eight processes
# of one thread each on the same molecules (the multi-process baseline: the
# same code with nothing shared, so its extra CPU time over one thread is the
# machine's: cores that slow down when all of them are busy); and a fixed
# SHA-256 load alone and in eight processes at once, code of neither this
# library nor its allocator. CPU threads/processes near 1 says the threads
# do no extra work side by side (locks, allocator, shared cache lines).
for molecules, round_ in ((160, 1), (160, 2), (500, 1), (500, 2)):
    load = os.getloadavg()[0]
    one, wall1, cpu1 = timed_batch(molecules, 1)
    eight, wall8, cpu8 = timed_batch(molecules, 8)
    wallp, cpup, digests = in_processes(8, molecules=molecules)
    hash1 = in_processes(1, "sha")[1]
    hash8 = in_processes(8, "sha")[1] / 8
    load_end = os.getloadavg()[0]
    same = all(a.coords == b.coords and a.error == b.error for a, b in zip(one, eight))
    same_p = all(digest_of(one[k::8]) == digests[k] for k in range(8))
    times = [r.time_ms for r in one]
    costs = [expected_cost(s) for s in DRUG_LIKE_PATH.read_text().split()[:molecules]]
    started = [times[k] for k in sorted(range(molecules), key=lambda k: -costs[k])]
    print(f"embed_batch {molecules} drug-like, round {round_}, load average {load:.1f} -> {load_end:.1f} on {cores} cores: "
          f"1 thread {wall1 * 1e3:8.1f} ms, 8 threads {wall8 * 1e3:8.1f} ms, efficiency {wall1 / (8 * wall8):.2f} "
          f"(goal >= 0.9), results {'identical' if same else 'DIFFER'}")
    print(f"    CPU time 1 thread {cpu1 * 1e3:8.1f} ms, 8 threads {cpu8 * 1e3:8.1f} ms (ratio {cpu8 / cpu1:.2f}); "
          f"schedule allows {schedule_bound(times, 8):.3f} in input order, "
          f"{schedule_bound(started, 8):.3f} in embed_batch's order, "
          f"{schedule_bound(sorted(times, reverse=True), 8):.3f} longest first")
    print(f"    8 processes of 1 thread: CPU {cpup * 1e3:8.1f} ms (ratio to 1 thread {cpup / cpu1:.2f}; "
          f"8 threads / 8 processes {cpu8 / cpup:.2f}), slowest {wallp * 1e3:7.1f} ms (static shares), "
          f"results {'identical' if same_p else 'DIFFER'}")
    print(f"    machine: fixed SHA-256 work CPU alone {hash1 * 1e3:7.1f} ms, per process with 8 at once "
          f"{hash8 * 1e3:7.1f} ms (ratio {hash8 / hash1:.2f})")

# With TESSANOR_BENCH_REALTIME=1 (needs root or CAP_SYS_NICE): one more round
# under SCHED_FIFO, whose threads run whenever they are runnable, ahead of
# everything else on the machine: 8 threads in one process against 8
# single-thread processes, each then holding all 8 cores, so their CPU times
# compare the code side by side with itself even on a busy machine. The
# 1-thread run still shares the machine with other work on the other cores,
# which changes how fast its core runs: its figures say less. The round holds
# the cores for a few seconds; other users' work waits meanwhile.
if os.environ.get("TESSANOR_BENCH_REALTIME") == "1":
    import subprocess
    import sys

    def realtime():
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(1))

    load = os.getloadavg()[0]
    try:
        row = subprocess.run([sys.executable, "-c", WORKER, "both", "0", "1", str(time.time() + 1.5),
                              str(DRUG_LIKE_PATH), "500"], preexec_fn=realtime, capture_output=True, text=True,
                             check=True).stdout.split()
        wall1, cpu1, wall8, cpu8 = map(float, row[:4])
        wallp, cpup, _ = in_processes(8, preexec_fn=realtime)
        print(f"embed_batch 500 drug-like under SCHED_FIFO, load average {load:.1f}: 1 thread {wall1 * 1e3:8.1f} ms, "
              f"8 threads {wall8 * 1e3:8.1f} ms, efficiency {wall1 / (8 * wall8):.2f}, results {row[4]}")
        print(f"    CPU time 1 thread {cpu1 * 1e3:8.1f} ms, 8 threads {cpu8 * 1e3:8.1f} ms (ratio {cpu8 / cpu1:.2f}), "
              f"8 processes {cpup * 1e3:8.1f} ms (8 threads / 8 processes {cpu8 / cpup:.2f})")
    except (OSError, subprocess.SubprocessError) as e:
        print(f"SCHED_FIFO round not run: {e}")
