#include "dynamics/md.hpp"

#include <vector>

#include <fmt/format.h>

#include "chem/graph/molecule.hpp"
#include "forcefields/builder.hpp"
#include "forcefields/traits.hpp"

namespace tessanor::dynamics {

std::expected<MdTrajectory, std::string> run_md(std::string_view smiles, std::span<const double> coords,
                                                uint64_t n_steps, uint64_t seed,
                                                const std::optional<Thermostat>& thermostat, double dt_fs) {
  if (n_steps == 0) return std::unexpected("n_steps must be > 0");
  // Written so that NaN fails too: a NaN step would only surface later as a
  // divergence.
  if (!(dt_fs > 0.0)) return std::unexpected("dt_fs must be > 0");
  auto molecule = Molecule::from_smiles(smiles);
  if (!molecule) return std::unexpected(std::move(molecule.error()));
  const size_t n = molecule->graph.atom_count();
  if (coords.size() != 3 * n) return std::unexpected(fmt::format("coords length {} != 3 * atoms {}", coords.size(), n));

  std::vector<double> masses(n);
  for (size_t i = 0; i < n; ++i) masses[i] = atomic_mass(molecule->graph.atom(i).element);
  const forcefields::TermList terms = forcefields::builder::build_uff(*molecule);
  const EnergyGradient surface = [&terms](std::span<const double> x, std::span<double> g) {
    return forcefields::traits::compute_system_energy_and_gradients(terms, x, g);
  };

  auto frames = propagate(surface, masses, coords, n_steps, seed, thermostat, dt_fs);
  if (!frames) return std::unexpected(std::move(frames.error()));
  MdTrajectory out;
  out.frames = std::move(*frames);
  out.dt_fs = dt_fs;
  out.notes = {"Velocity Verlet integration over UFF force-field gradients for short exploratory trajectories.",
               thermostat ? "Berendsen thermostat rescaling applied for approximate constant-temperature sampling."
                          : "No thermostat applied (NVE-like propagation with current numerical approximations)."};
  return out;
}

}  // namespace tessanor::dynamics
