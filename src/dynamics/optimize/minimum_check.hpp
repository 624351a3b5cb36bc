#pragma once
// Whether a converged structure is a minimum: the lowest mode of the
// mass-weighted Hessian (from central differences of the gradient, rigid
// motions projected out), and a step along it when it is imaginary.
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "base/surface/surface.hpp"

namespace tessanor::dynamics::optimize {

struct MinimumCheck {
  bool enabled = false;
  double threshold_cm1 = -20.0;  // a mode below this is imaginary enough to leave along
  size_t max_restarts = 5;
  double hessian_step = 0.005;   // Å
  double displacement = 0.1;     // Å, the largest atom's move along the mode
};

struct LowestMode {
  double frequency_cm1 = 0.0;        // negative: imaginary
  std::vector<double> displacement;  // Cartesian, flat, its largest atom moving by 1 Å
};

// The lowest vibrational mode at `coords` (flat Å) with atomic masses
// `masses` (amu): 1 + 6N gradients of `surface`, translations and rotations
// projected out (a linear molecule's axial rotation dropped), frequencies
// from the hartree the surface's unit names. Errors: a failed gradient, a
// Hessian that is not finite.
std::expected<LowestMode, std::string> lowest_mode(const base::surface::Surface& surface,
                                                   std::span<const double> masses, std::span<const double> coords,
                                                   double step);

}  // namespace tessanor::dynamics::optimize
