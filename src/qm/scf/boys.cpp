#include "qm/scf/boys.hpp"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "qm/scf/constants.hpp"

namespace tessanor::qm::scf::boys {

namespace {

// F_n on a grid T_i = i·h for the integral kernels, filled once from the
// positive series summed to full precision at the top order and the stable
// downward recursion below it. A seventh-order Taylor step from the nearest
// grid point (|ΔT| ≤ h/2) then gives F_n(T) to a few units in the last place
// without summing a series per call.
struct TaylorGrid {
  static constexpr double kStep = 1.0 / 32.0;
  static constexpr uint32_t kTerms = 7;
  static constexpr uint32_t kOrders = 12 + kTerms;  // orders 0 … 12 + kTerms − 1
  static constexpr double kTop = 12.0 + 30.0 + 1.0;     // the series regime of the highest order
  static constexpr size_t kPoints = static_cast<size_t>(kTop / kStep) + 2;
  std::vector<double> f;  // [point · kOrders + order]

  TaylorGrid() : f(kPoints * kOrders) {
    for (size_t i = 0; i < kPoints; ++i) {
      const double t = static_cast<double>(i) * kStep;
      double* row = f.data() + i * kOrders;
      const double n = kOrders - 1;
      double term = 1.0 / (2.0 * n + 1.0), sum = term;
      for (double k = 1.0; term > 1e-18 * sum; k += 1.0) {
        term *= 2.0 * t / (2.0 * n + 2.0 * k + 1.0);
        sum += term;
      }
      const double e = std::exp(-t);
      row[kOrders - 1] = e * sum;
      for (uint32_t m = kOrders - 1; m > 0; --m) row[m - 1] = (2.0 * t * row[m] + e) / (2.0 * m - 1.0);
    }
  }

  double value(uint32_t n, double t) const {
    const auto i = static_cast<size_t>(t / kStep + 0.5);
    const double dt = static_cast<double>(i) * kStep - t;  // −ΔT
    const double* row = f.data() + i * kOrders + n;
    // Σ_k F_(n+k)(T_i) (−ΔT)^k / k!, Horner from the highest term.
    static constexpr double kInv[kTerms] = {1.0, 1.0, 1.0 / 2.0, 1.0 / 3.0, 1.0 / 4.0, 1.0 / 5.0, 1.0 / 6.0};
    double v = row[kTerms - 1];
    for (uint32_t k = kTerms - 1; k > 0; --k) v = row[k - 1] + v * (dt * kInv[k]);
    return v;
  }
};

const TaylorGrid& taylor_grid() {
  // Never destroyed: a call still running on another thread when the
  // process exits (a daemon thread) must not find it freed.
  static const TaylorGrid& grid = *new TaylorGrid();
  return grid;
}

}  // namespace

void boys_values(uint32_t max_n, double t, std::span<double> out) {
  if (out.size() <= max_n) throw std::logic_error("boys_values: output shorter than max_n + 1");
  if (std::isnan(t)) {
    for (uint32_t m = 0; m <= max_n; ++m) out[m] = t;
    return;
  }
  if (t < 1e-10) {
    for (uint32_t m = 0; m <= max_n; ++m) out[m] = 1.0 / (2.0 * m + 1.0);
    return;
  }
  if (t > max_n + 30.0) {
    double f = kSqrtPi / (2.0 * std::sqrt(t));
    const double half_inv_t = 0.5 / t;
    out[0] = f;
    for (uint32_t m = 1; m <= max_n; ++m) {
      f *= (2.0 * m - 1.0) * half_inv_t;
      out[m] = f;
    }
    return;
  }
  if (max_n + TaylorGrid::kTerms > TaylorGrid::kOrders) throw std::logic_error("boys_values: order too high");
  const double e = std::exp(-t);
  out[max_n] = taylor_grid().value(max_n, t);
  // 1/(2m − 1): multiplications keep the dependent chain short.
  static constexpr double kInvOdd[13] = {0.0,       1.0,        1.0 / 3.0,  1.0 / 5.0,  1.0 / 7.0,
                                         1.0 / 9.0, 1.0 / 11.0, 1.0 / 13.0, 1.0 / 15.0, 1.0 / 17.0,
                                         1.0 / 19.0, 1.0 / 21.0, 1.0 / 23.0};
  const double two_t = 2.0 * t;
  for (uint32_t m = max_n; m > 0; --m) out[m - 1] = (two_t * out[m] + e) * kInvOdd[m];
}

double f0(double t) {
  double v[1];
  boys_values(0, t, v);
  return v[0];
}

namespace {

// Orders up to this bound use exact summation or recursion; their work is at
// most about this many steps. Larger orders near the transition use the
// uniform approximation.
constexpr double kExactOrderLimit = 65536.0;

// exp(−x)·Σ_k (2x)^k / ((2n+1)(2n+3)⋯): every term positive, no cancellation.
double positive_series(double n, double x) {
  const double two_x = 2.0 * x;
  double term = 1.0 / (2.0 * n + 1.0);
  double sum = term;
  for (double k = 1.0;; k += 1.0) {
    term *= two_x / (2.0 * n + 2.0 * k + 1.0);
    sum += term;
    if (term < 1e-17 * sum) break;
  }
  return std::exp(-x) * sum;
}

// ½·∫₀^∞ exp(−(n+½)u − x e^(−u)) du with x e^(−u) expanded to second order
// about u = 0: relative error O(1/n), used only for n > kExactOrderLimit.
double uniform_laplace(double n, double x) {
  const double b = n + 0.5 - x;
  const double s = std::sqrt(2.0 * x);
  const double z = b / s;
  if (z > 5.0) {
    // exp(z²)·erfc(z) by its asymptotic series, so nothing overflows.
    const double iz2 = 1.0 / (z * z);
    const double scaled = (1.0 - 0.5 * iz2 + 0.75 * iz2 * iz2 - 1.875 * iz2 * iz2 * iz2) / (z * kSqrtPi);
    return 0.5 * std::exp(-x) * std::sqrt(kPi) / s * scaled;
  }
  return 0.5 * std::exp(-x + z * z) * std::sqrt(kPi) / s * std::erfc(z);
}

}  // namespace

double accurate_boys_function(uint64_t n_int, double x) {
  const double n = static_cast<double>(n_int);
  if (x < 1e-12) return 1.0 / (2.0 * n + 1.0);
  if (std::isnan(x)) return x;
  if (x > 2.0 * n + 50.0) {
    // γ(n+½, x) equals Γ(n+½) to far below double precision here: the
    // asymptotic product, stopped once it underflows (bounded work).
    double f = f0(x);
    for (uint64_t m = 1; m <= n_int && f != 0.0; ++m) f *= (2.0 * static_cast<double>(m) - 1.0) / (2.0 * x);
    return f;
  }
  if (n > kExactOrderLimit) return uniform_laplace(n, x);
  if (x > n + 30.0) {
    // Upward recursion is stable once x exceeds the order: each step scales
    // the error by (2m−1)/(2x) < 1.
    const double e = std::exp(-x);
    double f = f0(x);
    for (uint64_t m = 1; m <= n_int; ++m) f = ((2.0 * static_cast<double>(m) - 1.0) * f - e) / (2.0 * x);
    return f;
  }
  return positive_series(n, x);
}

}  // namespace tessanor::qm::scf::boys
