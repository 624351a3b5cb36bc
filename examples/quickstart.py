"""A first tour of tessanor: run with `make demo`."""
import tessanor
from tessanor import potentials

print(tessanor.version())

print("\nModel potentials")
print(f"  double well at x=0 (barrier):        {potentials.double_well_1d(0.0):.4f}")
print(f"  tilted double well at x=1:           {potentials.asymmetric_1d(1.0):.4f}")
print(f"  SN2 model barrier at x=0:            {potentials.sn2_model_1d(0.0):.4f}")
print(f"  Mueller-Brown minimum A:             {potentials.muller_brown_2d(-0.558, 1.442):.4f}")
print(f"  EVB proton transfer, s=0, V12=0.5:   {potentials.proton_transfer_evb(0.0, 1.0, 0.5):.4f}")
print(f"  2D Morse proton transfer at (1, 1):  {potentials.proton_transfer_2d_morse(1.0, 1.0):.4f}")
