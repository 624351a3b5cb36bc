#include <cmath>
#include <stdexcept>

#include "hf/integrals.hpp"

#include "hf/scf.hpp"

namespace tessanor::hf::fock {

Eigen::MatrixXd build_fock(const Eigen::MatrixXd& h, const Eigen::MatrixXd& p, std::span<const double> eri) {
  const size_t n = static_cast<size_t>(h.rows());
  if (n == 0) return h;
  const auto need = integrals::eri_list_length(n);
  if (!need || eri.size() < *need || p.rows() != h.rows() || p.cols() != h.rows() || h.cols() != h.rows())
    throw std::invalid_argument("build_fock: matrix sizes and integral list do not match");
  // One pass over the unique integrals (ij|kl), i ≥ j, k ≥ l, ij ≥ kl, in list
  // order. Each value stands for its distinct permutations: the weight halves
  // for every coincident index pair, and J and K are gathered into one
  // triangle-agnostic buffer each and symmetrised at the end.
  Eigen::MatrixXd j = Eigen::MatrixXd::Zero(n, n);
  Eigen::MatrixXd k = Eigen::MatrixXd::Zero(n, n);
  const double* pd = p.data();
  double* jd = j.data();
  double* kd = k.data();
  size_t ij = 0;
  for (size_t a = 0; a < n; ++a) {
    for (size_t b = 0; b <= a; ++b, ++ij) {
      const double* row = eri.data() + ij * (ij + 1) / 2;
      const double pab = pd[a * n + b];
      size_t kl = 0;
      double jab = 0.0;
      for (size_t c = 0; c <= a; ++c) {
        const size_t dmax = (c == a) ? b : c;
        for (size_t d = 0; d <= dmax; ++d, ++kl) {
          double v = row[kl];
          if (a == b) v *= 0.5;
          if (c == d) v *= 0.5;
          if (kl == ij) v *= 0.5;
          jab += 4.0 * v * pd[c * n + d];
          jd[c * n + d] += 4.0 * v * pab;
          const double v2 = 2.0 * v;
          kd[a * n + c] += v2 * pd[b * n + d];
          kd[b * n + c] += v2 * pd[a * n + d];
          kd[a * n + d] += v2 * pd[b * n + c];
          kd[b * n + d] += v2 * pd[a * n + c];
        }
      }
      jd[a * n + b] += jab;
    }
  }
  Eigen::MatrixXd g = 0.5 * (j + j.transpose()) - 0.25 * (k + k.transpose());
  return h + g;
}

double electronic_energy(const Eigen::MatrixXd& p, const Eigen::MatrixXd& h, const Eigen::MatrixXd& f) {
  if (p.size() == 0) return 0.0;
  return 0.5 * (p.array() * (h + f).array()).sum();
}

}  // namespace tessanor::hf::fock
