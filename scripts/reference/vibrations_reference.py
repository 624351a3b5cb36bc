"""Reference data for the vibrational-analysis tests.

1. UFF geometries minimised on tessanor's own `uff_energy` (scipy L-BFGS on
   central-difference gradients), so that a finite-difference Hessian of
   `uff_energy` there is the Hessian of a stationary point.
2. One committed Hessian (water, the central-difference EHT Hessian of
   `eht_calculate` energies) with PySCF's `hessian.thermo.harmonic_analysis`
   frequencies for the same masses.

Run from the repository root after building:
    PYTHONPATH=build/python .reference-env/bin/python scripts/reference/vibrations_reference.py
"""
import json

import numpy as np
import scipy.optimize
from pyscf import gto
from pyscf.hessian import thermo

import tessanor

MASSES = {1: 1.00794, 6: 12.0107, 7: 14.0067, 8: 15.9994, 9: 18.9984}
EV_PER_HARTREE = 27.211386245988
BOHR_PER_ANGSTROM = 1.0 / 0.529177210903


def minimise_uff(smiles):
    conf = tessanor.embed(smiles, seed=42)
    x0 = np.array(conf.coords, dtype=float)

    def energy(x):
        return tessanor.uff_energy(smiles, list(x))

    def gradient(x):
        g = np.zeros_like(x)
        for i in range(len(x)):
            xp, xm = x.copy(), x.copy()
            xp[i] += 1e-5
            xm[i] -= 1e-5
            g[i] = (energy(xp) - energy(xm)) / 2e-5
        return g

    res = scipy.optimize.minimize(energy, x0, jac=gradient, method="L-BFGS-B",
                                  options={"gtol": 1e-9, "ftol": 1e-15, "maxiter": 5000})
    return list(conf.elements), [float(v) for v in res.x], float(np.linalg.norm(gradient(res.x)))


def eht_energy(elements, x):
    r = tessanor.eht_calculate(elements, list(x))
    m = min(len(r.energies), r.n_electrons // 2)
    return 2.0 * sum(r.energies[:m])


def fd_hessian(energy, x, h=0.005):
    n = len(x)
    e0 = energy(x)
    hess = np.zeros((n, n))
    for k in range(n):
        xp, xm = x.copy(), x.copy()
        xp[k] += h
        xm[k] -= h
        hess[k, k] = (energy(xp) - 2 * e0 + energy(xm)) / h**2
    for k in range(n):
        for l in range(k + 1, n):
            vals = []
            for sk, sl in ((1, 1), (1, -1), (-1, 1), (-1, -1)):
                y = x.copy()
                y[k] += sk * h
                y[l] += sl * h
                vals.append(energy(y))
            hess[k, l] = hess[l, k] = (vals[0] - vals[1] - vals[2] + vals[3]) / (4 * h * h)
    return hess


def pyscf_frequencies(elements, coords, hess_ev_a2):
    n = len(elements)
    sym = {1: "H", 6: "C", 7: "N", 8: "O", 9: "F"}
    atom = [(sym[z], coords[3 * i:3 * i + 3]) for i, z in enumerate(elements)]
    mol = gto.M(atom=atom, basis="sto-3g", unit="Angstrom", spin=None)
    hess_au = hess_ev_a2 / EV_PER_HARTREE / BOHR_PER_ANGSTROM**2
    h4 = hess_au.reshape(n, 3, n, 3).transpose(0, 2, 1, 3)
    mass = np.array([MASSES[z] for z in elements])
    res = thermo.harmonic_analysis(mol, h4, exclude_trans=True, exclude_rot=True, imaginary_freq=False, mass=mass)
    return [float(v) for v in np.sort(np.real(res["freq_wavenumber"]))]


def main():
    out = {"uff_minimised": []}
    for smi in ["O", "N", "C", "C=O", "C#N", "OO"]:
        elements, coords, gnorm = minimise_uff(smi)
        out["uff_minimised"].append({"smiles": smi, "elements": elements, "coords": coords, "gradient_norm": gnorm})
    elements = [8, 1, 1]
    coords = [0.0, 0.0, 0.1173, 0.0, 0.7572, -0.4692, 0.0, -0.7572, -0.4692]
    hess = fd_hessian(lambda y: eht_energy(elements, y), np.array(coords))
    out["pyscf_harmonic"] = {
        "elements": elements,
        "coords": coords,
        "hessian_ev_a2": [float(v) for v in hess.ravel()],
        "frequencies_cm1": pyscf_frequencies(elements, coords, hess),
    }
    with open("tests/data/vibrations_reference.json", "w") as f:
        json.dump(out, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
