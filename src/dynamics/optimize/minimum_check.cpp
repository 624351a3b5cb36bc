#include "dynamics/optimize/minimum_check.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include <Eigen/Dense>

#include "base/platform/linalg.hpp"
#include "base/platform/units.hpp"
#include "dynamics/methods/hessian.hpp"

namespace tessanor::dynamics::optimize {
namespace {

// Below this fraction of its own length left after the translations and the
// other rotations, a rotation is the axial one of a linear molecule.
constexpr double kLinearRotationResidue = 1e-3;

// Orthonormal translations and rotations in mass-weighted coordinates.
Eigen::MatrixXd rigid_motions(std::span<const double> masses, std::span<const double> x) {
  const size_t n = masses.size();
  double total = 0.0, centre[3] = {0.0, 0.0, 0.0};
  for (size_t i = 0; i < n; ++i) {
    total += masses[i];
    for (size_t d = 0; d < 3; ++d) centre[d] += masses[i] * x[3 * i + d];
  }
  for (double& c : centre) c /= total;
  std::vector<Eigen::VectorXd> basis;
  const auto append = [&](Eigen::VectorXd v, double relative) {
    const double original = v.norm();
    for (const auto& b : basis) v -= v.dot(b) * b;
    if (v.norm() > 1e-8 && v.norm() > relative * original) basis.push_back(v / v.norm());
  };
  const auto dim = static_cast<Eigen::Index>(3 * n);
  for (size_t axis = 0; axis < 3; ++axis) {
    Eigen::VectorXd v = Eigen::VectorXd::Zero(dim);
    for (size_t i = 0; i < n; ++i) v[static_cast<Eigen::Index>(3 * i + axis)] = std::sqrt(masses[i]);
    append(std::move(v), 0.0);
  }
  for (size_t axis = 0; axis < 3; ++axis) {
    Eigen::VectorXd v = Eigen::VectorXd::Zero(dim);
    for (size_t i = 0; i < n; ++i) {
      const double r[3] = {x[3 * i] - centre[0], x[3 * i + 1] - centre[1], x[3 * i + 2] - centre[2]};
      // ω × r for ω along `axis`.
      const double w[3] = {axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0};
      const double c[3] = {w[1] * r[2] - w[2] * r[1], w[2] * r[0] - w[0] * r[2], w[0] * r[1] - w[1] * r[0]};
      for (size_t d = 0; d < 3; ++d) v[static_cast<Eigen::Index>(3 * i + d)] = c[d] * std::sqrt(masses[i]);
    }
    append(std::move(v), kLinearRotationResidue);
  }
  Eigen::MatrixXd out(dim, static_cast<Eigen::Index>(basis.size()));
  for (size_t k = 0; k < basis.size(); ++k) out.col(static_cast<Eigen::Index>(k)) = basis[k];
  return out;
}

}  // namespace

std::expected<LowestMode, std::string> lowest_mode(const base::surface::Surface& surface,
                                                   std::span<const double> masses, std::span<const double> coords,
                                                   double step) {
  namespace si = base::platform::units::si;
  auto h = methods::gradient_difference_hessian(surface.evaluate, coords, step,
                                                [](std::string m, size_t, size_t) { return m; });
  if (!h) return std::unexpected(std::move(h.error()));
  const auto dim = static_cast<Eigen::Index>(coords.size());
  Eigen::VectorXd inv_sqrt_m(dim);
  for (Eigen::Index k = 0; k < dim; ++k) inv_sqrt_m[k] = 1.0 / std::sqrt(masses[static_cast<size_t>(k) / 3]);
  Eigen::MatrixXd w = inv_sqrt_m.asDiagonal() * h->hessian * inv_sqrt_m.asDiagonal();
  const Eigen::MatrixXd rigid = rigid_motions(masses, coords);
  const Eigen::MatrixXd p = Eigen::MatrixXd::Identity(dim, dim) - rigid * rigid.transpose();
  w = p * w * p;
  // The rigid motions sit at zero; move them far above every vibration so the
  // lowest eigenpair is a vibration.
  w += 1e6 * std::max(1.0, w.cwiseAbs().maxCoeff()) * (rigid * rigid.transpose());
  auto eig = base::platform::symmetric_eigen(w, "Hessian has non-finite entries");
  if (!eig) return std::unexpected(std::move(eig.error()));
  // unit/(Å² amu) → s⁻²: the unit in joules over Å² and amu in SI.
  const double joule_per_unit = surface.unit.hartree_per_unit * base::platform::units::kHartreeToEv *
                                si::kElementaryCharge;
  const double lambda = eig->values[0] * joule_per_unit / (1e-20 * si::kAtomicMass);
  const double omega = std::sqrt(std::fabs(lambda));
  LowestMode out;
  out.frequency_cm1 = std::copysign(omega / (2.0 * std::numbers::pi * si::kSpeedOfLight * 100.0), lambda);
  Eigen::VectorXd cartesian = inv_sqrt_m.asDiagonal() * eig->vectors.col(0);
  double largest = 0.0;
  for (Eigen::Index i = 0; i < dim / 3; ++i) largest = std::max(largest, cartesian.segment(3 * i, 3).norm());
  if (largest > 0.0) cartesian /= largest;
  out.displacement.assign(cartesian.data(), cartesian.data() + dim);
  return out;
}

}  // namespace tessanor::dynamics::optimize
