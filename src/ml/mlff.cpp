/*
 * Turns atom positions into an energy and forces. Descriptors are computed for all atoms, the
 * network of each atom's element maps its descriptor to one energy, and the sum is the total. The
 * forces come from repeating that whole path with one coordinate displaced at a time. compute_mlff
 * therefore validates the input and runs the undisplaced geometry first, and total_energy treats a
 * later failure as a logic error.
 */
#include "ml/mlff.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "base/platform/interrupt.hpp"
#include "ml/inference.hpp"
#include "ml/symmetry_functions.hpp"

namespace tessanor::ml::mlff {

namespace {

// Finite-difference step and its divisor, as constants (not the difference
// of the displaced coordinates).
constexpr double kStep = 0.0001;
// Minus twice the step, so the quotient is already −∂E/∂x. For E = x² at x = 1 the difference is
// 0.0004 and the force −2.
constexpr double kDivisor = -0.0002;

std::expected<std::vector<double>, std::string> atomic_energies(std::span<const uint8_t> elements,
                                                                std::span<const Vec3> positions,
                                                                const MlffConfig& config) {
  auto descriptors = symmetry_functions::compute_all_descriptors(elements.size(), positions, config.aev_params);
  if (!descriptors) return std::unexpected(std::move(descriptors.error()));
  std::vector<double> energies;
  energies.reserve(elements.size());
  std::vector<double> input;
  for (size_t i = 0; i < elements.size(); ++i) {
    const AtomDescriptor& d = (*descriptors)[i];
    input.assign(d.radial.begin(), d.radial.end());
    // Radial entries come first, then angular; the network's weights are tied to this order by
    // position.
    input.insert(input.end(), d.angular.begin(), d.angular.end());
    // at() throws for an element without a network, so compute_mlff checks all elements
    // beforehand.
    const InferenceNet& net = config.element_nets.at(elements[i]);
    auto out = inference::forward(net.layers, input);
    if (!out) return std::unexpected(std::move(out.error()));
    if (out->empty()) return std::unexpected(fmt::format("Network for element Z={} produced no output", elements[i]));
    // Only the first output counts as the energy; further ones are ignored.
    energies.push_back((*out)[0]);
  }
  return energies;
}

double sum(const std::vector<double>& values) {
  double e = 0.0;
  for (const double v : values) e += v;
  return e;
}

}  // namespace

double total_energy(std::span<const uint8_t> elements, std::span<const Vec3> positions, const MlffConfig& config) {
  auto energies = atomic_energies(elements, positions, config);
  // Network sizes do not depend on the geometry: an input compute_mlff
  // accepted evaluates at every displaced geometry.
  if (!energies) throw std::logic_error("MLFF energy failed after validation: " + energies.error());
  return sum(*energies);
}

std::expected<MlffResult, std::string> compute_mlff(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                                    const MlffConfig& config) {
  const size_t n = elements.size();
  if (n == 0) return std::unexpected("Empty molecule");
  if (positions.size() != n)
    return std::unexpected(fmt::format("elements ({}) and positions ({}) length mismatch", n, positions.size()));
  for (const uint8_t z : elements)
    if (!config.element_nets.contains(z))
      return std::unexpected(fmt::format("No neural network parameters for element Z={}", z));

  auto energies = atomic_energies(elements, positions, config);
  if (!energies) return std::unexpected(std::move(energies.error()));
  MlffResult result;
  result.energy = sum(*energies);
  // Must follow the sum, because the move gives the vector's contents away.
  result.atomic_energies = std::move(*energies);

  std::vector<Vec3> plus(positions.begin(), positions.end());
  std::vector<Vec3> minus = plus;
  result.forces.resize(n);
  for (size_t i = 0; i < n; ++i) {
    // Moving one atom can also change its neighbours' descriptors, so the whole energy is
    // evaluated twice per coordinate: 18 evaluations for 3 atoms.
    for (size_t a = 0; a < 3; ++a) {
      base::platform::check_interrupt();
      const double c = positions[i][a];
      plus[i][a] = c + kStep;
      minus[i][a] = c - kStep;
      const double e_plus = total_energy(elements, plus, config);
      const double e_minus = total_energy(elements, minus, config);
      result.forces[i][a] = (e_plus - e_minus) / kDivisor;
      // Writing back the saved value, not stepping back, keeps rounding errors out of the two
      // copies.
      plus[i][a] = c;
      minus[i][a] = c;
    }
  }
  // Finite weights large enough to overflow an activation give inf − inf.
  const auto finite = [](double v) { return std::isfinite(v); };
  // Forces are checked separately: the energy can be finite here while a displaced geometry
  // overflows.
  if (!finite(result.energy) || !std::ranges::all_of(result.atomic_energies, finite) ||
      !std::ranges::all_of(result.forces, [&](const Vec3& f) { return std::ranges::all_of(f, finite); }))
    return std::unexpected("MLFF energy or forces are not finite: the network parameters overflow");
  return result;
}

}  // namespace tessanor::ml::mlff
