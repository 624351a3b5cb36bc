"""A first tour of tessanor: run with `make demo`."""
import tessanor
from tessanor import potentials

print(tessanor.version())

print("\nConformers from SMILES")
for name, smiles in [("ethanol", "CCO"), ("L-alanine", "N[C@@H](C)C(=O)O"), ("paracetamol", "CC(=O)Nc1ccc(O)cc1")]:
    conf = tessanor.embed(smiles, seed=42)
    x, y, z = conf.get_positions()[0]
    print(f"  {name:12s} {conf!r}  first atom at ({x:.3f}, {y:.3f}, {z:.3f}) Å")
    print(f"  {'':12s} UFF energy {tessanor.uff_energy(smiles, conf.coords):9.3f} kcal/mol")

batch = tessanor.embed_batch(["c1ccccc1", "CC(=O)O", "C1CCCCC1"], seed=7)
print(f"  batch of {len(batch)}: {[c.num_atoms for c in batch]} atoms, all ok: {all(c.is_ok() for c in batch)}")

print("\nExtended Hückel on water")
water = tessanor.embed("O", seed=1)
eht = tessanor.eht_calculate(water.elements, water.coords)
print(f"  {eht!r}")

print("\nRings and fingerprints")
print(f"  naphthalene SSSR sizes: {[r.size for r in tessanor.sssr('c1ccc2ccccc2c1').rings]}")
fp1, fp2 = tessanor.ecfp("CCO"), tessanor.ecfp("CCN")
print(f"  Tanimoto(ethanol, ethylamine) = {tessanor.tanimoto(fp1, fp2):.3f}")

print("\nGFN2-xTB single point of water against tblite")
# tblite 0.3's GFN2-xTB total energy of water at this geometry (Å), in hartree.
water_xyz = [0.0072947953, 0.3977480571, 0.0, -0.7669875541, -0.1848737578, 0.0, 0.7596927589, -0.2128742993, 0.0]
tblite_hartree = -5.070208013816435
gfn2 = tessanor.gfn2_calculate([8, 1, 1], water_xyz)
ours = gfn2.total_energy / 27.21138505  # GFN2 energies are in eV
print(f"  E = {ours:.6f} Eh (tblite {tblite_hartree:.6f} Eh, difference {ours - tblite_hartree:.1e} Eh), "
      f"gap {gfn2.gap:.2f} eV, converged {gfn2.converged}")

print("\nHF-3c with CIS excitations of formaldehyde")
formaldehyde = tessanor.embed("C=O", seed=42)
hf3c = tessanor.hf3c_calculate(formaldehyde.elements, formaldehyde.coords, n_cis_states=3)
print(f"  E = {hf3c.energy:.6f} Eh, HOMO-LUMO gap {hf3c.gap:.4f} Eh")
for x in hf3c.excitations:
    print(f"  MO {x.from_mo} -> {x.to_mo}: {x.energy_ev:6.2f} eV, oscillator strength {x.oscillator_strength:.4f}")

print("\nIR spectrum and 1H shifts of ethanol")
ethanol = tessanor.embed("CCO", seed=42)
ir = tessanor.ir_spectrum(ethanol.elements, ethanol.coords, method="uff", smiles="CCO")
print("  strongest UFF IR peaks: " + ", ".join(f"{p.frequency_cm1:.0f} cm-1 ({p.ir_intensity:.0f} km/mol)"
                                                 for p in ir.peaks[:3]))
shifts = tessanor.nmr_shifts("CCO").h_shifts
print("  empirical 1H shifts: " + ", ".join(f"H{s.atom_index} {s.shift_ppm:.2f} ppm ({s.environment})" for s in shifts))

print("\nModel potentials")
print(f"  double well at x=0 (barrier):        {potentials.double_well_1d(0.0):.4f}")
print(f"  Mueller-Brown minimum A:             {potentials.muller_brown_2d(-0.558, 1.442):.4f}")
print(f"  EVB proton transfer, s=0, V12=0.5:   {potentials.proton_transfer_evb(0.0, 1.0, 0.5):.4f}")
