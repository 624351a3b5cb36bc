#!/usr/bin/env python3
"""embed called from N Python threads at once, each on its own share of the
200-molecule drug-like set (molecule k goes to thread k mod N), against the
same calls made one after another on one thread; every result must equal the
serial one. Goal: at least 3x at 4 threads (on a machine with 4 free cores).
A second table does the same for gfn2_calculate on alkane chains, a call that
runs on the pool itself as well. CPU/wall is the cores the process got; the
first table, hashlib over 64 MiB blocks (which runs without the interpreter's
lock too), shows what a busy machine grants at that moment."""
import hashlib
import os
import pathlib
import threading
import time

import tessanor
from _timing import alkane

SMILES = (pathlib.Path(__file__).resolve().parent.parent / "tests" / "data" / "druglike_200.smi").read_text().split()


def in_threads(n_threads, items, call):
    """Wall time and results of call(item) for every item, item k on thread k mod n."""
    results = [None] * len(items)

    def worker(t):
        for k in range(t, len(items), n_threads):
            results[k] = call(items[k])

    threads = [threading.Thread(target=worker, args=(t,)) for t in range(n_threads)]
    c0, t0 = os.times(), time.perf_counter()
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    dt, c1 = time.perf_counter() - t0, os.times()
    in_threads.cpu = (c1.user - c0.user + c1.system - c0.system) / dt
    return dt, results


def table(title, items, call, counts=(1, 2, 4, 8)):
    print(title)
    base, serial = in_threads(1, items, call)
    for n in counts:
        dt, got = (base, serial) if n == 1 else in_threads(n, items, call)
        same = "equal" if got == serial else "DIFFERENT"
        print(f"  {n} threads: {dt * 1e3:8.1f} ms   speed-up {base / dt:5.2f}   CPU/wall {in_threads.cpu:4.2f}   "
              f"results {same} to serial   load {os.getloadavg()[0]:.1f}", flush=True)


print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
block = bytes(64 << 20)
table("hashlib sha256, 32 blocks of 64 MiB", list(range(32)), lambda k: hashlib.sha256(block).hexdigest())
table(f"embed, {len(SMILES)} molecules", SMILES, lambda s: tessanor.embed(s, 42).coords)
chains = []
for n in (8, 10, 12, 14, 16, 18, 20, 22):
    el, pos = alkane(n)
    chains.append((el, [v for p in pos for v in p]))
table(f"gfn2_calculate, {len(chains)} alkanes C8-C22 (8 of each)", chains * 8,
      lambda m: tessanor.gfn2_calculate(*m).total_energy)
