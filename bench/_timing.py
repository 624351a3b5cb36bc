"""Shared timing helper of the Python benchmarks."""
import time


def best_of(fn, repeat=3):
    """The shortest of `repeat` wall-clock times of fn(), in seconds."""
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)
