#pragma once
// Flat coordinate lists (x0, y0, z0, x1, …) into per-atom triples.
#include <span>
#include <vector>

#include "base/platform/types.hpp"

namespace tessanor::base::platform {

// One triple per complete group of three values; one or two trailing values
// are dropped. Callers that need an exact length check it before calling.
inline std::vector<Vec3> flat_to_positions(std::span<const double> flat) {
  std::vector<Vec3> out(flat.size() / 3);
  for (size_t k = 0; k < out.size(); ++k) out[k] = {flat[3 * k], flat[3 * k + 1], flat[3 * k + 2]};
  return out;
}

}  // namespace tessanor::base::platform
