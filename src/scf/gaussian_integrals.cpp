#include "scf/gaussian_integrals.hpp"

#include <cmath>
#include <stdexcept>

#include "scf/constants.hpp"

namespace tessanor::scf {

namespace {
double double_factorial_odd(uint32_t l) {
  double r = 1.0;
  for (uint32_t k = 2 * l; k > 1; k -= 2) r *= static_cast<double>(k - 1);
  return r;
}
}  // namespace

double primitive_norm(double alpha, uint32_t lx, uint32_t ly, uint32_t lz) {
  const uint32_t l = lx + ly + lz;
  return std::pow(2.0 * alpha / kPi, 0.75) * std::pow(4.0 * alpha, l * 0.5) /
         std::sqrt(double_factorial_odd(lx) * double_factorial_odd(ly) * double_factorial_odd(lz));
}

namespace gaussian_integrals {

double overlap_1d(uint32_t la, uint32_t lb, double pa, double pb, double p, double s00) {
  if (la > kMaxPower || lb > kMaxPower) throw std::logic_error("overlap_1d: Cartesian power too high");
  double s[kMaxPower + 1][kMaxPower + 1] = {};
  const double h = 1.0 / (2.0 * p);
  s[0][0] = s00;
  if (la >= 1) s[1][0] = pa * s[0][0];
  for (uint32_t i = 2; i <= la; ++i) s[i][0] = pa * s[i - 1][0] + ((i - 1) * h) * s[i - 2][0];
  for (uint32_t j = 1; j <= lb; ++j)
    for (uint32_t i = 0; i <= la; ++i) {
      double v = pb * s[i][j - 1];
      if (j >= 2) v += ((j - 1) * h) * s[i][j - 2];
      if (i >= 1) v += (i * h) * s[i - 1][j - 1];
      s[i][j] = v;
    }
  return s[la][lb];
}

void hermite_table(uint32_t la, uint32_t lb, double pa, double pb, double p, HermiteTable& out) {
  if (la > kMaxPower || lb > kMaxPower) throw std::logic_error("hermite_table: Cartesian power too high");
  auto& e = out.e;
  const uint32_t top = la + lb;
  const double h = 1.0 / (2.0 * p);
  for (uint32_t i = 0; i <= la; ++i)
    for (uint32_t j = 0; j <= lb; ++j)
      for (uint32_t t = 0; t <= top; ++t) e[i][j][t] = 0.0;
  e[0][0][0] = 1.0;
  for (uint32_t i = 1; i <= la; ++i)
    for (uint32_t t = 0; t <= i; ++t) {
      double v = pa * e[i - 1][0][t];
      if (t >= 1) v += e[i - 1][0][t - 1] * h;
      if (t < top) v += (t + 1) * e[i - 1][0][t + 1];
      e[i][0][t] = v;
    }
  for (uint32_t i = 0; i <= la; ++i)
    for (uint32_t j = 1; j <= lb; ++j)
      for (uint32_t t = 0; t <= i + j; ++t) {
        double v = pb * e[i][j - 1][t];
        if (t >= 1) v += e[i][j - 1][t - 1] * h;
        if (t < top) v += (t + 1) * e[i][j - 1][t + 1];
        e[i][j][t] = v;
      }
}

void hermite_coulomb(uint32_t l_total, double exponent, double x, double y, double z, const double* boys,
                     HermiteCoulomb& out) {
  if (l_total > kMaxHermite) throw std::logic_error("hermite_coulomb: angular momentum too high");
  constexpr uint32_t S = HermiteCoulomb::kStride;
  // Level n holds R^(n)_tuv for t + u + v ≤ l_total − n; two levels suffice.
  HermiteCoulomb upper;
  HermiteCoulomb* prev = &upper;
  HermiteCoulomb* cur = &out;
  if (l_total % 2 == 1) std::swap(prev, cur);  // the last level written (n = 0) lands in `out`
  std::array<double, kMaxHermite + 1> power;
  power[0] = 1.0;
  for (uint32_t k = 1; k <= l_total; ++k) power[k] = power[k - 1] * (-2.0 * exponent);
  for (uint32_t n = l_total + 1; n-- > 0;) {
    auto& r = cur->r;
    const auto& q = prev->r;
    r[0] = power[n] * boys[n];
    const uint32_t m = l_total - n;
    for (uint32_t t = 0; t <= m; ++t)
      for (uint32_t u = 0; t + u <= m; ++u)
        for (uint32_t v = 0; t + u + v <= m; ++v) {
          if (t + u + v == 0) continue;
          double val;
          if (t > 0) {
            val = x * q[((t - 1) * S + u) * S + v];
            if (t > 1) val += (t - 1) * q[((t - 2) * S + u) * S + v];
          } else if (u > 0) {
            val = y * q[(t * S + u - 1) * S + v];
            if (u > 1) val += (u - 1) * q[(t * S + u - 2) * S + v];
          } else {
            val = z * q[(t * S + u) * S + v - 1];
            if (v > 1) val += (v - 1) * q[(t * S + u) * S + v - 2];
          }
          r[(t * S + u) * S + v] = val;
        }
    std::swap(prev, cur);
  }
}

}  // namespace gaussian_integrals

}  // namespace tessanor::scf
