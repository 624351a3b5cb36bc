/*
 * Turns a dense symmetric matrix into Chebyshev trace moments and a density of states.
 * spectral_window bounds the eigenvalues, rescale_hamiltonian maps them into [−1, 1], where the
 * recursion stays bounded, and chebyshev_traces runs on the result. dos_on_grid then sums the
 * moments, damped by jackson_kernel, at each energy. The functions share no state, so the caller
 * has to hand the same window to the rescaling and to dos_on_grid.
 */
#include "qm/kpm/chebyshev.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include "base/platform/interrupt.hpp"

namespace tessanor::qm::kpm {

void flush_negligible(Eigen::MatrixXd& t) {
  double* p = t.data();
  for (Eigen::Index i = 0; i < t.size(); ++i)
    if (std::abs(p[i]) < kNegligible) p[i] = 0.0;
}

// Needs at least one row: with none, the infinite starting bounds are never replaced and the
// window comes out as NaN.
SpectralWindow spectral_window(const Eigen::MatrixXd& m) {
  double lower = std::numeric_limits<double>::infinity();
  double upper = -std::numeric_limits<double>::infinity();
  for (Eigen::Index i = 0; i < m.rows(); ++i) {
    double radius = 0.0;
    for (Eigen::Index j = 0; j < m.cols(); ++j)
      if (j != i) radius += std::abs(m(i, j));
    lower = std::min(lower, m(i, i) - radius);
    upper = std::max(upper, m(i, i) + radius);
  }
  // The margin keeps eigenvalues off x = ±1, where the density's 1/√(1 − x²) diverges. Bounds of
  // −20 and 0 give a pad of 0.2, so the window is [−20.2, 0.2] with c = −10 and h = 10.2.
  const double pad = (upper - lower) * 0.01;
  SpectralWindow w{lower - pad, upper + pad, 0.0, 0.0};
  w.c = (w.a + w.b) / 2.0;
  w.h = (w.b - w.a) / 2.0;
  // A 1 × 1 matrix holding −13.6 has equal bounds and no pad, so h = 0; it ends up with [−18.6,
  // −8.6] and h = 5.
  if (w.h < kMinHalfWidth) {
    w.a = w.c - kMinHalfWidth;
    w.b = w.c + kMinHalfWidth;
    w.c = (w.a + w.b) / 2.0;
    w.h = (w.b - w.a) / 2.0;
  }
  return w;
}

Eigen::MatrixXd rescale_hamiltonian(const Eigen::MatrixXd& h, double a, double b) {
  Eigen::MatrixXd out = h;
  out.diagonal().array() -= (a + b) / 2.0;
  out /= (b - a) / 2.0;
  return out;
}

// The factor for k = 0 is 1, so damping leaves the zeroth moment alone, and later ones shrink: n =
// 4 and c = cot(π/4) = 1 give 0.25 at k = 2.
std::vector<double> jackson_kernel(double n, double c, size_t start, size_t end) {
  std::vector<double> g;
  if (end <= start) return g;
  g.reserve(end - start);
  for (size_t k = start; k < end; ++k) {
    const double kk = static_cast<double>(k);
    const double angle = std::numbers::pi * kk / n;
    g.push_back(((n - kk) * std::cos(angle) + std::sin(angle) * c) / n);
  }
  return g;
}

// Only traces are needed, and T_j T_i = ½ (T_{i+j} + T_{|i−j|}) gives two of
// them per new matrix: Tr T_2j = 2 ⟨T_j, T_j⟩ − n and Tr T_2j+1 =
// 2 ⟨T_j+1, T_j⟩ − Tr T_1 (⟨A, B⟩ = Σ A_ij B_ij, the trace of A B for
// symmetric matrices). About count/2 products instead of count − 2.
std::vector<double> chebyshev_traces(const Eigen::MatrixXd& m, size_t count) {
  std::vector<double> traces(count, 0.0);
  const Eigen::Index n = m.rows();
  const double dim = static_cast<double>(n);
  if (count == 0) return traces;
  traces[0] = dim;
  if (count == 1) return traces;
  traces[1] = m.trace();
  Eigen::MatrixXd mm = m;
  flush_negligible(mm);
  Eigen::MatrixXd t0 = Eigen::MatrixXd::Identity(n, n);  // T_{j−1}
  Eigen::MatrixXd t1 = mm;                                // T_j
  Eigen::MatrixXd t2(n, n);
  // For count = 5, j = 1 fills trace 2 from T_1, one product makes T_2, and j = 2 fills traces 3
  // and 4 before the break.
  for (size_t j = 1;; ++j) {
    // The lower guard skips j = 1, whose odd index is 1: that trace is already set and is itself
    // the term subtracted here.
    if (2 * j - 1 >= 2 && 2 * j - 1 < count) traces[2 * j - 1] = 2.0 * t1.cwiseProduct(t0).sum() - traces[1];
    if (2 * j < count) traces[2 * j] = 2.0 * t1.cwiseProduct(t1).sum() - dim;
    if (2 * j + 1 >= count) break;
    base::platform::check_interrupt();
    t2.noalias() = mm * t1;
    t2 *= 2.0;
    t2 -= t0;
    flush_negligible(t2);
    // After both swaps t0 holds T_j, t1 holds T_{j+1}, and t2 is the old T_{j−1} buffer, free to
    // be overwritten by the next product without a new allocation.
    std::swap(t0, t1);
    std::swap(t1, t2);
  }
  return traces;
}

std::vector<double> dos_grid() {
  std::vector<double> e(kGridPoints);
  for (size_t i = 0; i < kGridPoints; ++i) e[i] = -30.0 + static_cast<double>(i) * (35.0 / 499.0);
  return e;
}

std::vector<double> dos_on_grid(const std::vector<double>& energies, const std::vector<double>& moments,
                                const std::vector<double>& jackson, const SpectralWindow& w, double n) {
  std::vector<double> dos(energies.size(), 0.0);
  if (moments.empty()) return dos;
  for (size_t i = 0; i < energies.size(); ++i) {
    const double x = (energies[i] - w.c) / w.h;
    // Written as a negation so that a NaN x is skipped as well; the edges go too, as the square
    // root below would be 0 there.
    if (!(std::abs(x) < 1.0)) continue;
    double s = jackson[0] * moments[0];
    double t_prev = 1.0, t = x;
    for (size_t k = 1; k < moments.size(); ++k) {
      if (k > 1) {
        const double next = 2.0 * x * t - t_prev;
        t_prev = t;
        t = next;
      }
      s += 2.0 * jackson[k] * moments[k] * t;
    }
    const double rho = n * s / (std::numbers::pi * w.h * std::sqrt(1.0 - x * x));
    dos[i] = rho > 0.0 ? rho : 0.0;
  }
  return dos;
}

}  // namespace tessanor::qm::kpm
