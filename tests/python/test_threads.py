"""Calls made from several Python threads at once run side by side (the long
ones without the interpreter's lock) and give what the same calls give one
after another; a long call in a thread that is not the main thread stops when
the main thread, interrupted, raises KeyboardInterrupt in it."""
import ctypes
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import pytest

import tessanor
from test_calling import (ETHANOL, LONG_CALLS, SHORT_CALLS, SIGNAL_AFTER_S, STEPS, PythonSigint, SignalSender,
                          StopTimer, _hydrogen_molecules, _water_box, stopped_after_signal)

SMILES = ["CCO", "c1ccccc1O", "CC(=O)Nc1ccc(O)cc1", "C1CCCCC1N", "OC(=O)CCc1ccccc1", "CCN(CC)CC", "c1ccncc1",
          "CC(C)Cc1ccc(cc1)C(C)C(=O)O"]

FAMILIES = {
    "embed": (lambda s: tessanor.embed(s, 7).coords, SMILES),
    "embed_batch": (lambda s: [r.coords for r in tessanor.embed_batch([s, "CCO", s], seed=3)], SMILES[:4]),
    "gfn2_calculate": (lambda n: tessanor.gfn2_calculate(*_water_box(n)).orbital_energies, [1, 2, 3, 4, 5, 6]),
    "eht_calculate": (lambda n: tessanor.eht_calculate(*_hydrogen_molecules(n)).energies, [2, 5, 9, 14, 20, 27]),
    "pm3_calculate": (lambda n: tessanor.pm3_calculate(*_water_box(n)).orbital_energies, [1, 2, 3, 4]),
    "md_trajectory": (lambda seed: [f.coords for f in tessanor.md_trajectory("CCO", ETHANOL, 15, seed=seed).frames],
                      [1, 2, 3, 4, 5]),
    "search_conformers": (lambda s: [c.coords for c in tessanor.search_conformers(s, 4, seed=2).conformers],
                          ["CCCCO", "CCOCC", "CCCN"]),
    "optimize": (lambda s: tessanor.optimize(tessanor.embed(s, 7).elements, tessanor.embed(s, 7).coords, "uff",
                                             smiles=s).coords, SMILES[:5]),
}


@pytest.mark.parametrize("family", sorted(FAMILIES))
def test_calls_from_several_threads_give_the_serial_results(family):
    call, items = FAMILIES[family]
    serial = [call(x) for x in items]
    # Every item several times, so that threads overlap on the same inputs too.
    with ThreadPoolExecutor(max_workers=4) as pool:
        threaded = list(pool.map(call, items * 3))
    assert threaded == serial * 3


def _raise_in(thread, exception):
    done = ctypes.pythonapi.PyThreadState_SetAsyncExc(ctypes.c_ulong(thread.ident), ctypes.py_object(exception))
    assert done == 1


@pytest.mark.parametrize("name", sorted(LONG_CALLS))
def test_long_call_in_a_thread_stops_when_the_interrupted_main_thread_raises_in_it(name, busy_cores):
    short = SHORT_CALLS[name.removesuffix("_one_thread")]
    before = short()
    outcome = {}
    started, done = threading.Event(), threading.Event()

    def worker():
        started.set()
        try:
            LONG_CALLS[name]()
            outcome["result"] = "finished"
        except KeyboardInterrupt:
            outcome["result"] = "interrupted"
        outcome["at"] = time.monotonic()
        done.set()

    thread = threading.Thread(target=worker)
    timer = StopTimer(STEPS[name])
    with PythonSigint():
        thread.start()
        started.wait()
        sender = SignalSender(SIGNAL_AFTER_S)
        # The thread's call runs without the lock, so the main thread waits
        # here and takes the signal, as it would take Ctrl-C. (Not in
        # Thread.join: an interrupted join marks the thread finished.) In
        # short waits: the kernel may hand the signal to any thread of the
        # process, and then nothing wakes a long wait of the main thread,
        # which would take the signal only once the call had ended.
        deadline = time.monotonic() + 120
        with pytest.raises(KeyboardInterrupt):
            while not done.wait(timeout=0.05) and time.monotonic() < deadline:
                pass
        raised = time.monotonic()
        sender.sent_at()
        assert thread.is_alive(), ("the call ended before the signal was taken", outcome)
        _raise_in(thread, KeyboardInterrupt)
        done.wait(timeout=120)
        thread.join(timeout=120)
    assert not thread.is_alive()
    assert outcome["result"] == "interrupted"
    bound = timer.bound()
    assert outcome["at"] - raised < bound, (outcome["at"] - raised, bound, timer.steps_s)
    assert short() == before


def test_signal_stops_the_main_threads_call_while_other_threads_compute(busy_cores):
    others = ThreadPoolExecutor(max_workers=3)
    stop = threading.Event()

    def keep_embedding():
        while not stop.is_set():
            tessanor.embed("CC(=O)Nc1ccc(O)cc1", 1)

    busy = [others.submit(keep_embedding) for _ in range(3)]
    try:
        # Timed with the other threads already at work, as the call runs.
        timer = StopTimer(STEPS["gfn2_calculate"])
        latency = stopped_after_signal(LONG_CALLS["gfn2_calculate"])
    finally:
        stop.set()
        others.shutdown(wait=True)
    assert all(f.exception() is None for f in busy)
    bound = timer.bound()
    assert latency is not None and latency < bound, (latency, bound, timer.steps_s)


# At exit the interpreter ends threads that ask for its lock and runs static
# destructors, while daemon threads may still be inside the core: a long call,
# and short calls repeated in two threads so that exit lands in every stage of
# a call, taking the lock back included.
EXIT_WORKLOADS = {
    "long embed": "tessanor.embed('C' * 332)",
    "repeated embeds": "tessanor.embed('CC(=O)Nc1ccc(O)cc1')",
    "repeated hf3c": "tessanor.hf3c_calculate([8, 1, 1], [0, 0, 0, 0.96, 0, 0, -0.24, 0.93, 0])",
    "repeated gfn2": "tessanor.gfn2_calculate([8, 1, 1], [0, 0, 0, 0.96, 0, 0, -0.24, 0.93, 0])",
}


@pytest.mark.parametrize("workload", EXIT_WORKLOADS.values(), ids=EXIT_WORKLOADS.keys())
def test_interpreter_exits_cleanly_while_daemon_threads_are_in_the_core(workload):
    # Exit lands at a different moment of a call in each child; a race that
    # one child in four meets is then missed with a chance below one in ten.
    children = []
    for k in range(10):
        source = ("import threading, time, tessanor\n"
                  "def loop():\n"
                  "    while True:\n"
                  f"        {workload}\n"
                  "for _ in range(2):\n"
                  "    threading.Thread(target=loop, daemon=True).start()\n"
                  f"time.sleep({0.05 + 0.04 * k})\n")
        children.append(subprocess.Popen([sys.executable, "-c", source], stdout=subprocess.DEVNULL,
                                         stderr=subprocess.PIPE, text=True))
    failures = []
    for child in children:
        _, err = child.communicate(timeout=120)
        if child.returncode != 0:
            failures.append((child.returncode, err[-2000:]))
    assert not failures, failures
