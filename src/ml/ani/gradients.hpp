#pragma once
// Analytic position gradient of one atomic energy through its environment
// vector: the radial terms and the angular terms (distances and angle), the
// derivative by the vector coming from the network's backward pass.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/platform/types.hpp"
#include "ml/ani/aev.hpp"
#include "ml/ani/detail/angular.hpp"
#include "ml/ani/neighbor.hpp"

namespace tessanor::ml::ani::gradients {

// ∂E_i/∂x for the atom itself and for the atom of every entry of its
// neighbour list (same order as lists[i]).
struct AtomGradient {
  Vec3 self{};
  std::vector<Vec3> neighbors;
};

// `d_energy` is ∂E_i/∂(vector of atom i), L entries; `cache` holds the
// factors aev::compute_aev kept for the same atom. Pairs closer than 1e-12 Å
// and angles at exactly 0 or π (where θ has no derivative) add nothing.
AtomGradient atom_gradient(size_t i, std::span<const uint8_t> elements, std::span<const Vec3> positions,
                           const std::vector<std::vector<Neighbor>>& lists, const AevParams& params,
                           std::span<const double> d_energy, const detail::AevCache& cache);

}  // namespace tessanor::ml::ani::gradients
