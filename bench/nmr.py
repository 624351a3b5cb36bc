#!/usr/bin/env python3
"""Empirical NMR routines on the 200 drug-like molecules of
tests/data/druglike_200.smi, one thread, against the parse time of the same
SMILES (goals: nmr_shifts and hose_codes within 3x, nmr_couplings with
embedded coordinates within 5x). nmr_spectrum is timed on a long axis, where
broadening dominates, and reported as line-point evaluations per second
(goal: at least 1e8 on one core). When PySCF is importable and giao_nmr is
registered, giao_nmr is timed beside PySCF RHF/STO-3G on the same geometry."""
import os
import pathlib
import time

# One thread for the PySCF comparison (set before NumPy loads).
os.environ.setdefault("OMP_NUM_THREADS", "1")

import tessanor  # noqa: E402

here = pathlib.Path(__file__).resolve().parent
smiles = (here.parent / "tests" / "data" / "druglike_200.smi").read_text().split()
coords = {}
for s in smiles:
    r = tessanor.embed(s)
    if r.error is None:
        coords[s] = r.coords


def best_us(fn, items, repeats=3):
    best = float("inf")
    for _ in range(repeats):
        t0 = time.perf_counter()
        for item in items:
            fn(item)
        best = min(best, (time.perf_counter() - t0) / len(items) * 1e6)
    return best


parse_us = best_us(tessanor.parse, smiles)
shifts_us = best_us(tessanor.nmr_shifts, smiles)
hose_us = best_us(tessanor.hose_codes, smiles)
embedded = list(coords)
parse_embedded_us = best_us(tessanor.parse, embedded)
couplings_us = best_us(lambda s: tessanor.nmr_couplings(s, coords[s]), embedded)
print(f"molecules {len(smiles)} ({len(embedded)} embedded)")
print(f"tessanor.parse          {parse_us:8.2f} us/mol")
print(f"tessanor.nmr_shifts     {shifts_us:8.2f} us/mol  ratio to parse {shifts_us / parse_us:5.2f}x (goal 3x)")
print(f"tessanor.hose_codes     {hose_us:8.2f} us/mol  ratio to parse {hose_us / parse_us:5.2f}x (goal 3x)")
print(f"tessanor.nmr_couplings  {couplings_us:8.2f} us/mol  ratio to parse {couplings_us / parse_embedded_us:5.2f}x"
      " (goal 5x)")

# Broadening: ethanol's 1H spectrum has 3 + 4 + 1 = 8 lines (t, q, s); the
# time includes building the axis and the two result lists.
n_points = 1_000_000
n_lines = 8
t = best_us(lambda _: tessanor.nmr_spectrum("CCO", n_points=n_points), [0], repeats=3) * 1e-6
print(f"tessanor.nmr_spectrum   {t * 1e3:8.2f} ms for {n_lines} lines x {n_points} points: "
      f"{n_lines * n_points / t / 1e6:8.1f} M line-points/s (goal 100)")

if hasattr(tessanor, "giao_nmr"):
    try:
        from pyscf import gto, scf
    except ImportError:
        gto = None
    for name, smi in [("water", "O"), ("methanol", "CO"), ("benzene", "c1ccccc1"), ("hexane", "CCCCCC")]:
        r = tessanor.embed(smi)
        t_ours = best_us(lambda _: tessanor.giao_nmr(r.elements, r.coords), [0], repeats=3) * 1e-3
        line = f"tessanor.giao_nmr {name:14s} {len(r.elements):3d} atoms {t_ours:9.2f} ms"
        if gto is not None:
            atoms = [(int(z), tuple(r.coords[3 * i:3 * i + 3])) for i, z in enumerate(r.elements)]

            def pyscf_run():
                mol = gto.M(atom=atoms, basis="sto-3g", unit="Angstrom", verbose=0)
                scf.RHF(mol).run()

            t_ref = best_us(lambda _: pyscf_run(), [0], repeats=3) * 1e-3
            line += f"  PySCF RHF/STO-3G {t_ref:9.2f} ms  ratio PySCF / tessanor {t_ref / t_ours:6.2f}x"
        print(line)
