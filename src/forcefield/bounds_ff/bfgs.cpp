/*
 * Builds a force field from distance bounds and chiral constraints, checks that the coordinate
 * count fits it, and hands its energy and gradient to run.
 */
#include "forcefield/bounds_ff/bfgs.hpp"

#include <stdexcept>

namespace tessanor::forcefield::bounds_ff::bfgs {

bool minimize(std::span<double> coords, size_t dimension, const BoundsMatrix& bounds,
              std::span<const ChiralVolumeConstraint> chiral, unsigned max_iters,
              float basin_threshold, float weight_4d, float weight_chiral) {
  const BoundsForceField field =
      build_field(bounds, dimension, chiral, basin_threshold, weight_4d, weight_chiral);
  if (coords.size() != field.atom_count * dimension)
    throw std::logic_error("bfgs::minimize: coordinates do not match the bounds");
  const auto outcome = run([&](std::span<const double> x) { return bounds_energy(field, x); },
                           [&](std::span<const double> x) { return energy::gradient(field, x); },
                           coords, Settings{max_iters, 0.0});
  // True means that the run ended without converging, so false is the good outcome; callers must
  // not read it as success.
  return outcome != Outcome::Converged;
}

}  // namespace tessanor::forcefield::bounds_ff::bfgs
