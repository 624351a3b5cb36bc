/*
 * Stateless steps of a closed-shell calculation: the overlap gives a basis, matrices are carried
 * into it, and orbital coefficients become a density whose change and energy are summed element by
 * element. Matrices passed together must agree in shape.
 */
#include "qm/scf/blocks.hpp"

#include <cmath>
#include <stdexcept>

#include "base/platform/orthogonalizer.hpp"

namespace tessanor::qm::scf {

namespace orthogonalization {

std::expected<Eigen::MatrixXd, std::string> orthogonalizer(const Eigen::MatrixXd& overlap) {
  return base::platform::canonical_orthogonalizer(overlap, kLinearDependenceThreshold,
                                            "overlap matrix holds a value that is not a finite number");
}

// A dropped direction shrinks the result: with x of 7 × 6, a 7 × 7 matrix becomes 6 × 6.
Eigen::MatrixXd transform(const Eigen::MatrixXd& a, const Eigen::MatrixXd& x) {
  const Eigen::MatrixXd xa = x.transpose() * a;
  return xa * x;
}

}  // namespace orthogonalization

namespace density_matrix {

Eigen::MatrixXd build_density(const Eigen::MatrixXd& c, size_t n_occ) {
  // Keeps k below within the columns of c; n_occ = 0 passes and gives a zero matrix.
  if (n_occ > static_cast<size_t>(c.cols())) throw std::logic_error("build_density: more occupied orbitals than columns");
  const Eigen::Index r = c.rows();
  const auto occ = static_cast<Eigen::Index>(n_occ);
  Eigen::MatrixXd p = Eigen::MatrixXd::Zero(r, r);
  for (Eigen::Index i = 0; i < r; ++i)
    for (Eigen::Index j = 0; j <= i; ++j) {
      double s = 0.0;
      for (Eigen::Index k = 0; k < occ; ++k) s += c(i, k) * c(j, k);
      // Two electrons per orbital: a single orbital (0.6, 0.8) gives 0.72, 0.96 and 1.28.
      p(i, j) = p(j, i) = 2.0 * s;
    }
  return p;
}

double density_rms_change(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
  const Eigen::Index r = a.rows();
  // Avoids 0/0, whose NaN would fail any threshold comparison.
  if (r == 0) return 0.0;
  double s = 0.0;
  for (Eigen::Index j = 0; j < a.cols(); ++j)
    for (Eigen::Index i = 0; i < r; ++i) {
      const double d = a(i, j) - b(i, j);
      s += d * d;
    }
  return std::sqrt(s / static_cast<double>(r * r));
}

}  // namespace density_matrix

std::vector<double> nuclear_charges(std::span<const uint8_t> elements) {
  return {elements.begin(), elements.end()};
}

namespace energy {

double electronic_energy(const Eigen::MatrixXd& p, const Eigen::MatrixXd& h, const Eigen::MatrixXd& f) {
  double s = 0.0;
  for (Eigen::Index j = 0; j < p.cols(); ++j)
    for (Eigen::Index i = 0; i < p.rows(); ++i) s += p(i, j) * (h(i, j) + f(i, j));
  // F contains H plus the electron repulsion, so the sum holds H twice and each electron pair
  // twice; the half corrects both.
  return 0.5 * s;
}

}  // namespace energy

}  // namespace tessanor::qm::scf
