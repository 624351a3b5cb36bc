/*
 * Integrates the motion with velocity Verlet and keeps one frame for the start and one for each
 * completed step. propagate carries positions, velocities and the latest gradient from step to
 * step, so after the first evaluation a step costs one call of the surface. With a thermostat the
 * velocities are rescaled after the Verlet update, and the energy this adds or removes is booked
 * apart from the drift. A failed evaluation, a non-finite value or too much drift ends the run
 * with a message, and the frames gathered so far are dropped.
 */
#include "dynamics/verlet.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include <fmt/format.h>

#include "base/platform/checked.hpp"
#include "base/platform/interrupt.hpp"

namespace tessanor::dynamics {
namespace {

struct MassRow {
  unsigned z;
  double mass;
};
// Standard atomic weights (IUPAC, abridged) of the elements the library meets most.
constexpr MassRow kMasses[] = {
    {1, 1.008},   {5, 10.81},    {6, 12.011},  {7, 14.007},   {8, 15.999},
    {9, 18.998},  {14, 28.085},  {15, 30.974}, {16, 32.06},   {17, 35.45},
    {26, 55.845}, {35, 79.904},  {46, 106.42}, {53, 126.904}, {78, 195.084},
};

// Every frame is kept, so the whole trajectory must fit: its size is checked
// before the first step instead of failing after hours of integration.
constexpr size_t kMaxTrajectoryBytes = size_t{1} << 34;

// The count is held in double because n_steps + 1 wraps to 0 in 64 bits at the largest n_steps;
// the message needs 128 bits to print it. Ten atoms cost 240 bytes of coordinates per frame on top
// of the MdFrame itself.
void check_trajectory_size(uint64_t n_steps, size_t n_coords) {
  const double frames = static_cast<double>(n_steps) + 1.0;
  const double frame_bytes = static_cast<double>(sizeof(MdFrame)) + static_cast<double>(n_coords) * sizeof(double);
  base::platform::require_bytes(fmt::format("trajectory of {} frames", static_cast<unsigned __int128>(n_steps) + 1), frames,
                          frame_bytes, kMaxTrajectoryBytes);
}

bool all_finite(std::span<const double> v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

// a = −g / (m · conversion), per coordinate.
void accelerations(std::span<const double> gradient, std::span<const double> masses, std::vector<double>& a) {
  for (size_t i = 0; i < masses.size(); ++i) {
    const double denom = masses[i] * kEnergyConversion;
    for (size_t k = 3 * i; k < 3 * i + 3; ++k) a[k] = -gradient[k] / denom;
  }
}

// Berendsen factor, clamped to [0.5, 2]. A negative radicand (short coupling
// time, hot system) means "cool as hard as allowed", not NaN.
double berendsen_lambda(const Thermostat& t, double dt, double temperature) {
  // With dt 1, tau 100, target 300 K and 150 K now, this is 1 + 0.01 · (2 − 1) = 1.01, and lambda
  // is about 1.005. The 1e-6 floors keep a zero tau or a molecule at rest from dividing by zero.
  double radicand = 1.0 + (dt / std::max(t.tau_fs, 1e-6)) * (t.target_temp_k / std::max(temperature, 1e-6) - 1.0);
  if (radicand < 0.0) radicand = 0.0;
  double lambda = std::sqrt(radicand);
  lambda = std::max(lambda, 0.5);
  lambda = std::min(lambda, 2.0);
  return lambda;
}

}  // namespace

double atomic_mass(unsigned atomic_number) {
  for (const auto& row : kMasses)
    if (row.z == atomic_number) return row.mass;
  return 12.0;
}

KineticState kinetic_energy_and_temperature(std::span<const double> velocities, std::span<const double> masses,
                                            size_t n_atoms) {
  if (n_atoms == 0) return {};
  double ke = 0.0;
  for (size_t i = 0; i < n_atoms; ++i) {
    const double vx = velocities[3 * i], vy = velocities[3 * i + 1], vz = velocities[3 * i + 2];
    ke += 0.5 * masses[i] * (vx * vx + vy * vy + vz * vz) * kEnergyConversion;
  }
  const size_t dof3 = 3 * n_atoms;
  // dof3 is unsigned, so 3 − 6 for a single atom would wrap to a huge number without the test.
  // Three atoms give 9 − 6 = 3.
  const double dof = static_cast<double>(std::max<size_t>(dof3 < 6 ? 0 : dof3 - 6, 1));
  return {ke, 2.0 * ke / (dof * kBoltzmannKcalMolK)};
}

double gaussian_sample(base::platform::ChaCha12Rng& rng) { return rng.gaussian_box_muller(); }

std::expected<std::vector<MdFrame>, std::string> propagate(const EnergyGradient& surface,
                                                           std::span<const double> masses,
                                                           std::span<const double> coords, uint64_t n_steps,
                                                           uint64_t seed, const std::optional<Thermostat>& thermostat,
                                                           double dt_fs) {
  const size_t n = masses.size();
  const size_t len = coords.size();
  check_trajectory_size(n_steps, len);
  std::vector<double> x(coords.begin(), coords.end());
  std::vector<double> g(len, 0.0), v(len, 0.0), a(len, 0.0), a_new(len, 0.0);
  auto first = surface(x, g);
  if (!first) return std::unexpected(std::move(first.error()));
  double energy = *first;

  base::platform::ChaCha12Rng rng(seed);
  if (thermostat && n > 0) {
    for (size_t i = 0; i < n; ++i) {
      // Spread of one velocity component, sqrt(kT/m) in Å/fs: carbon at 300 K gets sqrt(0.59616 /
      // 28707), about 0.00456. Draws are taken atom by atom, so reordering the atoms changes which
      // velocity each one gets from a seed.
      const double s = std::sqrt(kBoltzmannKcalMolK * thermostat->target_temp_k / (masses[i] * kEnergyConversion));
      for (size_t k = 3 * i; k < 3 * i + 3; ++k) v[k] = gaussian_sample(rng) * s;
    }
  }

  std::vector<MdFrame> frames;
  frames.reserve(static_cast<size_t>(n_steps) + 1);
  KineticState kin = kinetic_energy_and_temperature(v, masses, n);
  frames.push_back({x, 0, 0.0, energy, kin.kinetic_energy_kcal_mol, kin.temperature_k});

  const double dt = dt_fs;
  // Taken after the start velocities are drawn, so their kinetic energy belongs to the reference
  // and does not count as drift.
  const double conserved_start = energy + kin.kinetic_energy_kcal_mol;
  const double max_drift = kMaxEnergyDriftPerAtom * static_cast<double>(n);
  double thermostat_work = 0.0;
  for (uint64_t step = 1; step <= n_steps; ++step) {
    base::platform::check_interrupt();
    // g still holds the gradient at the old positions. It must be turned into a here, because the
    // surface call below overwrites g and the velocity update needs both accelerations.
    accelerations(g, masses, a);
    for (size_t k = 0; k < len; ++k) x[k] = x[k] + dt * v[k] + 0.5 * dt * dt * a[k];
    auto evaluated = surface(x, g);
    if (!evaluated) {
      // Once the positions have blown up, the surface's own complaint is only a symptom, so
      // divergence is reported in its place.
      if (!all_finite(x))
        return std::unexpected(fmt::format("MD diverged at step {}  (non-finite coordinates/energy)", step));
      return std::unexpected(fmt::format("{} at step {}", evaluated.error(), step));
    }
    energy = *evaluated;
    accelerations(g, masses, a_new);
    for (size_t k = 0; k < len; ++k) v[k] = v[k] + 0.5 * dt * (a[k] + a_new[k]);
    kin = kinetic_energy_and_temperature(v, masses, n);
    if (thermostat) {
      // The rescaling changes the kinetic energy on purpose. The difference is added to
      // thermostat_work and subtracted from the drift below; without it normal heating or cooling
      // would end the run. kin is recomputed so that the frame describes the rescaled velocities.
      const double before = kin.kinetic_energy_kcal_mol;
      const double lambda = berendsen_lambda(*thermostat, dt, kin.temperature_k);
      for (double& vk : v) vk *= lambda;
      kin = kinetic_energy_and_temperature(v, masses, n);
      thermostat_work += kin.kinetic_energy_kcal_mol - before;
    }
    if (!all_finite(x) || !std::isfinite(energy) || !std::isfinite(kin.kinetic_energy_kcal_mol))
      return std::unexpected(fmt::format("MD diverged at step {}  (non-finite coordinates/energy)", step));
    const double drift = energy + kin.kinetic_energy_kcal_mol - thermostat_work - conserved_start;
    // The negated test also stops on a NaN drift.
    if (!(std::fabs(drift) <= max_drift))
      return std::unexpected(fmt::format("energy drift {:.3g} kcal/mol at step {} passes {:.3g} kcal/mol ({} per "
                                         "atom): dt_fs {} is too long for this molecule",
                                         drift, step, max_drift, kMaxEnergyDriftPerAtom, dt_fs));
    // Time is step times dt, not a running sum, so rounding does not build up over a long run.
    frames.push_back({x, step, dt * static_cast<double>(step), energy, kin.kinetic_energy_kcal_mol,
                      kin.temperature_k});
  }
  return frames;
}

}  // namespace tessanor::dynamics
