#pragma once
// The library's two orthogonalisers for non-orthogonal bases. Both drop the
// directions whose overlap eigenvalue is at or below the threshold, so
// (near-)coincident functions cannot blow them up. Each fails with
// `not_finite_message` when S holds a value that is not a finite number.
#include <expected>
#include <string>

#include <Eigen/Dense>

namespace tessanor::base::platform {

// Symmetric (Löwdin): n × n, X = Σ over eigenvalues λ > cutoff of
// λ^(−1/2)·u·uᵀ, so X is symmetric and X·S·X = 1 on the kept span. The
// minimal-basis methods (EHT, PM3, the tight-binding family) use it.
std::expected<Eigen::MatrixXd, std::string> lowdin_orthogonalizer(const Eigen::MatrixXd& s, double cutoff,
                                                                  const std::string& not_finite_message);

// Canonical: X = U_kept diag(λ_kept^(−1/2)), n × m with m the number of
// eigenvalues strictly above `threshold`, columns in ascending eigenvalue
// order, so that Xᵀ S X = 1. Dropped directions leave as columns, never as
// spurious zero vectors; the Gaussian-basis methods use it.
std::expected<Eigen::MatrixXd, std::string> canonical_orthogonalizer(const Eigen::MatrixXd& s, double threshold,
                                                                      const std::string& not_finite_message);

}  // namespace tessanor::base::platform
