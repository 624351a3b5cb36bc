/*
 * Expands the occupation step in Chebyshev polynomials and sums the series either as a number or
 * as a matrix. electron_count needs only the traces, so trying a chemical potential costs no
 * matrix product, while density_matrix repeats the full recursion once the potential is settled.
 * Given the same f and g, the trace of the matrix equals that count up to rounding.
 */
#include "qm/kpm/density.hpp"

#include <cmath>
#include <numbers>

#include "base/platform/interrupt.hpp"
#include "qm/kpm/chebyshev.hpp"

namespace tessanor::qm::kpm {

std::vector<double> fermi_step_coefficients(size_t m, double h, double c, double mu) {
  std::vector<double> a(m, 0.0);
  if (m == 0) return a;
  const size_t nodes = 4 * m;
  const double kk = static_cast<double>(nodes);
  for (size_t j = 0; j < nodes; ++j) {
    const double x = std::cos((static_cast<double>(j) + 0.5) * std::numbers::pi / kk);
    const double e = c + h * x;
    // A node exactly at μ counts half. Since f depends only on which side of μ a node lies, the
    // coefficients change in jumps as μ passes nodes.
    const double f = e < mu ? 1.0 : (e > mu ? 0.0 : 0.5);
    double t_prev = 1.0, t = x;
    a[0] += f;
    for (size_t k = 1; k < m; ++k) {
      if (k > 1) {
        const double next = 2.0 * x * t - t_prev;
        t_prev = t;
        t = next;
      }
      a[k] += f * t;
    }
  }
  for (double& v : a) v *= 2.0 / kk;
  // T_0 has twice the norm of the other polynomials, so its weight is halved: with μ above the
  // window every f is 1, the sum 4m is scaled to 2, and a[0] becomes 1.
  a[0] *= 0.5;
  return a;
}

double electron_count(std::span<const double> traces, std::span<const double> f, std::span<const double> g) {
  double sum = 0.0;
  for (size_t k = 0; k < traces.size(); ++k) sum += g[k] * f[k] * traces[k];
  return 2.0 * sum;
}

// M must already be rescaled into [−1, 1], and g must be at least as long as f. Entries are needed
// here, not just traces, so each term from k = 2 on takes its own product.
Eigen::MatrixXd density_matrix(const Eigen::MatrixXd& m, std::span<const double> f, std::span<const double> g) {
  const Eigen::Index n = m.rows();
  const size_t terms = f.size();
  Eigen::MatrixXd p = Eigen::MatrixXd::Zero(n, n);
  if (terms == 0) return p;
  Eigen::MatrixXd t0 = Eigen::MatrixXd::Identity(n, n);
  p += (g[0] * f[0]) * t0;
  if (terms == 1) return 2.0 * p;
  Eigen::MatrixXd mm = m;
  flush_negligible(mm);
  Eigen::MatrixXd t1 = mm;
  p += (g[1] * f[1]) * t1;
  Eigen::MatrixXd t2(n, n);
  for (size_t k = 2; k < terms; ++k) {
    base::platform::check_interrupt();
    t2.noalias() = mm * t1;
    t2 *= 2.0;
    t2 -= t0;
    flush_negligible(t2);
    p += (g[k] * f[k]) * t2;
    std::swap(t0, t1);
    std::swap(t1, t2);
  }
  return 2.0 * p;
}

}  // namespace tessanor::qm::kpm
