#pragma once
// The lowest vibrational mode at a geometry from gradients alone: Lanczos on
// the mass-weighted Hessian, each product a central difference of two
// gradients along the vector, rigid motions projected out. It tells a
// minimum from a saddle without building the Hessian.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "base/surface/surface.hpp"

namespace tessanor::dynamics::optimize {

struct LowestMode {
  double wavenumber;  // cm⁻¹; negative for an imaginary mode
  // The mode as a Cartesian displacement (bohr), scaled so its largest atom
  // moves 1 bohr; zero on fixed atoms.
  std::vector<double> displacement;
  uint64_t gradient_evaluations;
};

// At `coords` (flat, Å). Fixed atoms (true in `fixed`) do not move, and
// translations and rotations are projected out only when no atom is fixed.
// Errors are the surface's own.
std::expected<LowestMode, std::string> lowest_mode(const base::surface::Surface& surface,
                                                   std::span<const uint8_t> elements, std::span<const double> coords,
                                                   const std::vector<bool>& fixed);

}  // namespace tessanor::dynamics::optimize
