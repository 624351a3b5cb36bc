#!/usr/bin/env python3
"""UV-Vis spectra from EHT orbitals with their defaults on alkane chains of
about 20, 50 and 100 atoms, each as a multiple of the eht_calculate single
point it starts from."""

import tessanor
from _timing import alkane, best_of as best

for n in (6, 16, 33):
    el, pos = alkane(n)
    flat = [v for p in pos for v in p]
    base = best(lambda: tessanor.eht_calculate(el, flat), 5)
    u = best(lambda: tessanor.uvvis_spectrum(el, flat), 5)
    s = best(lambda: tessanor.stda_uvvis(el, flat), 5)
    print(f"C{n:<3d} {len(el):4d} atoms  eht_calculate {base * 1e3:8.2f} ms  uvvis_spectrum {u / base:4.2f}x  "
          f"stda_uvvis {s / base:4.2f}x", flush=True)
