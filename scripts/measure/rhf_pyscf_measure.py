#!/usr/bin/env python3
"""How far the library's restricted Hartree-Fock energies sit from PySCF's
RHF/STO-3G, through the two functions that run it: hf3c_calculate with
corrections=False and giao_nmr (total_energy_hartree). Prints a table;
writes nothing. Needs tessanor, PySCF and RDKit:

    PYTHONPATH=build/python .reference-env/bin/python scripts/measure/rhf_pyscf_measure.py
    (26 min on an 8-core machine at load average 80-100)

Molecules and geometries: those of scripts/reference/rhf_reference.py (written out by
hand, or RDKit ETKDG + MMFF94, seed 7), the neutral closed shells. PySCF:
its own "sto-3g" basis, Cartesian, converged to 1e-12 Eh and checked for
internal stability (rhf_reference.ground_state_rhf). The positions go to
PySCF in bohr with the library's factor 1.8897259886, so both programs see
the same nuclei; given the same numbers in angstrom, PySCF's factor
(1 / 0.52917721092) moves the nuclei by 7e-8 of their distances, which
changes a total energy by about 1e-8 Eh at these geometries: the last
column shows it.
"""
import pathlib
import sys

from pyscf import gto

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "reference"))
import rhf_reference as rr  # noqa: E402

import tessanor  # noqa: E402


# giao_nmr needs a nucleus present in the molecule; any one runs the same SCF.
NUCLEUS = {6: "13C", 7: "15N", 8: "17O", 9: "19F", 15: "31P", 16: "33S", 17: "35Cl"}


def main():
    molecules = rr.by_hand()
    for name, smiles in (("benzene", "c1ccccc1"), ("paracetamol", "CC(=O)Nc1ccc(O)cc1")) + rr.SECOND_ROW_DRUGS:
        symbols, xyz = rr.rdkit_geometry(smiles)
        molecules[name] = (symbols, xyz, 0)
    print(f"{'molecule':18s} {'PySCF Eh':>16s} {'hf3c - PySCF':>13s} {'giao - PySCF':>13s} {'PySCF(A) - (bohr)':>18s}")
    worst = 0.0
    for name, (symbols, xyz, charge) in molecules.items():
        if charge != 0 or name == "helium":
            continue
        ref = rr.ground_state_rhf(gto.M(atom=[(s, tuple(map(float, p))) for s, p in zip(symbols, xyz)], basis="sto-3g",
                                        cart=True, verbose=0)).e_tot
        bohr = rr.ground_state_rhf(rr.make_mol(symbols, xyz)).e_tot
        elements = [rr.Z[s] for s in symbols]
        coords = [float(c) for p in xyz for c in p]
        hf = tessanor.hf3c_calculate(elements, coords, n_cis_states=0, corrections=False)
        assert hf.converged, name
        nucleus = NUCLEUS[elements[0]] if 1 not in elements else "1H"
        giao = tessanor.giao_nmr(elements, coords, nucleus=nucleus, max_scf_iter=300)
        d_hf, d_giao = hf.energy - bohr, giao.total_energy_hartree - bohr
        worst = max(worst, abs(d_hf), abs(d_giao))
        print(f"{name:18s} {bohr:16.8f} {d_hf:13.1e} {d_giao:13.1e} {ref - bohr:18.1e}")
    print(f"largest |difference|: {worst:.1e} Eh")


if __name__ == "__main__":
    main()
