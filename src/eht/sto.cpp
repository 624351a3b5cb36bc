/*
 * Adapts a fitted Gaussian expansion to another Slater exponent: with zeta_sq 4 and scale 1, an
 * exponent of 0.5 becomes 2.0 and its coefficient stays.
 */
#include "eht/sto.hpp"

namespace tessanor::eht {

std::vector<std::pair<double, double>> scale_sto_exponents(std::span<const std::pair<double, double>> primitives,
                                                           double zeta_sq, double scale) {
  std::vector<std::pair<double, double>> out;
  out.reserve(primitives.size());
  for (const auto& [coefficient, exponent] : primitives) out.emplace_back(coefficient, exponent * zeta_sq * scale);
  return out;
}

}  // namespace tessanor::eht
