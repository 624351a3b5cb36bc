/*
 * Clips the negative eigenvalues of a symmetric matrix to zero and rebuilds it, and measures the
 * entrywise distance between two matrices.
 */
#include "geometry/psd/psd.hpp"

#include <cmath>

#include "base/platform/checked.hpp"
#include "base/platform/linalg.hpp"

namespace tessanor::geometry::psd {

std::optional<size_t> flat_length(size_t dim) {
  return base::platform::checked_mul(dim, dim);
}

std::expected<std::vector<double>, std::string> psd_projection(std::span<const double> matrix, size_t dim) {
  const std::optional<size_t> length = flat_length(dim);
  // Has to precede the Map below, which reads dim·dim values from the pointer without knowing the
  // span's length.
  if (!length || *length != matrix.size()) return std::unexpected(kLengthMessage);
  if (dim == 0) return std::vector<double>{};
  const auto n = static_cast<Eigen::Index>(dim);
  // Copies the row-major input into Eigen's column-major default, so that Lower below means the
  // caller's lower triangle.
  const Eigen::MatrixXd read = Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(
      matrix.data(), n, n);
  // Mirrored from the lower triangle, so that a value above the diagonal is never read.
  const Eigen::MatrixXd a = read.selfadjointView<Eigen::Lower>();
  auto eig = base::platform::symmetric_eigen(a, "matrix values must be finite numbers");
  if (!eig) return std::unexpected(eig.error());
  Eigen::VectorXd d = eig->values;
  // max(λ, 0) with NaN and −0 both becoming +0.
  for (Eigen::Index i = 0; i < n; ++i) d(i) = d(i) > 0.0 ? d(i) : 0.0;
  // Scales each eigenvector column by its clipped eigenvalue; the product with Vᵀ then completes
  // the rebuild.
  const Eigen::MatrixXd vd = eig->vectors * d.asDiagonal();
  const Eigen::MatrixXd p = vd * eig->vectors.transpose();
  return std::vector<double>(p.data(), p.data() + p.size());
}

}  // namespace tessanor::geometry::psd

namespace tessanor::geometry::psd {

double psd_distance(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
  double sum = 0.0;
  // Runs over the shape of a, so b must be at least as large.
  for (Eigen::Index j = 0; j < a.cols(); ++j)
    for (Eigen::Index i = 0; i < a.rows(); ++i) {
      const double d = a(i, j) - b(i, j);
      sum += d * d;
    }
  return std::sqrt(sum);
}

}  // namespace tessanor::geometry::psd
