"""Reference CIS singlets of HF-3c for the Python tests (tests/data/hf3c_cis_reference.json).

PySCF's Tamm-Dancoff (TDA) singlets on the RHF ground state in the basis
HF-3c runs on, PySCF's "sto-3g" as in scripts/reference/hf3c_reference.py (Cartesian,
positions in bohr with the library's factor). The
roots are the dense eigenpairs of PySCF's singlet TDA matrix A (exact to
round-off); PySCF's own Davidson TDA solver must agree with them. For each
root the dominant occupied -> virtual pair is the largest |X_ia|; it is marked
ambiguous when the second largest amplitude is within 0.05 of it or the root
is degenerate.

    .reference-env/bin/python scripts/reference/hf3c_cis_reference.py > tests/data/hf3c_cis_reference.json
"""
import json
import os
import sys

import numpy as np
from pyscf import tdscf
from pyscf.tdscf import rhf as tdrhf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hf3c_reference import geometry, make_mol, rdkit_geometry, run_rhf  # noqa: E402

N_ROOTS = 5
MOLECULES = {"water": None, "formaldehyde": None, "pyridine": "c1ccncc1"}


def entry(name):
    z, xyz = rdkit_geometry(MOLECULES[name]) if MOLECULES[name] else geometry(name)
    mol = make_mol(z, xyz)
    mf = run_rhf(mol)
    a, _ = tdrhf.get_ab(mf)
    nocc, nvir = a.shape[0], a.shape[1]
    energies, vectors = np.linalg.eigh(a.reshape(nocc * nvir, nocc * nvir))
    td = tdscf.TDA(mf)
    td.singlet = True
    td.nstates = N_ROOTS + 3
    td.conv_tol = 1e-10
    td.kernel()
    assert np.max(np.abs(np.asarray(td.e)[:N_ROOTS] - energies[:N_ROOTS])) < 1e-8
    roots = []
    for k in range(N_ROOTS):
        x = np.abs(vectors[:, k].reshape(nocc, nvir))
        flat = np.sort(x.ravel())[::-1]
        i, a_ = np.unravel_index(int(np.argmax(x)), x.shape)
        gap = min(abs(energies[k] - energies[k - 1]) if k else 1.0, abs(energies[k + 1] - energies[k]))
        roots.append({
            "energy_hartree": float(energies[k]),
            "from_mo": int(i),
            "to_mo": int(nocc + a_),
            "pair_ambiguous": bool(flat[0] - flat[1] < 0.05 or gap < 1e-4),
        })
    return {"elements": z, "coords": xyz, "roots": roots}


def main():
    data = {name: entry(name) for name in MOLECULES}
    json.dump(data, sys.stdout, indent=1)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
