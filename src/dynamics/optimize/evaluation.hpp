#pragma once
// What the optimiser's two step engines share: one evaluation of the surface
// in atomic units, and the per-atom norms its convergence criteria read.
#include <Eigen/Dense>
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "base/surface/surface.hpp"

namespace tessanor::dynamics::optimize::detail {

struct Evaluation {
  double energy_unit;      // the surface's unit
  double energy;           // hartree
  Eigen::VectorXd gradient;  // hartree/bohr
};

// The surface at `angstrom` (flat), `scratch` sized 3N; counts the call in
// `evaluations`. A non-finite energy or gradient is "the energy or gradient is
// not finite at step {step}".
std::expected<Evaluation, std::string> evaluate(const base::surface::Surface& surface,
                                                std::span<const double> angstrom, std::vector<double>& scratch,
                                                uint64_t& evaluations, size_t step);

struct AtomNorms {
  double rms;
  double max;
};

// Root mean square and largest of the per-atom norms of a flat 3N vector.
AtomNorms atom_norms(const Eigen::VectorXd& v);

}  // namespace tessanor::dynamics::optimize::detail
