#pragma once
// The ANI potential: atomic energies from element networks on environment
// vectors, their sum, and the analytic forces (the negative gradient of that
// sum, radial and angular terms alike).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/platform/types.hpp"
#include "ml/ani/nn.hpp"

namespace tessanor::ml::ani {

struct AniOptions {
  double neighbor_cutoff = 5.2;  // Å: cell edge and pair cutoff
  bool compute_forces = true;
  bool return_aevs = false;
};

struct AniResult {
  double energy = 0.0;                  // sum of the atomic energies (raw network units)
  std::vector<Vec3> forces;             // per atom, energy per Å; empty without compute_forces
  std::vector<uint8_t> species;         // the input atomic numbers
  std::vector<double> atomic_energies;  // per atom
  std::optional<std::vector<std::vector<double>>> aevs;
};

// Element networks by atomic number.
using AniModel = std::map<uint8_t, AniNetwork>;

std::expected<AniResult, std::string> compute_ani(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                                  const AniOptions& options, const AniModel& model);

// The built-in placeholder networks (sin/cos weights, not trained): one
// identical two-layer network (L → 16 GELU → 1) for every element present.
AniModel build_default_model(std::span<const uint8_t> elements, size_t length);

}  // namespace tessanor::ml::ani
