#!/usr/bin/env python3
"""Ctrl-C as a terminal sends it: SIGINT from another process, a random
0.3-1 s into a long call, with a busy loop on every core. Prints one row per
stop and a summary per call; writes nothing. Needs only tessanor:

    PYTHONPATH=build/python python3 scripts/measure/ctrl_c_measure.py [--runs 20] [--no-busy] [name ...]

Takes about a minute per call and 20 runs (the child's start-up and small
calls between stops). Each call runs in one child process that stops `runs`
times: after each stop it makes a small call and checks that it gives what
it gave before the first. A call that ends within 5 s runs again (the
parses take well under a second), so that the signal always meets one. A
row gives the delay of the signal, the outcome ("interrupted", "finished"
when 5 s of calls raised nothing, or "next call differs"), the seconds from
the signal to the outcome, and the runnable threads of /proc/loadavg
(Linux). `--threads` sets TESSANOR_NUM_THREADS for the calls that do not fix
it.
"""
import argparse
import os
import random
import signal
import statistics
import subprocess
import sys
import time

CHILD = r"""
import signal, sys, time
signal.signal(signal.SIGINT, signal.default_int_handler)
import tessanor

CALLS = {
    "embed_alkane": lambda: tessanor.embed("C" * 330),
    "embed_polysulfane": lambda: tessanor.embed("S" * 998),
    "parse_split_rings": lambda: tessanor.parse(".".join(["c1cc-ccc1"] * 64000)),
    "parse_linked_azulenes": lambda: tessanor.parse("-".join(["c1ccc2cc(cc2cc1)"] * 64000)),
}
call = CALLS[sys.argv[1]]
runs = int(sys.argv[2])

def until_stopped():
    # A call shorter than the latest signal runs again, so that the signal
    # always meets a call (or the step between two, where Python raises).
    deadline = time.monotonic() + 5.0
    while True:
        call()
        if time.monotonic() > deadline:
            return

def small():
    return tessanor.embed("CCCCCCCCCC").coords

reference = small()
for _ in range(runs):
    print("go", flush=True)
    try:
        until_stopped()
        outcome = "finished"
    except KeyboardInterrupt:
        outcome = "interrupted"
    if small() != reference:
        outcome = "next call differs"
    print(outcome, flush=True)
"""

# name: (child call, TESSANOR_NUM_THREADS or None for --threads)
CALLS = {
    "embed_alkane_1_thread": ("embed_alkane", "1"),
    "embed_alkane_8_threads": ("embed_alkane", "8"),
    "embed_polysulfane": ("embed_polysulfane", None),
    "parse_split_rings": ("parse_split_rings", None),
    "parse_linked_azulenes": ("parse_linked_azulenes", None),
}


def runnable():
    try:
        with open("/proc/loadavg") as f:
            return f.read().split()[3].split("/")[0]
    except OSError:
        return "?"


def busy_loops():
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    return [subprocess.Popen([sys.executable, "-I", "-S", "-c", "while True: pass"], env=env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
            for _ in range(os.cpu_count() or 1)]


def measure(name, runs, threads):
    call, fixed = CALLS[name]
    env = dict(os.environ)
    if fixed or threads:
        env["TESSANOR_NUM_THREADS"] = fixed or threads
    child = subprocess.Popen([sys.executable, "-c", CHILD, call, str(runs)], stdout=subprocess.PIPE, text=True,
                             env=env)
    rows = []
    try:
        for _ in range(runs):
            if child.stdout.readline().strip() != "go":
                break
            delay = random.uniform(0.3, 1.0)
            time.sleep(delay)
            sent = time.monotonic()
            # As a terminal does: from outside, by process id.
            subprocess.run(["kill", "-INT", str(child.pid)], check=True)
            outcome = child.stdout.readline().strip() or "child ended"
            rows.append((delay, outcome, time.monotonic() - sent))
            print(f"{name:24s} {delay:5.2f} {outcome:18s} {rows[-1][2]:7.3f} {runnable()}", flush=True)
            if outcome == "child ended":
                break
    finally:
        child.kill()
        child.wait()
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("names", nargs="*", default=list(CALLS))
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--threads")
    parser.add_argument("--no-busy", action="store_true")
    args = parser.parse_args()
    loops = [] if args.no_busy else busy_loops()
    summaries = []
    try:
        print(f"{'call':24s} {'delay':>5s} {'outcome':18s} {'stop s':>7s} runnable")
        for name in args.names:
            rows = measure(name, args.runs, args.threads)
            latencies = [r[2] for r in rows if r[1] == "interrupted"]
            summaries.append((name, len(rows), len(latencies), max(latencies, default=float("nan")),
                              statistics.median(latencies) if latencies else float("nan")))
    finally:
        for loop in loops:
            loop.kill()
        for loop in loops:
            loop.wait()
    print(f"\n{'call':24s} {'runs':>4s} {'interrupted':>11s} {'max s':>7s} {'median s':>8s}")
    for name, n, stopped, worst, median in summaries:
        print(f"{name:24s} {n:4d} {stopped:11d} {worst:7.3f} {median:8.3f}")


if __name__ == "__main__":
    main()
