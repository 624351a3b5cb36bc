#include "dynamics/md.hpp"

#include <vector>

#include <fmt/format.h>

#include "base/platform/units.hpp"
#include "chem/graph/molecule.hpp"
#include "dynamics/methods/registry.hpp"

namespace tessanor::dynamics {

std::expected<EnergyGradient, std::string> kcal_surface(const Molecule& molecule, std::string_view method,
                                                        const qm::wavefunction::ChargeSpin& state) {
  auto entry = methods::find_method(method);
  if (!entry) return std::unexpected(std::move(entry.error()));
  if (auto ok = methods::check_state(**entry, &molecule, state); !ok) return std::unexpected(std::move(ok.error()));
  std::vector<uint8_t> elements;
  for (const auto& atom : molecule.graph.atoms()) elements.push_back(atom.element);
  auto surface = (*entry)->surface({&molecule, elements, state, "pbe"});
  if (!surface) return std::unexpected(std::move(surface.error()));
  // (1/x)·x need not be 1: a kcal/mol method is not rescaled at all.
  if (surface->unit.name == base::surface::kKcalPerMol.name) return std::move(surface->evaluate);
  const double factor = surface->unit.hartree_per_unit * base::platform::units::kHartreeToKcalMol;
  return EnergyGradient([inner = std::move(surface->evaluate), factor](
                            std::span<const double> x, std::span<double> g) -> std::expected<double, std::string> {
    auto e = inner(x, g);
    if (!e) return e;
    for (double& gk : g) gk *= factor;
    return *e * factor;
  });
}

std::expected<MdTrajectory, std::string> run_md(std::string_view smiles, std::span<const double> coords,
                                                uint64_t n_steps, uint64_t seed,
                                                const std::optional<Thermostat>& thermostat, double dt_fs,
                                                std::string_view method, const qm::wavefunction::ChargeSpin& state) {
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
  auto surface = kcal_surface(*molecule, method, state);
  if (!surface) return std::unexpected(std::move(surface.error()));

  auto frames = propagate(*surface, masses, coords, n_steps, seed, thermostat, dt_fs);
  if (!frames) return std::unexpected(std::move(frames.error()));
  MdTrajectory out;
  out.frames = std::move(*frames);
  out.dt_fs = dt_fs;
  const auto name = (*methods::find_method(method))->name;
  out.notes = {name == "uff" ? std::string("Velocity Verlet integration over UFF force-field gradients for short "
                                           "exploratory trajectories.")
                             : fmt::format("Velocity Verlet integration over {} gradients for short exploratory "
                                           "trajectories; energies in kcal/mol.",
                                           name),
               thermostat ? "Berendsen thermostat rescaling applied for approximate constant-temperature sampling."
                          : "No thermostat applied (NVE-like propagation with current numerical approximations)."};
  return out;
}

}  // namespace tessanor::dynamics
