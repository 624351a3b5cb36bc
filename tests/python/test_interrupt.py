"""Ctrl-C in the middle of a pooled call: the call raises KeyboardInterrupt,
the process lives on, and the next call gives what a fresh process gives.

Each scenario runs in a child process, so a crash fails the test instead of
ending pytest. The parent sends SIGINT at several delays into a long call on
a 133-atom peptide (the pool's tasks are then deep inside force-field sums),
and the child afterwards runs the same function on a 43-atom peptide, whose
result must equal the one a fresh child computes. The signal comes from this
process, not the child's own, as a terminal's Ctrl-C does, and a busy loop
runs on every core meanwhile. The sanitized build runs
this file too (see the Makefile), so a task that outlives its call's data is
reported there even when it does not crash.
"""
import json
import os
import signal
import subprocess
import sys
import threading
import time

import pytest

from test_calling import STOP_ALLOWANCE_S, STOP_STEPS

PRELUDE = r"""
import json, signal, sys, time
signal.signal(signal.SIGINT, signal.default_int_handler)
import tessanor

def timed(call, *args):
    start = time.monotonic()
    call(*args)
    return time.monotonic() - start

def alanines(k):
    smiles = "NC(C)C(=O)" * k + "O"
    conformer = tessanor.embed(smiles)
    assert conformer.is_ok(), conformer.error
    return conformer.elements, conformer.coords, smiles

CALLS = {
    "mbh_frequencies": lambda e, x, s: tessanor.beta.mbh_frequencies(e, x, s).frequencies,
    "vibrational_analysis": lambda e, x, s: [
        [m.frequency_cm1, m.ir_intensity] for m in tessanor.vibrational_analysis(e, x, method="uff", smiles=s).modes],
    "ir_spectrum": lambda e, x, s: tessanor.ir_spectrum(e, x, method="uff", smiles=s).intensities,
    "optimize": lambda e, x, s: tessanor.optimize(e, x, "uff", smiles=s, convergence="tight", max_steps=100000).coords,
}
"""

CHILD = PRELUDE + r"""
call = CALLS[sys.argv[1]]
n_stops = int(sys.argv[2])
big, small = alanines(13), alanines(4)
for _ in range(n_stops):
    print("go", timed(call, *small), flush=True)
    try:
        while True:
            call(*big)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
print(json.dumps(call(*small)), flush=True)
"""

def _stop_bound(step):
    """The bound of the Ctrl-C tests in test_calling, with the small peptide's
    whole analysis, timed in the child just before the call, as the step: it
    is longer than any one chunk of the large one's finite differences, and
    takes as long again wherever the machine is slower."""
    return STOP_ALLOWANCE_S + STOP_STEPS * step


# Seconds after the call starts: set-up, the first single points, and well
# inside the finite-difference loops.
DELAYS = (0.05, 0.4, 1.2, 2.5)
# A child that hangs fails the test rather than the run.
WATCHDOG_S = 600


def _run_child(source, args, delays, env=None):
    """Sends SIGINT `delays` seconds after each "go <step seconds>" line the
    child prints; returns (delay, outcome, seconds to the outcome, step) per
    stop and the child's last line read as JSON."""
    child = subprocess.Popen([sys.executable, "-c", source, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, env=env or os.environ.copy())
    watchdog = threading.Timer(WATCHDOG_S, child.kill)
    watchdog.start()
    outcomes = []
    try:
        for delay in delays:
            go = child.stdout.readline().split()
            if go[:1] != ["go"]:
                outcomes.append((delay, "never started", 0.0, 0.0))
                break
            time.sleep(delay)
            sent = time.monotonic()
            child.send_signal(signal.SIGINT)
            outcome = child.stdout.readline()
            outcomes.append((delay, outcome.strip(), time.monotonic() - sent, float(go[1])))
            if not outcome:
                break
        result = child.stdout.readline()
        stderr = child.stderr.read()
        child.wait()
    finally:
        watchdog.cancel()
        if child.poll() is None:
            child.kill()
            child.wait()
    assert child.returncode == 0, f"child ended with {child.returncode} after {outcomes}:\n{stderr[-4000:]}"
    return outcomes, json.loads(result)


@pytest.mark.parametrize("function", ["mbh_frequencies", "vibrational_analysis", "ir_spectrum", "optimize"])
def test_interrupted_pooled_call_raises_and_next_call_matches_a_fresh_process(function, busy_cores):
    _, fresh = _run_child(CHILD, [function, "0"], ())
    outcomes, after = _run_child(CHILD, [function, str(len(DELAYS))], DELAYS)
    assert [o[1] for o in outcomes] == ["interrupted"] * len(DELAYS), outcomes
    assert all(latency < _stop_bound(step) for _, _, latency, step in outcomes), outcomes
    assert after == fresh


# The main thread's call while other Python threads keep the pool busy with
# calls of their own: once the main thread is interrupted it stops the others
# as the README advises (an exception raised in each), and then computes the
# small peptide's analysis.
BUSY_CHILD = PRELUDE + r"""
import ctypes, threading

analysis = CALLS["vibrational_analysis"]
big, small = alanines(13), alanines(4)
n_others = int(sys.argv[1])
started = threading.Barrier(n_others + 1)
outcomes = []

def keep_busy():
    started.wait()
    try:
        while True:
            analysis(*big)
    except KeyboardInterrupt:
        outcomes.append("interrupted")

others = [threading.Thread(target=keep_busy) for _ in range(n_others)]
for t in others:
    t.start()
if n_others:
    started.wait()
    # Timed with the other threads already at work, as the call runs.
    print("go", timed(analysis, *small), flush=True)
    try:
        while True:
            analysis(*big)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
    for t in others:
        ctypes.pythonapi.PyThreadState_SetAsyncExc(ctypes.c_ulong(t.ident), ctypes.py_object(KeyboardInterrupt))
    for t in others:
        t.join()
    assert outcomes == ["interrupted"] * n_others, outcomes
print(json.dumps(analysis(*small)), flush=True)
"""

# Into the main thread's call, with every other thread inside one of its own.
BUSY_DELAY = 0.5


def _run_busy_child(n_others):
    return _run_child(BUSY_CHILD, [str(n_others)], (BUSY_DELAY,) if n_others else (),
                      env=dict(os.environ, TESSANOR_NUM_THREADS="8"))


@pytest.fixture(scope="module")
def fresh_small_analysis():
    return _run_busy_child(0)[1]


@pytest.mark.parametrize("n_others", [2, 4, 6, 12])
def test_ctrl_c_stops_the_main_threads_call_while_other_threads_keep_the_pool_busy(n_others, fresh_small_analysis,
                                                                                  busy_cores):
    [(_, outcome, latency, step)], after = _run_busy_child(n_others)
    assert outcome == "interrupted"
    assert latency < _stop_bound(step), (latency, step)
    assert after == fresh_small_analysis


# A long read on the reader's slow path (Kekulé pairing, aromaticity
# perception, many ring systems): SIGINT sent from this process 0.3 to 1 s in
# ends it with KeyboardInterrupt every time. The child reads the text over and
# over until the signal comes, so the signal lands inside a read at any
# point of it; the step is one read of a sixteenth of the text, far longer
# than the reader runs between its polls. A read afterwards gives what a
# fresh process gives.
READ_CHILD = r"""
import json, signal, sys, time
signal.signal(signal.SIGINT, signal.default_int_handler)
import tessanor

UNITS = {"split_rings": "c1cc-ccc1", "kekule_phenanthrenes": "C1=CC=C2C(=C1)C=CC1=CC=CC=C21"}
unit = UNITS[sys.argv[1]]
n_stops = int(sys.argv[2])
big, part = ".".join([unit] * 64000), ".".join([unit] * 4000)
for _ in range(n_stops):
    start = time.monotonic()
    tessanor.parse(part)
    print("go", time.monotonic() - start, flush=True)
    try:
        while True:
            tessanor.parse(big)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
print(json.dumps(tessanor.parse(unit + "." + unit)), flush=True)
"""

READ_DELAYS = (0.3, 0.55, 0.8, 1.0)


@pytest.mark.parametrize("unit", ["split_rings", "kekule_phenanthrenes"])
def test_ctrl_c_from_another_process_stops_a_long_read(unit):
    _, fresh = _run_child(READ_CHILD, [unit, "0"], ())
    outcomes, after = _run_child(READ_CHILD, [unit, str(len(READ_DELAYS))], READ_DELAYS)
    assert [o[1] for o in outcomes] == ["interrupted"] * len(READ_DELAYS), outcomes
    assert all(latency < _stop_bound(step) for _, _, latency, step in outcomes), outcomes
    assert after == fresh


# Embedding chains near the most atoms embed takes: the bounds, their
# smoothing and the minimisations each run for seconds, on one pool thread or
# eight. After each stop the child embeds a small chain, which must come out
# as in a process that was never interrupted.
CHAIN_CHILD = r"""
import json, signal, sys, time
signal.signal(signal.SIGINT, signal.default_int_handler)
import tessanor

def small():
    return tessanor.embed("C" * 30).coords

n_stops = int(sys.argv[2])
for _ in range(n_stops):
    start = time.monotonic()
    small()
    print("go", time.monotonic() - start, flush=True)
    try:
        while True:
            tessanor.embed(sys.argv[1])
    except KeyboardInterrupt:
        print("interrupted", flush=True)
print(json.dumps(small()), flush=True)
"""

CHAINS = {
    "alkane, 992 atoms, 1 pool thread": ("C" * 330, "1"),
    "alkane, 992 atoms, 8 pool threads": ("C" * 330, "8"),
    "polysulfane, 1000 atoms": ("S" * 998, "8"),
}
# Into the bounds and their smoothing, and into the minimisations.
CHAIN_DELAYS = (0.3, 1.0)


@pytest.fixture(scope="module")
def fresh_small_chain():
    return _run_child(CHAIN_CHILD, ["C", "0"], ())[1]


@pytest.mark.parametrize("chain", CHAINS.values(), ids=CHAINS.keys())
def test_ctrl_c_from_another_process_stops_a_long_embedding(chain, fresh_small_chain, busy_cores):
    smiles, threads = chain
    outcomes, after = _run_child(CHAIN_CHILD, [smiles, str(len(CHAIN_DELAYS))], CHAIN_DELAYS,
                                 env=dict(os.environ, TESSANOR_NUM_THREADS=threads))
    assert [o[1] for o in outcomes] == ["interrupted"] * len(CHAIN_DELAYS), outcomes
    assert all(latency < _stop_bound(step) for _, _, latency, step in outcomes), outcomes
    assert after == fresh_small_chain


# Which thread takes a signal sent to the process. Only the main thread's
# handler tells the interpreter's loop that a signal waits: one that ran on a
# pool thread (or on one of the BLAS library's) left Python code running as
# if nothing had come, until some call happened to check. The kernel gives a
# process-wide signal to any thread that does not block it; the child blocks
# SIGINT on its main thread after a pooled call and sends SIGINT to itself, so
# only another thread could take it. It must still wait for the main thread,
# and raise there as soon as the main thread unblocks it.
SIGNAL_THREAD_CHILD = r"""
import os, signal, time
signal.signal(signal.SIGINT, signal.default_int_handler)
import tessanor

results = tessanor.embed_batch(["CCO", "CCN", "CCC", "CCCl"] * 8)
assert all(r.is_ok() for r in results)
signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT})
os.kill(os.getpid(), signal.SIGINT)
start = time.monotonic()
while time.monotonic() - start < 0.3:
    pass
print("pending" if signal.SIGINT in signal.sigpending() else "taken by another thread", flush=True)
try:
    signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGINT})
    start = time.monotonic()
    while time.monotonic() - start < 2.0:
        pass
    print("no KeyboardInterrupt", flush=True)
except KeyboardInterrupt:
    print("KeyboardInterrupt", flush=True)
"""


@pytest.mark.parametrize("threads", ["1", "8"])
def test_a_signal_to_the_process_waits_for_the_main_thread_not_a_pool_thread(threads):
    child = subprocess.run([sys.executable, "-c", SIGNAL_THREAD_CHILD], capture_output=True, text=True, timeout=120,
                           env=dict(os.environ, TESSANOR_NUM_THREADS=threads))
    assert child.stdout.split("\n")[:2] == ["pending", "KeyboardInterrupt"], (child.stdout, child.stderr)
