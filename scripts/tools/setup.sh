#!/usr/bin/env bash
# Installs what the build and the tests need, and only what is missing.
set -euo pipefail

PY=${PYTHON:-python3}
debs=(g++ cmake ninja-build libeigen3-dev libtbb-dev nlohmann-json3-dev libfmt-dev libgtest-dev ccache libopenblas-pthread-dev
  libclang-rt-14-dev)  # libFuzzer's runtime for the fuzz drivers
missing=()
for p in "${debs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
# The interpreter's own headers: pyenv/venv Pythons ship them, the system Python needs its -dev package.
inc=$("$PY" -c 'import sysconfig; print(sysconfig.get_paths()["include"])')
if [ ! -f "$inc/Python.h" ]; then
  ver=$("$PY" -c 'import sys; print(f"{sys.version_info[0]}.{sys.version_info[1]}")')
  missing+=("python${ver}-dev")
fi
# cmake and ninja may come from pip instead of Debian.
if command -v cmake >/dev/null 2>&1; then missing=("${missing[@]/cmake}"); fi
if command -v ninja >/dev/null 2>&1; then missing=("${missing[@]/ninja-build}"); fi
if command -v g++ >/dev/null 2>&1; then missing=("${missing[@]/g++}"); fi
pkgs=()
for p in "${missing[@]}"; do [ -n "$p" ] && pkgs+=("$p"); done
if [ ${#pkgs[@]} -gt 0 ]; then
  echo "setup: installing ${pkgs[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${pkgs[@]}" >/dev/null
fi

pymissing=()
"$PY" -c 'import pytest' 2>/dev/null || pymissing+=(pytest)
"$PY" -c 'import numpy' 2>/dev/null || pymissing+=(numpy)
# The Arrow and Dask tests (the optional extras) and the readers they check against.
"$PY" -c 'import pyarrow' 2>/dev/null || pymissing+=(pyarrow)
"$PY" -c 'import distributed' 2>/dev/null || pymissing+=("dask[distributed]")
"$PY" -c 'import polars' 2>/dev/null || pymissing+=(polars)
"$PY" -c 'import duckdb' 2>/dev/null || pymissing+=(duckdb)
# The ASE and RDKit doors (tessanor.ase, tessanor.rdkit), whose tests skip without them.
"$PY" -c 'import ase' 2>/dev/null || pymissing+=(ase)
"$PY" -c 'import rdkit' 2>/dev/null || pymissing+=(rdkit)
if [ ${#pymissing[@]} -gt 0 ]; then
  echo "setup: pip installing ${pymissing[*]}"
  "$PY" -m pip install -q "${pymissing[@]}"
fi
