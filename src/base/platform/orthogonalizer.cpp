#include "base/platform/orthogonalizer.hpp"

#include <cmath>

#include "base/platform/interrupt.hpp"
#include "base/platform/linalg.hpp"

namespace tessanor::base::platform {

std::expected<Eigen::MatrixXd, std::string> lowdin_orthogonalizer(const Eigen::MatrixXd& s, double cutoff,
                                                                  const std::string& not_finite_message) {
  // The dense steps cannot stop midway; each starts only if no stop is pending.
  check_interrupt();
  auto eig = symmetric_eigen(s, not_finite_message, EigenSchedule::Pooled);
  if (!eig) return std::unexpected(eig.error());
  const Eigen::VectorXd& lambda = eig->values;
  const Eigen::MatrixXd& u = eig->vectors;
  Eigen::VectorXd d(lambda.size());
  for (Eigen::Index i = 0; i < lambda.size(); ++i) d(i) = lambda(i) > cutoff ? 1.0 / std::sqrt(lambda(i)) : 0.0;
  const Eigen::MatrixXd ud = u * d.asDiagonal();
  check_interrupt();
  // Past the eigen-solves the dense products dominate: BLAS, single-threaded.
  return multiply(ud, u, /*transpose_b=*/true);
}

std::expected<Eigen::MatrixXd, std::string> canonical_orthogonalizer(const Eigen::MatrixXd& s, double threshold,
                                                                      const std::string& not_finite_message) {
  auto eig = symmetric_eigen(s, not_finite_message);
  if (!eig) return std::unexpected(eig.error());
  const Eigen::Index n = s.rows();
  Eigen::Index first = 0;
  while (first < n && !(eig->values(first) > threshold)) ++first;
  Eigen::MatrixXd x(n, n - first);
  for (Eigen::Index k = first; k < n; ++k) x.col(k - first) = eig->vectors.col(k) / std::sqrt(eig->values(k));
  return x;
}

}  // namespace tessanor::base::platform
