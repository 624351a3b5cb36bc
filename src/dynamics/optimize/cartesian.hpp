#pragma once
// The optimiser's step engine for large systems: L-BFGS in Cartesians,
// preconditioned by the Lindh model Hessian carried into Cartesians
// (P = Bᵀ K B + μ I, sparse). Its work per step grows linearly with the atoms,
// where the dense internal-coordinate picture (B, its non-redundant span and a
// Hessian over every primitive) grows with their cube.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "base/surface/surface.hpp"
#include "dynamics/optimize/optimizer.hpp"

namespace tessanor::dynamics::optimize {

// `minimize` hands a system of more atoms than this, or any system on a
// surface with a cheap gradient (Surface::cheap_gradient), with no held
// coordinate, to `minimize_cartesian`. At this size one dense step already
// costs about as much as a tight-binding gradient; below it the internal
// coordinates take fewer steps.
inline constexpr size_t kCartesianAbove = 120;

// Same contract as `minimize` (fixed atoms stay put; held coordinates are not
// taken: `minimize` keeps those on the internal-coordinate engine).
std::expected<OptimizeResult, std::string> minimize_cartesian(const base::surface::Surface& surface,
                                                              std::span<const uint8_t> elements,
                                                              std::span<const double> coords, const Options& options);

}  // namespace tessanor::dynamics::optimize
