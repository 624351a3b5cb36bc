#pragma once
// The Hessian of a surface from central differences of its analytic
// gradient: what the vibrational analysis and the optimiser's check of a
// minimum share.
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "base/surface/surface.hpp"

namespace tessanor::dynamics::methods {

struct GradientHessian {
  Eigen::MatrixXd hessian;        // unit/Å², symmetrised
  std::vector<double> gradient;   // at x, unit/Å
  double energy = 0.0;            // at x
};

// Column k is (g(x + h e_k) − g(x − h e_k)) / (2h); the matrix is then
// symmetrised. The gradient at x comes first, then the 2·3N displaced ones,
// one pool task each, combined in index order, so the matrix does not depend
// on the thread count; Ctrl-C stops the build between gradients. The first
// failure in that order ends it, its number (0 for x, then 1 … 2·3N) handed
// to `decorate` with the count 2·3N.
std::expected<GradientHessian, std::string> gradient_difference_hessian(
    const base::surface::EnergyAndGradient& surface, std::span<const double> x, double h,
    const std::function<std::string(std::string, size_t, size_t)>& decorate);

}  // namespace tessanor::dynamics::methods
