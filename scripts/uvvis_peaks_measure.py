#!/usr/bin/env python3
"""Which transitions uvvis_spectrum lists in `peaks`, against where its curve
peaks. Prints a few lines per molecule; writes nothing. Needs tessanor only:

    PYTHONPATH=build/python python3 scripts/uvvis_peaks_measure.py

Geometries: tessanor.embed (seed 42). Default arguments (grid 0.5-8 eV).
Printed: the energy range of the listed peaks and their orbital pairs, the
energy of the curve's maximum, and the lowest transition (HOMO -> LUMO).
"""
import tessanor

MOLECULES = [("ethylene", "C=C"), ("butadiene", "C=CC=C"), ("benzene", "c1ccccc1"), ("water", "O")]


def main():
    for name, smiles in MOLECULES:
        conf = tessanor.embed(smiles, 42)
        r = tessanor.uvvis_spectrum(conf.elements, conf.coords)
        eht = tessanor.eht_calculate(conf.elements, conf.coords)
        top = max(range(len(r.intensities)), key=r.intensities.__getitem__)
        energies = [p.energy_ev for p in r.peaks]
        print(f"{name}: {len(r.peaks)} peaks from {min(energies):.1f} to {max(energies):.1f} eV, "
              f"occupied orbitals {sorted({p.from_mo for p in r.peaks})} (HOMO {eht.homo_index}); "
              f"curve maximum at {r.energies_ev[top]:.2f} eV; HOMO -> LUMO {eht.gap:.2f} eV")


if __name__ == "__main__":
    main()
