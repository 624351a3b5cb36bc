"""Reference gradients for the HF-3c gradient tests (tests/data/hf3c_gradient_reference.json).

The Hartree-Fock part is PySCF's analytic RHF gradient (mol.RHF().nuc_grad_method())
in its own Cartesian "sto-3g" basis, the library's HF-3c basis (see
hf3c_reference.py, whose geometries, molecule builder and RHF settings are reused),
positions in bohr with the library's factor 1.8897259886. The D3/gCP/SRB pair
gradients are central differences (h = 1e-4 bohr) of the independent NumPy pair
sums in hf3c_reference.py. Gradients in hartree/bohr, x y z per atom; coordinates
in angstrom as the library takes them.

    PYTHONPATH=build/python .reference-env/bin/python scripts/reference/hf3c_gradient_reference.py \
        > tests/data/hf3c_gradient_reference.json
"""
import json
import pathlib
import sys

import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import hf3c_reference as hr  # noqa: E402

# Off-equilibrium structures (MMFF geometries, or written-out ones stretched
# and bent), so that every gradient component is far from zero.
FIXED = {
    "water_bent": ([8, 1, 1], [0.0, 0.0, 0.12, 0.05, 0.80, -0.47, -0.02, -0.74, -0.50]),
    "hcl_stretched": ([17, 1], [0.0, 0.0, 0.0, 0.0, 0.1, 1.35]),
    "hf_stretched": ([9, 1], [0.0, 0.0, 0.0, 0.05, 0.0, 0.98]),
    "h2s_bent": ([16, 1, 1], [0.05, 0.0, 0.103, 0.0, 0.9616, -0.8239, 0.0, -0.99, -0.80]),
}
FROM_REFERENCE = ["nh3", "ch4", "ph3", "ch3cl", "formamide", "formaldehyde", "so2", "phosphoric_acid", "thiophene"]


def geometry(name):
    if name in FIXED:
        z, xyz = FIXED[name]
        return list(z), [float(v) for v in xyz]
    return hr.geometry(name)


def correction_gradient(z, xyz):
    bohr = np.array(xyz, dtype=float) * hr.BOHR
    h = 1e-4
    out = {key: np.zeros_like(bohr) for key in ("d3", "gcp", "srb")}
    for i in range(len(bohr)):
        plus, minus = bohr.copy(), bohr.copy()
        plus[i] += h
        minus[i] -= h
        ep, em = hr.corrections(z, plus), hr.corrections(z, minus)
        for key in out:
            out[key][i] = (ep[key] - em[key]) / (2 * h)
    return {key: v.tolist() for key, v in out.items()}


def entry(name):
    z, xyz = geometry(name)
    mol = hr.make_mol(z, xyz)
    mf = hr.run_rhf(mol)
    grad = mf.nuc_grad_method().kernel()
    return {
        "elements": z, "coords": xyz, "hf_energy": float(mf.e_tot),
        "hf_gradient": np.asarray(grad).ravel().tolist(), **{f"{k}_gradient": v for k, v in correction_gradient(z, xyz).items()},
    }


def main():
    names = list(FIXED) + FROM_REFERENCE
    out = {"units": "hartree/bohr; coords in angstrom", "molecules": {name: entry(name) for name in names}}
    json.dump(out, sys.stdout, indent=1)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
