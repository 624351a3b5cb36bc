#!/usr/bin/env python3
"""Which transitions uvvis_spectrum lists in `peaks`, against where its curve
peaks, and the first bright band of stda_uvvis. Prints a few lines per
molecule; writes nothing. Needs tessanor only:

    PYTHONPATH=build/python python3 scripts/measure/uvvis_peaks_measure.py

Geometries: tessanor.embed (seed 42). Default arguments (grid 0.5-8 eV).
Printed: the energy range of the listed peaks and their orbital pairs, the
energy of the curve's maximum, and the lowest transition (HOMO -> LUMO);
then the lowest stda_uvvis excitation with an oscillator strength of 0.01 or
more (default arguments), beside the measured gas-phase band of the
molecule: ethylene 7.66 eV (pi -> pi*, the V band), butadiene 5.9 eV,
benzene 4.90 eV (weak, 1B2u) and 6.2 eV (bright, 1B1u), pyridine 4.6-6.2 eV
(n -> pi* and pi -> pi* bands).
"""
import tessanor

MOLECULES = [("ethylene", "C=C"), ("butadiene", "C=CC=C"), ("benzene", "c1ccccc1"), ("pyridine", "c1ccncc1"),
             ("water", "O")]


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
        bright = [x for x in tessanor.stda_uvvis(conf.elements, conf.coords).excitations if x.oscillator_strength >= 0.01]
        if bright:
            first = min(bright, key=lambda x: x.energy_ev)
            print(f"  stda_uvvis first bright band {first.energy_ev:.2f} eV (f = {first.oscillator_strength:.3f})")


if __name__ == "__main__":
    main()
