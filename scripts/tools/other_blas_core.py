#!/usr/bin/env python3
"""Prints an OpenBLAS core type (OPENBLAS_CORETYPE value) that this CPU runs
and that differs from the one the module uses by default, so that `make test`
can run the Python suite a second time on other BLAS kernels; prints nothing
when there is none (an OpenBLAS built for one CPU, or no second family).

Order of preference: SkylakeX (AVX-512) where the CPU has avx512f, then
Sandybridge (AVX without FMA), then Prescott (SSE3). The default is read after
the module's first eigen-solve, because the module re-selects the kernels of a
CPU that its OpenBLAS does not recognise.

    PYTHONPATH=build/python python3 scripts/tools/other_blas_core.py
"""
import ctypes
import platform
import sys


def loaded_openblas():
    with open("/proc/self/maps") as maps:
        for line in maps:
            path = line.split()[-1]
            if "libopenblas" in path:
                return path
    return None


def cpu_flags():
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("flags"):
                return set(line.split(":", 1)[1].split())
    return set()


def default_core():
    import tessanor.beta

    tessanor.beta.beta_psd_projection([1.0], 1)  # the first solve selects the kernels
    path = loaded_openblas()
    if path is None:
        return None
    lib = ctypes.CDLL(path)
    if not hasattr(lib, "gotoblas_dynamic_init"):
        return None  # built for one CPU: OPENBLAS_CORETYPE has no effect
    lib.openblas_get_corename.restype = ctypes.c_char_p
    return lib.openblas_get_corename().decode()


def main():
    if platform.machine() != "x86_64":
        return
    core = default_core()
    if core is None:
        print("other_blas_core: OpenBLAS cannot switch kernels here", file=sys.stderr)
        return
    flags = cpu_flags()
    candidates = [("SkylakeX", "avx512f"), ("Sandybridge", "avx"), ("Prescott", "pni")]
    for name, flag in candidates:
        if flag in flags and name.lower() != core.lower():
            print(name)
            return


if __name__ == "__main__":
    main()
