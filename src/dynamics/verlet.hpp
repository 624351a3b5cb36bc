#pragma once
// Velocity-Verlet propagation on any energy-and-gradient surface, with an
// optional Berendsen thermostat. Units: Å, fs, Å/fs, g/mol, kcal/mol, K.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/platform/rng.hpp"
#include "base/surface/surface.hpp"

namespace tessanor::dynamics {

inline constexpr double kBoltzmannKcalMolK = 0.00198720425864083;
// kcal/mol per (g/mol · Å²/fs²): kinetic energy to kcal/mol, forces to accelerations.
inline constexpr double kEnergyConversion = 2390.05736153349;

struct Thermostat {
  double target_temp_k = 300.0;
  double tau_fs = 100.0;
};

struct MdFrame {
  std::vector<double> coords;  // flat, Å
  uint64_t step = 0;
  double time_fs = 0.0;
  double potential_energy_kcal_mol = 0.0;
  double kinetic_energy_kcal_mol = 0.0;
  double temperature_k = 0.0;
};

struct MdTrajectory {
  std::vector<MdFrame> frames;  // step 0, then one per step
  double dt_fs = 0.0;
  std::vector<std::string> notes;
};

// The surface the integrator and the band run on, in kcal/mol and
// kcal/mol/Å (a method's surface scaled by its unit, see md.cpp). A failed
// evaluation ends the run with its message.
using EnergyGradient = base::surface::EnergyAndGradient;

// g/mol by atomic number; elements without an entry (also 0) weigh 12.0.
double atomic_mass(unsigned atomic_number);

struct KineticState {
  double kinetic_energy_kcal_mol = 0.0;
  double temperature_k = 0.0;
};

// T uses max(3n − 6, 1) degrees of freedom (3n − 6 counted as 0 below n = 2).
KineticState kinetic_energy_and_temperature(std::span<const double> velocities, std::span<const double> masses,
                                            size_t n_atoms);

// One standard normal value (Box–Muller, cosine branch, two 64-bit draws).
double gaussian_sample(base::platform::ChaCha12Rng& rng);

// Beyond this drift per atom (kcal/mol) of the conserved energy (potential +
// kinetic − the work the thermostat did on the velocities) from its start,
// the step no longer resolves the fastest motion. Velocity Verlet's own
// error is bounded and of order dt² (ethane at 0.5 fs: 0.0055 kcal/mol in
// all; drug-like molecules at 1000 K and 2 fs, hydrogens free: up to 0.4 per
// atom); a step too long for a vibration grows it without bound (CO2 at 5 fs
// doubles it every step from the eighth on).
inline constexpr double kMaxEnergyDriftPerAtom = 1.0;

// Propagates from `coords` (3 per mass) for `n_steps` steps of `dt_fs`.
// Without a thermostat the start is at rest and draws nothing; with one the
// start velocities are Maxwell–Boltzmann at the target temperature from
// ChaCha12(seed). Fails with "MD diverged at step {}  (non-finite
// coordinates/energy)" when coordinates, energy or kinetic energy stop being
// finite, and with "energy drift {} kcal/mol at step {} passes {} kcal/mol
// (1 per atom): dt_fs {} is too long for this molecule" once the conserved
// energy moves by more than kMaxEnergyDriftPerAtom per atom. A failed
// evaluation is its message, "at step {}" added. Argument checks belong to the caller. Every frame is kept: a
// trajectory that would pass 16 GiB throws base::platform::TooLarge (a std::bad_alloc) before the first step.
std::expected<std::vector<MdFrame>, std::string> propagate(const EnergyGradient& surface,
                                                           std::span<const double> masses,
                                                           std::span<const double> coords, uint64_t n_steps,
                                                           uint64_t seed, const std::optional<Thermostat>& thermostat,
                                                           double dt_fs);

}  // namespace tessanor::dynamics
