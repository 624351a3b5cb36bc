#!/usr/bin/env python3
"""Runs the benchmarks, one after another, each under its name as it goes,
with its wall time: the C++ *_bench executables of the build and the Python
bench/*.py scripts (each prints its own lines).

    bench/run.py              the default set (`make bench`)
    bench/run.py --all        every benchmark (`make bench-full`)
    bench/run.py NAME ...     the named ones (the file name without ".py")
    bench/run.py --list       every name, the default set marked

docs/testing.md gives the time of each set. The default set leaves out the
benchmarks in LONG, each of which takes minutes on its own."""
import os
import pathlib
import subprocess
import sys
import time

here = pathlib.Path(__file__).resolve().parent
build = pathlib.Path(os.environ.get("BUILD", "build")).resolve()

# Left out of the default set: each ran past 90 s on a shared 8-core machine,
# or runs whole SCF, Hessian or growing-string series on large molecules, or
# (embed_sizes) times RDKit beside the module on chains of up to 1000 atoms,
# where RDKit takes 8-12 minutes of CPU time a seed; distributed embeds
# 100 000 SMILES three times, with RDKit's ETKDGv3 once; optimize needs SciPy
# and geomeTRIC from the reference environment.
LONG = {
    "dft", "dft_bench", "distributed", "eht_analyses", "eht_analyses_bench", "embed_holdout", "embed_polyenes", "embed_sizes",
    "gfn2_hessian", "graph_passes", "gsm", "gsm_bench", "hf3c", "hf3c_bench", "kekule_flakes", "ml_bench",
    "optimize", "orbital_mesh", "semiempirical", "semiempirical_bench", "smiles_mixed", "threads",
}


def benchmarks():
    """(name, command) of every benchmark, the C++ ones first."""
    out = [(exe.name, [str(exe)]) for exe in sorted(build.glob("*_bench"))]
    out += [(script.stem, [sys.executable, str(script)]) for script in sorted(here.glob("*.py"))
            if script.name != "run.py" and not script.name.startswith("_")]
    return out


def main(argv):
    every = benchmarks()
    if "--list" in argv:
        for name, _ in every:
            print(f"{name}{'' if name in LONG else '  (default)'}")
        return 0
    names = [a for a in argv if not a.startswith("--")]
    unknown = set(names) - {name for name, _ in every}
    if unknown:
        sys.stderr.write(f"no such benchmark: {', '.join(sorted(unknown))}\n")
        return 2
    if names:
        chosen = [b for b in every if b[0] in names]
    elif "--all" in argv:
        chosen = every
    else:
        chosen = [b for b in every if b[0] not in LONG]
    # A child's output reaches the terminal as it prints, not when it ends.
    env = dict(os.environ, PYTHONUNBUFFERED="1")
    failures = []
    start = time.monotonic()
    for name, command in chosen:
        print(f"== {name}", flush=True)
        began = time.monotonic()
        if subprocess.call(command, env=env) != 0:
            failures.append(name)
        print(f"== {name}: {time.monotonic() - began:.0f} s", flush=True)
    print(f"{len(chosen)} benchmarks in {(time.monotonic() - start) / 60:.1f} min"
          + (f"; failed: {', '.join(failures)}" if failures else ""), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
