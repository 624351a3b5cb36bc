/*
 * Diagonalises S and scales the kept eigenvectors, relying on the ascending order from
 * symmetric_eigen: the dropped ones form a prefix, so one index splits them off.
 */
#include "platform/orthogonalizer.hpp"

#include <cmath>

#include "platform/linalg.hpp"

namespace tessanor::platform {

std::expected<Eigen::MatrixXd, std::string> canonical_orthogonalizer(const Eigen::MatrixXd& s, double threshold,
                                                                      const std::string& not_finite_message) {
  auto eig = symmetric_eigen(s, not_finite_message);
  if (!eig) return std::unexpected(eig.error());
  const Eigen::Index n = s.rows();
  Eigen::Index first = 0;
  while (first < n && !(eig->values(first) > threshold)) ++first;
  Eigen::MatrixXd x(n, n - first);
  // The square root needs positive eigenvalues, which a threshold of zero or more guarantees.
  for (Eigen::Index k = first; k < n; ++k) x.col(k - first) = eig->vectors.col(k) / std::sqrt(eig->values(k));
  return x;
}

}  // namespace tessanor::platform
