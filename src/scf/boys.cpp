#include "scf/boys.hpp"

#include <cmath>
#include <stdexcept>

#include "scf/constants.hpp"

namespace tessanor::scf::boys {
namespace {

// exp(−T)·Σ_k (2T)^k / ((2n+1)(2n+3)⋯(2n+2k+1)) and the exp(−T) it used.
double series(uint32_t n, double t, double e) {
  const double two_t = 2.0 * t;
  double term = 1.0 / (2.0 * n + 1.0);
  double sum = term;
  for (uint32_t k = 1; k <= 99; ++k) {
    term *= two_t / (2.0 * n + 2.0 * k + 1.0);
    sum += term;
    if (std::fabs(term) < 1e-15 * std::fabs(sum)) break;
  }
  return e * sum;
}

double asymptotic(uint32_t n, double t) {
  double f = kSqrtPi / (2.0 * std::sqrt(t));
  for (uint32_t m = 1; m <= n; ++m) f *= (2.0 * m - 1.0) / (2.0 * t);
  return f;
}

}  // namespace

double boys_function(uint32_t n, double t) {
  if (t < 1e-10) return 1.0 / (2.0 * n + 1.0);
  if (t > n + 30.0) return asymptotic(n, t);
  return series(n, t, std::exp(-t));
}

void boys_values(uint32_t max_n, double t, std::span<double> out) {
  if (out.size() <= max_n) throw std::logic_error("boys_values: output shorter than max_n + 1");
  if (t < 1e-10) {
    for (uint32_t m = 0; m <= max_n; ++m) out[m] = 1.0 / (2.0 * m + 1.0);
    return;
  }
  if (t > max_n + 30.0) {
    double f = kSqrtPi / (2.0 * std::sqrt(t));
    out[0] = f;
    for (uint32_t m = 1; m <= max_n; ++m) {
      f *= (2.0 * m - 1.0) / (2.0 * t);
      out[m] = f;
    }
    return;
  }
  const double e = std::exp(-t);
  out[max_n] = series(max_n, t, e);
  for (uint32_t m = max_n; m > 0; --m) out[m - 1] = (2.0 * t * out[m] + e) / (2.0 * m - 1.0);
}

double accurate_f0(double t) {
  if (t < 1e-12) return 1.0;
  return 0.5 * std::sqrt(kPi / t) * std::erf(std::sqrt(t));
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
    double f = accurate_f0(x);
    for (uint64_t m = 1; m <= n_int && f != 0.0; ++m) f *= (2.0 * static_cast<double>(m) - 1.0) / (2.0 * x);
    return f;
  }
  if (n > kExactOrderLimit) return uniform_laplace(n, x);
  if (x > n + 30.0) {
    // Upward recursion is stable once x exceeds the order: each step scales
    // the error by (2m−1)/(2x) < 1.
    const double e = std::exp(-x);
    double f = accurate_f0(x);
    for (uint64_t m = 1; m <= n_int; ++m) f = ((2.0 * static_cast<double>(m) - 1.0) * f - e) / (2.0 * x);
    return f;
  }
  return positive_series(n, x);
}

}  // namespace tessanor::scf::boys
