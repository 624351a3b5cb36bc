/*
 * Solves H C = S C ε densely and supplies the steps that the sketched solver shares with it.
 * nystrom_eigen orthogonalises with inverse_sqrt, diagonalises X H X, carries the eigenvectors
 * back through X, then sorts the pairs and measures their residual. A failed orthogonalisation or
 * diagonalisation ends the solve and returns that step's message.
 */
#include "qm/nystrom/solver.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "base/platform/linalg.hpp"
#include "base/platform/orthogonalizer.hpp"
#include "base/platform/sort.hpp"

namespace tessanor::qm::nystrom {
namespace {
constexpr const char* kNotFinite = "EHT orbital energies are not finite numbers";
}

// The EHT solver's own Löwdin step, so that the dense branch gives its bits.
std::expected<Eigen::MatrixXd, std::string> inverse_sqrt(const Eigen::MatrixXd& a) {
  return base::platform::lowdin_orthogonalizer(a, kOverlapCutoff, kNotFinite);
}

std::pair<Eigen::VectorXd, Eigen::MatrixXd> small_eigen_sorted(const Eigen::VectorXd& values,
                                                                const Eigen::MatrixXd& vectors) {
  const std::vector<size_t> order =
      base::platform::stable_ascending_order(std::span<const double>(values.data(), static_cast<size_t>(values.size())));
  Eigen::VectorXd v(values.size());
  Eigen::MatrixXd c(vectors.rows(), vectors.cols());
  for (size_t i = 0; i < order.size(); ++i) {
    // order[i] is the source column for position i: values 3, −1, 2 give order 1, 2, 0. One index
    // moves both value and vector, so the pairs stay matched.
    const auto src = static_cast<Eigen::Index>(order[i]);
    const auto dst = static_cast<Eigen::Index>(i);
    v(dst) = values(src);
    c.col(dst) = vectors.col(src);
  }
  return {std::move(v), std::move(c)};
}

double relative_residual(const Eigen::MatrixXd& h, const Eigen::MatrixXd& s, const Eigen::VectorXd& eps,
                         const Eigen::MatrixXd& c) {
  const Eigen::MatrixXd sce = (s * c) * eps.asDiagonal();
  const Eigen::MatrixXd hc = h * c;
  // The floor avoids dividing by zero when S C ε vanishes. A NaN in the eigenpairs survives
  // through the numerator, so the caller's <= test rejects it.
  return (hc - sce).norm() / std::max(sce.norm(), 1e-15);
}

std::expected<EigenSolution, std::string> nystrom_eigen(const Eigen::MatrixXd& h, const Eigen::MatrixXd& s,
                                                        size_t k) {
  // X stays n × n even when directions are dropped, so the solution still has n eigenpairs.
  auto x = inverse_sqrt(s);
  if (!x) return std::unexpected(x.error());
  const Eigen::MatrixXd xh = base::platform::multiply(*x, h);
  const Eigen::MatrixXd h_orth = base::platform::multiply(xh, *x);
  // The schedule of solve_orthogonalised, so the fallback gives eht_calculate's bits.
  auto eig = base::platform::symmetric_eigen(h_orth, kNotFinite, base::platform::EigenSchedule::Pooled);
  if (!eig) return std::unexpected(eig.error());
  const Eigen::MatrixXd c = base::platform::multiply(*x, eig->vectors);
  auto [values, vectors] = small_eigen_sorted(eig->values, c);
  EigenSolution out;
  out.residual = relative_residual(h, s, values, vectors);
  out.values = std::move(values);
  out.vectors = std::move(vectors);
  out.k = k;
  return out;
}

}  // namespace tessanor::qm::nystrom
