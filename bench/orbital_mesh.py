#!/usr/bin/env python3
"""orbital_mesh on a 33-atom molecule (ibuprofen of
tests/data/hf3c_bench_geometries.json) per method,
beside eht_orbital_mesh alone and, for the other methods, the method's single
point plus eht_orbital_mesh; the ratio shows the overhead of the combined call.
The xtb row has no Python single point of the same solver (xtb_calculate runs
GFN2), so its ratio includes the tight-binding run."""

import json
import os
import pathlib

os.environ["TESSANOR_NUM_THREADS"] = "1"

import tessanor
from _timing import best_of as best

GEOMETRIES = json.loads(
    (pathlib.Path(__file__).resolve().parents[1] / "tests" / "data" / "hf3c_bench_geometries.json").read_text())


def main():
    m = GEOMETRIES["ibuprofen"]
    el, xyz = m["elements"], m["coords"]
    mesh_only = best(lambda: tessanor.eht_orbital_mesh(el, xyz, 10), 3)
    single = {"eht": lambda: None, "pm3": lambda: tessanor.pm3_calculate(el, xyz),
              "xtb": lambda: None, "hf3c": lambda: tessanor.hf3c_calculate(el, xyz, n_cis_states=0)}
    print(f"{len(el)} atoms; eht_orbital_mesh {mesh_only:.3f} s")
    print(f"{'method':6s} {'orbital_mesh_s':>14s} {'parts_s':>8s} {'ratio':>6s}")
    for method in ("eht", "pm3", "xtb", "hf3c"):
        t = best(lambda: tessanor.orbital_mesh(el, xyz, method, 10), 3)
        parts = mesh_only + best(single[method], 3)
        print(f"{method:6s} {t:14.3f} {parts:8.3f} {t / parts:6.2f}")


if __name__ == "__main__":
    main()
