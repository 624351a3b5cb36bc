#!/usr/bin/env python3
"""The gradient figures of docs/accuracy.md for HF-3c and Kohn-Sham DFT: the
largest difference from the committed PySCF gradients
(tests/data/hf3c_gradient_reference.json, scripts/reference/hf3c_gradient_reference.py;
tests/data/dft_gradient_reference.json, scripts/reference/dft_gradient_reference.py)
and from central differences (1e-3 bohr) of the library's own energies, in
hartree/bohr. Needs tessanor and NumPy:

    PYTHONPATH=build/python .reference-env/bin/python scripts/measure/scf_gradient_measure.py
"""
import json
import pathlib

import numpy as np

import tessanor

ROOT = pathlib.Path(__file__).resolve().parents[2]
BOHR = 1.8897259886
EV = 27.211386245988
HF3C = json.loads((ROOT / "tests" / "data" / "hf3c_gradient_reference.json").read_text())["molecules"]
DFT = json.loads((ROOT / "tests" / "data" / "dft_gradient_reference.json").read_text())["molecules"]


def central(energy, coords):
    x = np.array(coords, float)
    h = 1e-3 / BOHR
    out = np.zeros_like(x)
    for i in range(len(x)):
        p, m = x.copy(), x.copy()
        p[i] += h
        m[i] -= h
        out[i] = (energy(list(p)) - energy(list(m))) / (2 * h)
    return out


def hf3c():
    worst_hf = worst_corr = worst_fd = worst_sum = 0.0
    for name, ref in HF3C.items():
        z, xyz = ref["elements"], ref["coords"]
        hf = np.array(tessanor.hf3c_calculate(z, xyz, n_cis_states=0, corrections=False, gradient=True).gradient) / BOHR
        full = np.array(tessanor.hf3c_calculate(z, xyz, n_cis_states=0, gradient=True).gradient) / BOHR
        corr = np.array(ref["d3_gradient"]) + np.array(ref["gcp_gradient"]) + np.array(ref["srb_gradient"])
        worst_hf = max(worst_hf, np.abs(hf - ref["hf_gradient"]).max())
        worst_corr = max(worst_corr, np.abs(full - hf - corr).max())
        worst_sum = max(worst_sum, np.abs(full.reshape(-1, 3).sum(0)).max() / np.abs(full).max())
        fd = central(lambda c: tessanor.hf3c_calculate(z, c, n_cis_states=0).energy, xyz) / BOHR
        worst_fd = max(worst_fd, np.abs(full - fd).max())
    print(f"HF-3c ({len(HF3C)} molecules): HF part vs PySCF {worst_hf:.1e}, corrections vs NumPy {worst_corr:.1e}, "
          f"total vs central differences {worst_fd:.1e} Eh/bohr; |net force| / largest component {worst_sum:.1e}")


def dft():
    for method in ("svwn", "pbe"):
        worst_ref = worst_fd = worst_sum = 0.0
        for name, ref in DFT.items():
            z, xyz = ref["elements"], ref["coords"]
            g = np.array(tessanor.alpha.dft_calculate(z, xyz, method, gradient=True).gradient) / (EV * BOHR)
            worst_ref = max(worst_ref, np.abs(g - ref[method]["gradient"]).max())
            worst_sum = max(worst_sum, np.abs(g.reshape(-1, 3).sum(0)).max() / np.abs(g).max())
            fd = central(lambda c: tessanor.alpha.dft_calculate(z, c, method).energy, xyz) / (EV * BOHR)
            worst_fd = max(worst_fd, np.abs(g - fd).max())
        print(f"KS-DFT {method} ({len(DFT)} molecules): vs PySCF with grid response {worst_ref:.1e}, "
              f"vs central differences {worst_fd:.1e} Eh/bohr; |net force| / largest component {worst_sum:.1e}")


if __name__ == "__main__":
    hf3c()
    dft()
