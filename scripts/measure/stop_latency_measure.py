#!/usr/bin/env python3
"""How long the long calls of the Ctrl-C tests take to stop, against the
bound those tests allow at the machine's present pace. Prints one row per
stop; writes nothing. Needs only tessanor:

    PYTHONPATH=build/python python3 scripts/measure/stop_latency_measure.py [--repeat 3] [--children] [name ...]
    (2 min without --children on an 8-core machine at load average 60-74)

Each row: the call, the seconds from the signal (0.3 s into the call) to its
KeyboardInterrupt, the time of the step it cannot interrupt measured just
before and just after (as tests/python/test_calling.py measures it), the
bound that test derives from them, and the runnable threads of
/proc/loadavg (Linux) when the stop was measured. To see a loaded machine,
run it beside busy loops, for example
`for i in $(seq 40); do (while :; do :; done) & done` (and end them after).
With --children, also the Ctrl-C tests of tests/python/test_interrupt.py,
whose calls run in a child process: each stop with the step the child timed
before its call (the small peptide's analysis) and the bound from it.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "python"))

import test_calling as calls  # noqa: E402
import test_interrupt as children  # noqa: E402


def runnable():
    try:
        with open("/proc/loadavg") as f:
            return f.read().split()[3].split("/")[0]
    except OSError:
        return "?"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("names", nargs="*", default=sorted(calls.LONG_CALLS))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--children", action="store_true")
    args = parser.parse_args()
    print(f"{'call':24s} {'stop s':>7s} {'step before':>11s} {'step after':>10s} {'bound s':>7s} runnable")
    for _ in range(args.repeat):
        for name in args.names:
            timer = calls.StopTimer(calls.STEPS[name])
            latency = calls.stopped_after_signal(calls.LONG_CALLS[name])
            bound = timer.bound()
            stop = "never" if latency is None else f"{latency:7.3f}"
            print(f"{name:24s} {stop:>7s} {timer.steps_s[0]:11.3f} {timer.steps_s[1]:10.3f} {bound:7.2f} {runnable()}",
                  flush=True)
    if not args.children:
        return
    print(f"\n{'child call':32s} {'delay':>5s} {'stop s':>7s} {'step':>7s} {'bound s':>7s} runnable")
    for _ in range(args.repeat):
        runs = [(function, lambda f=function: children._run_child(children.CHILD, [f, str(len(children.DELAYS))],
                                                                 children.DELAYS))
                for function in ("mbh_frequencies", "vibrational_analysis", "ir_spectrum")]
        runs += [(f"busy pool, {n} other threads", lambda n=n: children._run_busy_child(n)) for n in (2, 4, 6, 12)]
        for label, run in runs:
            outcomes, _ = run()
            for delay, outcome, latency, step in outcomes:
                print(f"{label:32s} {delay:5.2f} {latency:7.3f} {step:7.3f} {children._stop_bound(step):7.2f} "
                      f"{runnable()} {outcome}", flush=True)


if __name__ == "__main__":
    main()
