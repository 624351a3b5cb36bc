#pragma once
// Per-element constants of the implicit-solvation estimates.
#include <cstdint>

namespace tessanor::properties::solvation {

struct SolvationParams {
  double nonpolar_radius;       // Å, surface radius of the non-polar area
  double solvation_parameter;   // cal/(mol·Å²), atomic solvation parameter
  double intrinsic_born_radius; // Å, ρ
  double descreening_scale;     // s, the partner's sphere shrinks to s·ρ
};

// The row of atomic number z; elements without a row of their own share the
// default (carbon-like radii, no solvation parameter).
const SolvationParams& solvation_params(uint8_t z);

}  // namespace tessanor::properties::solvation
