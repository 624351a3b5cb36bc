"""Reference RHF/STO-3G Hessians and harmonic frequencies (tests/data/rhf_hessian_pyscf.json).

PySCF's analytic RHF Hessian (mf.Hessian().kernel()) in its "sto-3g" basis with
spherical functions (cart=False; STO-3G has no d shells on these elements, so the
Cartesian form gives the same energy), positions in bohr with the library's factor
1.8897259886 so that both programs see the same nuclei. Frequencies come from
pyscf.hessian.thermo.harmonic_analysis with translations and rotations projected
out, using the masses stored beside them; "au_to_cm1" is the factor PySCF turns
sqrt(Eh / (amu bohr^2)) into cm^-1 with, so the test converts with the same
constants. Geometries (angstrom) are written out near the RHF/STO-3G minima.

    PYTHONPATH=build/python .reference-env/bin/python scripts/reference/rhf_hessian_reference.py \
        > tests/data/rhf_hessian_pyscf.json
"""
import json

import numpy as np
from pyscf import data, gto, scf
from pyscf.hessian import thermo

BOHR = 1.8897259886
SYMBOL = {1: "H", 6: "C", 7: "N", 8: "O", 9: "F"}

MOLECULES = {
    "water": ([8, 1, 1], [0.0, 0.0, 0.1272, 0.0, 0.7581, -0.5088, 0.0, -0.7581, -0.5088]),
    "ammonia": ([7, 1, 1, 1], [0.0, 0.0, 0.1275, 0.9428, 0.0, -0.2975, -0.4714, 0.8165, -0.2975,
                               -0.4714, -0.8165, -0.2975]),
    "formaldehyde": ([6, 8, 1, 1], [0.0, 0.0, -0.5262, 0.0, 0.0, 0.6907, 0.0, 0.9247, -1.1092,
                                    0.0, -0.9247, -1.1092]),
    "methane": ([6, 1, 1, 1, 1], [0.0, 0.0, 0.0, 0.6289, 0.6289, 0.6289, -0.6289, -0.6289, 0.6289,
                                  -0.6289, 0.6289, -0.6289, 0.6289, -0.6289, -0.6289]),
    "HF": ([9, 1], [0.0, 0.0, 0.0, 0.0, 0.0, 0.9563]),
    "ethylene": ([6, 6, 1, 1, 1, 1], [0.0, 0.0, 0.6530, 0.0, 0.0, -0.6530, 0.0, 0.9157, 1.2188,
                                      0.0, -0.9157, 1.2188, 0.0, 0.9157, -1.2188, 0.0, -0.9157, -1.2188]),
}


def make_mol(z, xyz):
    pos = np.array(xyz, dtype=float).reshape(-1, 3) * BOHR
    atoms = [[SYMBOL[zz], tuple(p)] for zz, p in zip(z, pos)]
    return gto.M(atom=atoms, basis="sto-3g", cart=False, unit="Bohr", verbose=0)


def run_rhf(mol):
    mf = scf.RHF(mol)
    mf.conv_tol = 1e-12
    mf.conv_tol_grad = 1e-9
    mf.max_cycle = 200
    mf.kernel()
    if not mf.converged:
        raise RuntimeError("RHF did not converge")
    return mf


def entry(z, xyz):
    mol = make_mol(z, xyz)
    mf = run_rhf(mol)
    hess = mf.Hessian().kernel()
    mass = mol.atom_mass_list(isotope_avg=True)
    res = thermo.harmonic_analysis(mol, hess, mass=mass, imaginary_freq=False)
    n = len(z)
    return {
        "elements": z,
        "coords_angstrom": xyz,
        "masses_amu": [float(m) for m in mass],
        "energy_hartree": float(mf.e_tot),
        "hessian_hartree_per_bohr2": hess.transpose(0, 2, 1, 3).reshape(3 * n, 3 * n).tolist(),
        "frequencies_cm1": [float(f) for f in np.sort(np.real(res["freq_wavenumber"]))],
    }


def main():
    au2hz = (data.nist.HARTREE2J / (data.nist.ATOMIC_MASS * data.nist.BOHR_SI**2)) ** 0.5 / (2 * np.pi)
    out = {
        "source": "PySCF analytic RHF/sto-3g Hessian, scripts/reference/rhf_hessian_reference.py",
        "bohr_per_angstrom": BOHR,
        "au_to_cm1": au2hz / data.nist.LIGHT_SPEED_SI * 1e-2,
        "molecules": {name: entry(z, xyz) for name, (z, xyz) in MOLECULES.items()},
    }
    print(json.dumps(out, indent=1))


if __name__ == "__main__":
    main()
