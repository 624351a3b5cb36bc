"""Shared helpers of the Python benchmarks: the timer and the alkane chains
the C++ benches run on too (bench/bench_support.hpp)."""
import time


def best_of(fn, repeat=3):
    """The shortest of `repeat` wall-clock times of fn(), in seconds."""
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def alkane(n):
    """A zig-zag CnH2n+2 chain: elements and (x, y, z) positions in Å."""
    el, xyz = [6] * n, []
    for i in range(n):
        xyz.append((1.26 * i, 0.0 if i % 2 == 0 else 0.89, 0.0))
    hs = []
    for i in range(n):
        x, y, _ = xyz[i]
        out = -0.51 if i % 2 == 0 else 0.51
        hs += [(x, y + out, 0.89), (x, y + out, -0.89)]
    hs.append((-1.03, -0.36, 0.0))
    hs.append((1.26 * (n - 1) + 1.03, xyz[-1][1] + (-0.36 if (n - 1) % 2 == 0 else 0.36), 0.0))
    return el + [1] * len(hs), xyz + hs
