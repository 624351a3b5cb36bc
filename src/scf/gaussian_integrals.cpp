/*
 * Fills small tables by recurrence, from which integrals over products of Cartesian Gaussians are
 * assembled. The one-dimensional tables grow from a single seed value, first in the power on the
 * left function, then in the power on the right. The Coulomb table is built level by level from
 * Boys function values supplied by the caller, following a step list that is built once and then
 * shared read-only. Powers or totals beyond the fixed array sizes throw std::logic_error before a
 * table is touched. Results go to the caller's storage, which may be reused from one primitive
 * pair to the next.
 */
#include "scf/gaussian_integrals.hpp"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "scf/constants.hpp"

namespace tessanor::scf {

namespace {
// (2l−1)!! as the product of k − 1 for k = 2l, 2l − 2, …, 2: l = 3 gives 5·3·1 = 15. For l = 0 the
// loop does not run and the result is 1, the convention (−1)!! = 1.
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

// Column j needs columns j − 1 and j − 2 complete, so i runs inside j. With la = lb = 1 the result
// is (pa·pb + 1/(2p))·s00.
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
  // The recurrences below read orders t above i + j of the previous entry and count on finding 0
  // there. A reused table would otherwise feed in values of an earlier pair. Entries outside i ≤
  // la, j ≤ lb, t ≤ la + lb keep their old contents.
  for (uint32_t i = 0; i <= la; ++i)
    for (uint32_t j = 0; j <= lb; ++j)
      for (uint32_t t = 0; t <= top; ++t) e[i][j][t] = 0.0;
  e[0][0][0] = 1.0;
  for (uint32_t i = 1; i <= la; ++i)
    for (uint32_t t = 0; t <= i; ++t) {
      double v = pa * e[i - 1][0][t];
      if (t >= 1) v += e[i - 1][0][t - 1] * h;
      // The bound keeps t + 1 within the range just zeroed, and so within the array.
      if (t < top) v += (t + 1) * e[i - 1][0][t + 1];
      e[i][0][t] = v;
    }
  // For la = lb = 1 this gives E_0 = pa·pb + h, E_1 = (pa + pb)·h and E_2 = h², with h = 1/(2p).
  // E_0 is the overlap_1d factor for s00 = 1.
  for (uint32_t i = 0; i <= la; ++i)
    for (uint32_t j = 1; j <= lb; ++j)
      for (uint32_t t = 0; t <= i + j; ++t) {
        double v = pb * e[i][j - 1][t];
        if (t >= 1) v += e[i][j - 1][t - 1] * h;
        if (t < top) v += (t + 1) * e[i][j - 1][t + 1];
        e[i][j][t] = v;
      }
}

namespace {

// One step of the R_tuv recurrences: cur[dst] = X_axis·prev[a] + mult·prev[b].
struct CoulombStep {
  // Flat offsets into HermiteCoulomb::r; the largest, 13³ − 1 = 2196, fits 16 bits. When mult is
  // 0, b is a placeholder and is not read.
  uint16_t dst, a, b;
  uint8_t axis, mult;
};

// Every (t, u, v) with 1 ≤ t + u + v ≤ kMaxHermite, ordered by total: a level
// holding totals up to m runs the first count(m) − 1 steps.
struct CoulombProgram {
  std::vector<CoulombStep> steps;
  CoulombProgram() {
    constexpr uint32_t S = HermiteCoulomb::kStride;
    const auto at = [](uint32_t t, uint32_t u, uint32_t v) { return static_cast<uint16_t>((t * S + u) * S + v); };
    for (uint32_t total = 1; total <= kMaxHermite; ++total)
      for (uint32_t t = total + 1; t-- > 0;)
        for (uint32_t u = total - t + 1; u-- > 0;) {
          const uint32_t v = total - t - u;
          CoulombStep st{at(t, u, v), 0, 0, 0, 0};
          if (t > 0) {
            // Lowers t while it is positive, then u, then v. For (2,0,0) the step is x·prev(1,0,0)
            // + 1·prev(0,0,0).
            st = {at(t, u, v), at(t - 1, u, v), t > 1 ? at(t - 2, u, v) : uint16_t{0}, 0, static_cast<uint8_t>(t - 1)};
          } else if (u > 0) {
            st = {at(t, u, v), at(t, u - 1, v), u > 1 ? at(t, u - 2, v) : uint16_t{0}, 1, static_cast<uint8_t>(u - 1)};
          } else {
            st = {at(t, u, v), at(t, u, v - 1), v > 1 ? at(t, u, v - 2) : uint16_t{0}, 2, static_cast<uint8_t>(v - 1)};
          }
          steps.push_back(st);
        }
  }
};

const CoulombProgram& coulomb_program() {
  static const CoulombProgram program;
  return program;
}

}  // namespace

// `boys` must hold l_total + 1 values. Entries of `out` with t + u + v above l_total are not
// results and must not be read.
void hermite_coulomb(uint32_t l_total, double exponent, double x, double y, double z, const double* boys,
                     HermiteCoulomb& out) {
  if (l_total > kMaxHermite) throw std::logic_error("hermite_coulomb: angular momentum too high");
  if (l_total == 0) {
    out.r[0] = boys[0];
    return;
  }
  // Level n holds R^(n)_tuv for t + u + v ≤ l_total − n; two levels suffice.
  HermiteCoulomb upper;
  HermiteCoulomb* prev = &upper;
  HermiteCoulomb* cur = &out;
  if (l_total % 2 == 1) std::swap(prev, cur);  // the last level written (n = 0) lands in `out`
  std::array<double, kMaxHermite + 1> power;
  power[0] = 1.0;
  for (uint32_t k = 1; k <= l_total; ++k) power[k] = power[k - 1] * (-2.0 * exponent);
  const double xyz[3] = {x, y, z};
  const CoulombStep* steps = coulomb_program().steps.data();
  // Runs from n = l_total down to 0. The first pass has count 0 and writes r[0] alone, so the
  // still uninitialised `prev` is not read.
  for (uint32_t n = l_total + 1; n-- > 0;) {
    double* r = cur->r.data();
    const double* q = prev->r.data();
    r[0] = power[n] * boys[n];
    const uint32_t m = l_total - n;
    // Number of triples with total ≤ m, less the (0,0,0) entry set above: m = 2 gives 10 − 1 = 9.
    // These steps read totals up to m − 1, exactly what the previous level filled.
    const size_t count = (m + 1) * (m + 2) * (m + 3) / 6 - 1;
    for (size_t i = 0; i < count; ++i) {
      const CoulombStep& st = steps[i];
      double val = xyz[st.axis] * q[st.a];
      if (st.mult != 0) val += st.mult * q[st.b];
      r[st.dst] = val;
    }
    std::swap(prev, cur);
  }
}

}  // namespace gaussian_integrals

}  // namespace tessanor::scf
