#!/usr/bin/env python3
"""Runs every benchmark: the C++ *_bench executables of the build and the
Python bench/*.py scripts (each prints its own lines)."""
import os
import pathlib
import subprocess
import sys

here = pathlib.Path(__file__).resolve().parent
build = pathlib.Path(os.environ.get("BUILD", "build")).resolve()
failures = 0
for exe in sorted(build.glob("*_bench")):
    print(f"== {exe.name}", flush=True)
    failures += subprocess.call([str(exe)]) != 0
for script in sorted(here.glob("*.py")):
    if script.name == "run.py" or script.name.startswith("_"):
        continue
    print(f"== {script.name}", flush=True)
    failures += subprocess.call([sys.executable, str(script)]) != 0
sys.exit(1 if failures else 0)
