/*
 * Keeps a bounded window of Fock matrices with their errors and combines them into one trial
 * matrix. A push forms or receives an error, drops the oldest pairs and appends the new pair to
 * both histories. Extrapolation later turns the scalar products of the errors into a small
 * bordered linear system, solves it by LU and mixes the stored matrices. Both histories must stay
 * equally long and in the same order, because a coefficient found from an error is applied to the
 * Fock matrix at the same index.
 */
#include "qm/scf/diis.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tessanor::qm::scf::diis {

Diis Diis::with_capacity(size_t max_size) {
  Diis d;
  d.max_size = max_size;
  d.fock_history.reserve(max_size);
  d.error_history.reserve(max_size);
  return d;
}

void push(Diis& d, const Eigen::MatrixXd& f, const Eigen::MatrixXd& p, const Eigen::MatrixXd& s) {
  if (d.max_size == 0) return;
  const Eigen::MatrixXd fp = f * p;
  const Eigen::MatrixXd sp = s * p;
  push_error(d, f, fp * s - sp * f);
}

void push_error(Diis& d, const Eigen::MatrixXd& f, const Eigen::MatrixXd& e) {
  if (d.max_size == 0) return;
  if (!d.fock_history.empty() && d.fock_history.front().rows() != f.rows())
    throw std::logic_error("diis::push: Fock matrices of different sizes in one history");
  // Room is made before the append: with a window of 8 and 8 pairs stored, one goes and seven
  // stay. Both vectors lose the same index, which keeps the pairs together.
  while (d.fock_history.size() >= d.max_size) {
    d.fock_history.erase(d.fock_history.begin());
    d.error_history.erase(d.error_history.begin());
  }
  d.fock_history.push_back(f);
  d.error_history.push_back(Eigen::Map<const Eigen::VectorXd>(e.data(), e.size()));
}

std::optional<Eigen::VectorXd> lu_solve(Eigen::MatrixXd a, Eigen::VectorXd b) {
  const Eigen::Index n = a.rows();
  for (Eigen::Index k = 0; k < n; ++k) {
    Eigen::Index piv = k;
    for (Eigen::Index i = k + 1; i < n; ++i)
      if (std::fabs(a(i, k)) > std::fabs(a(piv, k))) piv = i;
    if (piv != k) {
      a.row(k).swap(a.row(piv));
      std::swap(b(k), b(piv));
    }
    // After the row swap this is the largest entry left in the column, so zero means a singular
    // matrix. A tiny nonzero pivot is still divided by.
    if (a(k, k) == 0.0) return std::nullopt;
    for (Eigen::Index i = k + 1; i < n; ++i) {
      const double factor = a(i, k) / a(k, k);
      for (Eigen::Index j = k; j < n; ++j) a(i, j) -= factor * a(k, j);
      b(i) -= factor * b(k);
    }
  }
  Eigen::VectorXd x(n);
  for (Eigen::Index i = n; i-- > 0;) {
    double s = b(i);
    for (Eigen::Index j = i + 1; j < n; ++j) s -= a(i, j) * x(j);
    x(i) = s / a(i, i);
  }
  return x;
}

std::optional<Eigen::MatrixXd> extrapolate(const Diis& d) {
  const size_t m = d.error_history.size();
  if (m < 2) return std::nullopt;
  // A newest error at rounding level means the newest Fock matrix already
  // commutes with its density; the B matrix then holds only noise (or, by
  // symmetry, exact zeros for Fock matrices far from self-consistency, as for
  // H₂ from a superposition of atomic densities) and its solution would be an
  // arbitrary combination of the stored matrices.
  const double f_scale = std::max(1.0, d.fock_history.back().cwiseAbs().maxCoeff());
  if (d.error_history.back().cwiseAbs().maxCoeff() <= kNegligibleError * f_scale) return std::nullopt;
  const auto mm = static_cast<Eigen::Index>(m);
  Eigen::MatrixXd b = Eigen::MatrixXd::Zero(mm + 1, mm + 1);
  for (Eigen::Index i = 0; i < mm; ++i) {
    for (Eigen::Index j = 0; j <= i; ++j) b(i, j) = b(j, i) = d.error_history[i].dot(d.error_history[j]);
    b(i, mm) = b(mm, i) = -1.0;
  }
  Eigen::VectorXd r = Eigen::VectorXd::Zero(mm + 1);
  // The last row reads −Σ c_i = −1, and the extra unknown is the Lagrange multiplier, which the
  // sum below leaves out. Two orthogonal errors with squared norms 1 and 3 give c = 0.75 and 0.25.
  r(mm) = -1.0;
  const auto c = lu_solve(std::move(b), std::move(r));
  if (!c) return std::nullopt;
  const Eigen::MatrixXd& first = d.fock_history.front();
  Eigen::MatrixXd out = Eigen::MatrixXd::Zero(first.rows(), first.cols());
  for (size_t i = 0; i < m; ++i) {
    if (d.fock_history[i].rows() != first.rows())
      throw std::logic_error("diis::extrapolate: Fock matrices of different sizes in one history");
    out += (*c)(static_cast<Eigen::Index>(i)) * d.fock_history[i];
  }
  return out;
}

}  // namespace tessanor::qm::scf::diis
