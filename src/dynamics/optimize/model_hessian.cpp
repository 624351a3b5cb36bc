#include "dynamics/optimize/model_hessian.hpp"

namespace tessanor::dynamics::optimize::detail {

ModelHessian::ModelHessian(std::span<const Internal> internals, std::span<const uint8_t> elements,
                           std::span<const double> x, std::span<const std::pair<size_t, size_t>> links,
                           const std::vector<bool>& fixed) {
  const auto k = lindh_force_constants(internals, elements, x, links);
  const auto dim = static_cast<Eigen::Index>(x.size());
  std::vector<Eigen::Triplet<double>> entries;
  entries.reserve(internals.size() * 12);
  wilson_b_entries(internals, x, fixed, [&](size_t row, size_t column, double value) {
    entries.emplace_back(static_cast<Eigen::Index>(row), static_cast<Eigen::Index>(column), value);
  });
  Eigen::SparseMatrix<double> B(static_cast<Eigen::Index>(internals.size()), dim);
  B.setFromTriplets(entries.begin(), entries.end());
  const Eigen::Map<const Eigen::VectorXd> kv(k.data(), static_cast<Eigen::Index>(k.size()));
  Eigen::SparseMatrix<double> shift(dim, dim);
  shift.setIdentity();
  matrix_ = Eigen::SparseMatrix<double>(B.transpose() * kv.asDiagonal() * B) + kModelShift * shift;
  solver_.compute(matrix_);
}

}  // namespace tessanor::dynamics::optimize::detail
