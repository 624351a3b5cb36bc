"""Shared helpers of the Python benchmarks: the timer and the alkane chains
the C++ benches run on too (bench/bench_support.hpp)."""
import math
import time


def best_of(fn, repeat=3):
    """The shortest of `repeat` wall-clock times of fn(), in seconds."""
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def best_per_call(fns, n, repeat=7):
    """The shortest wall and calling-thread CPU times per call of each fn() run n times, in seconds. The
    functions take turns in each round, so that a change of load meets all of them alike; thread CPU time
    leaves out idle pool and BLAS threads."""
    wall, cpu = [math.inf] * len(fns), [math.inf] * len(fns)
    for _ in range(repeat):
        for k, fn in enumerate(fns):
            w, c = time.perf_counter(), time.thread_time()
            for _ in range(n):
                fn()
            wall[k] = min(wall[k], (time.perf_counter() - w) / n)
            cpu[k] = min(cpu[k], (time.thread_time() - c) / n)
    return list(zip(wall, cpu))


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
