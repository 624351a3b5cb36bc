// Shared orbital steps of the minimal-basis methods.
#include "eht/orthogonal.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "platform/interrupt.hpp"
#include "platform/linalg.hpp"
#include "platform/sort.hpp"

namespace tessanor::eht::orthogonal {

namespace {
constexpr Eigen::Index kDensityBlock = 512;
}  // namespace

std::expected<Eigen::MatrixXd, std::string> lowdin_orthogonaliser(const Eigen::MatrixXd& s, double cutoff,
                                                                  const std::string& not_finite_message) {
  // The dense steps cannot stop midway; each starts only if no stop is pending.
  platform::check_interrupt();
  auto eig = platform::symmetric_eigen(s, not_finite_message);
  if (!eig) return std::unexpected(eig.error());
  const Eigen::VectorXd& lambda = eig->values;
  const Eigen::MatrixXd& u = eig->vectors;
  Eigen::VectorXd d(lambda.size());
  for (Eigen::Index i = 0; i < lambda.size(); ++i) d(i) = lambda(i) > cutoff ? 1.0 / std::sqrt(lambda(i)) : 0.0;
  const Eigen::MatrixXd ud = u * d.asDiagonal();
  platform::check_interrupt();
  // Past the eigen-solves the dense products dominate: BLAS, single-threaded.
  return platform::multiply(ud, u, /*transpose_b=*/true);
}

std::expected<Orbitals, std::string> solve_orthogonalised(const Eigen::MatrixXd& f, const Eigen::MatrixXd& x,
                                                          const std::string& not_finite_message) {
  platform::check_interrupt();
  const Eigen::MatrixXd xf = platform::multiply(x, f);
  platform::check_interrupt();
  const Eigen::MatrixXd f_prime = platform::multiply(xf, x);
  platform::check_interrupt();
  auto eig = platform::symmetric_eigen(f_prime, not_finite_message);
  if (!eig) return std::unexpected(eig.error());
  platform::check_interrupt();
  const Eigen::VectorXd& eps = eig->values;
  const Eigen::MatrixXd c = platform::multiply(x, eig->vectors);
  const std::vector<size_t> order =
      platform::stable_ascending_order(std::span<const double>(eps.data(), static_cast<size_t>(eps.size())));
  Orbitals out;
  out.energies.resize(order.size());
  out.coefficients.resize(c.rows(), c.cols());
  for (size_t k = 0; k < order.size(); ++k) {
    const auto from = static_cast<Eigen::Index>(order[k]);
    out.energies[k] = eps(from);
    out.coefficients.col(static_cast<Eigen::Index>(k)) = c.col(from);
  }
  return out;
}

Eigen::MatrixXd closed_shell_density(const Eigen::MatrixXd& c, size_t n_occ) {
  const auto k = static_cast<Eigen::Index>(std::min(n_occ, static_cast<size_t>(c.cols())));
  if (k == 0) return Eigen::MatrixXd::Zero(c.rows(), c.rows());
  const auto occ = c.leftCols(k);
  const Eigen::Index n = c.rows();
  if (n < 2 * kDensityBlock) return 2.0 * (occ * occ.transpose());
  // Column blocks with a stop check between them. Each block is the product
  // restricted to its columns over the same inner dimension, so every entry
  // is the sum one product would form; the last block takes the remainder, so
  // no block is narrow enough for the product to switch kernels.
  Eigen::MatrixXd p(n, n);
  const Eigen::Index blocks = n / kDensityBlock;
  for (Eigen::Index b = 0; b < blocks; ++b) {
    platform::check_interrupt();
    const Eigen::Index j = b * kDensityBlock;
    const Eigen::Index w = b + 1 == blocks ? n - j : kDensityBlock;
    p.middleCols(j, w).noalias() = 2.0 * (occ * occ.middleRows(j, w).transpose());
  }
  return p;
}

Eigen::VectorXd mulliken_gross(const Eigen::MatrixXd& p, const Eigen::MatrixXd& s) {
  // (P·S)_μμ = Σ_ν P_μν S_νμ; S is symmetric, so this is a row sum of P∘S.
  return p.cwiseProduct(s).rowwise().sum();
}

Frontier closed_shell_frontier(std::span<const double> energies, size_t n_occ) {
  const size_t n = energies.size();
  const double homo = energies[n_occ >= 1 ? std::min(n_occ, n) - 1 : 0];
  if (n_occ >= n) return {homo, homo, 0.0};
  return {homo, energies[n_occ], energies[n_occ] - homo};
}

}  // namespace tessanor::eht::orthogonal
