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

print("\nModel potentials")
print(f"  double well at x=0 (barrier):        {potentials.double_well_1d(0.0):.4f}")
print(f"  Mueller-Brown minimum A:             {potentials.muller_brown_2d(-0.558, 1.442):.4f}")
print(f"  EVB proton transfer, s=0, V12=0.5:   {potentials.proton_transfer_evb(0.0, 1.0, 0.5):.4f}")
