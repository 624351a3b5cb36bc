#pragma once
// The machine-learned force field: atomic energies from the network of each
// element on its symmetry-function descriptor, and forces by central finite
// differences of the whole energy.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "base/platform/types.hpp"
#include "ml/config.hpp"

namespace tessanor::ml {

struct MlffResult {
  double energy = 0.0;                  // network units
  std::vector<double> atomic_energies;  // per atom
  std::vector<Vec3> forces;             // −∂E/∂x per atom, network units per Å
};

namespace mlff {

std::expected<MlffResult, std::string> compute_mlff(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                                    const MlffConfig& config);

// The energy alone; only for inputs compute_mlff has accepted.
double total_energy(std::span<const uint8_t> elements, std::span<const Vec3> positions, const MlffConfig& config);

}  // namespace mlff
}  // namespace tessanor::ml
