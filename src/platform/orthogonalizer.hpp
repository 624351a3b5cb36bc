#pragma once
// The one orthogonaliser of the library for non-orthogonal bases: canonical
// (Löwdin) orthogonalisation, X = U_kept diag(λ_kept^(−1/2)), so that
// Xᵀ S X = 1 on the span of the eigenvectors whose eigenvalue exceeds the
// threshold. Directions at or below it are dropped as columns, never kept as
// spurious zero vectors.
#include <expected>
#include <string>

#include <Eigen/Dense>

namespace tessanor::platform {

// n × m with m the number of eigenvalues of S strictly above `threshold`,
// columns in ascending eigenvalue order. Fails with `not_finite_message` when
// S holds a value that is not a finite number.
std::expected<Eigen::MatrixXd, std::string> canonical_orthogonalizer(const Eigen::MatrixXd& s, double threshold,
                                                                      const std::string& not_finite_message);

}  // namespace tessanor::platform
