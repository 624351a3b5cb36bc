/*
 * Evaluates the energy once at the given geometry, then twice more for each coordinate value, so
 * nine coordinates take 19 evaluations. Parameters and records depend only on the elements, so
 * they are built once and shared by the parallel tasks.
 */
#include "forcefields/reaxff/gradients.hpp"

#include <vector>

#include "base/platform/pool.hpp"
#include "forcefields/reaxff/params.hpp"
#include "forcefields/reaxff/reaxff.hpp"

namespace tessanor::forcefields::reaxff::gradients {

std::expected<ReaxffGradient, std::string> numerical_gradient(std::span<const uint8_t> elements,
                                                              std::span<const double> coords_angstrom) {
  const auto params = params::build_reaxff_params();
  const auto records = params::per_atom_records(params, elements);
  // Running this first returns an error at the undisplaced geometry before any displaced work
  // starts.
  const auto e0 = total_energy(coords_angstrom, elements, records, params);
  if (!e0) return std::unexpected(e0.error());

  auto components = base::platform::parallel_map<std::expected<double, std::string>>(
      coords_angstrom.size(), 1, [&](size_t k) -> std::expected<double, std::string> {
        // Each task displaces its own copy, since tasks may run at the same time.
        std::vector<double> x(coords_angstrom.begin(), coords_angstrom.end());
        x[k] = coords_angstrom[k] + kStep;
        const auto plus = total_energy(x, elements, records, params);
        if (!plus) return std::unexpected(plus.error());
        // Restarts from the original value, so no rounding from the forward step carries over.
        x[k] = coords_angstrom[k] - kStep;
        const auto minus = total_energy(x, elements, records, params);
        if (!minus) return std::unexpected(minus.error());
        return (*plus - *minus) / (kStep + kStep);
      });

  ReaxffGradient out{*e0, {}};
  out.gradient.reserve(components.size());
  for (auto& g : components) {
    if (!g) return std::unexpected(std::move(g.error()));
    out.gradient.push_back(*g);
  }
  return out;
}

}  // namespace tessanor::forcefields::reaxff::gradients
