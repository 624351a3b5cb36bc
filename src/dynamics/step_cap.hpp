#pragma once
// Path methods (the growing string, the simplified NEB) take fixed steepest-
// descent steps, which are unstable on surfaces stiffer than 1/step — on every
// bond. Shrinking each step so that no atom moves more than a fixed length keeps
// them bounded wherever the gradient is large.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

namespace tessanor::dynamics {

// Largest displacement of any atom in one path step (Å).
inline constexpr double kMaxAtomStep = 0.1;

// x += step, the whole step scaled down uniformly so that no atom (coordinate
// triple) moves more than kMaxAtomStep; the direction is kept.
inline void add_capped_step(std::span<double> x, std::span<const double> step) {
  const size_t n = std::min(x.size(), step.size());
  double largest = 0.0;
  for (size_t a = 0; 3 * a < n; ++a) {
    double sq = 0.0;
    for (size_t d = 0; d < 3 && 3 * a + d < n; ++d) sq += step[3 * a + d] * step[3 * a + d];
    largest = std::max(largest, std::sqrt(sq));
  }
  const double factor = largest > kMaxAtomStep ? kMaxAtomStep / largest : 1.0;
  for (size_t k = 0; k < n; ++k) x[k] += factor * step[k];
}

}  // namespace tessanor::dynamics
