#include "qm/scf/two_electron.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include <fmt/format.h>

#include "base/platform/checked.hpp"
#include "base/platform/interrupt.hpp"
#include "base/platform/pool.hpp"
#include "qm/scf/boys.hpp"
#include "qm/scf/constants.hpp"

namespace tessanor::qm::scf::two_electron {

std::optional<size_t> eri_list_length(size_t n) {
  const auto np1 = base::platform::checked_add(n, 1);
  if (!np1) return std::nullopt;
  const auto nn = base::platform::checked_mul(n, *np1);
  if (!nn) return std::nullopt;
  const size_t m = *nn / 2;
  const auto mp1 = base::platform::checked_add(m, 1);
  if (!mp1) return std::nullopt;
  const auto mm = base::platform::checked_mul(m, *mp1);
  if (!mm) return std::nullopt;
  return *mm / 2;
}

size_t max_functions_for_bytes(size_t max_bytes) {
  size_t n = 0;
  for (;;) {
    const auto len = eri_list_length(n + 1);
    if (!len) break;
    const auto bytes = base::platform::checked_mul(*len, sizeof(double));
    if (!bytes || *bytes > max_bytes) break;
    ++n;
  }
  return n;
}

std::expected<void, std::string> check_eri_memory(size_t n) {
  constexpr size_t kMaxBytes = size_t{4} << 30;
  static const size_t max_n = max_functions_for_bytes(kMaxBytes);
  if (n > max_n)
    return std::unexpected(
        fmt::format("too many basis functions for in-memory two-electron integrals: {} (at most {})", n, max_n));
  return {};
}

namespace {

// 2π², the (ss|ss) prefactor with √(π/(p+q)) split off.
constexpr double kTwoPiSquared = 19.739208802178716;

double dist2(const Vec3& a, const Vec3& b) {
  double s = 0.0;
  for (int d = 0; d < 3; ++d) s += (a[d] - b[d]) * (a[d] - b[d]);
  return s;
}

// Cartesian components up to L = 2, ordered by L: s; px py pz; the six d.
struct Cart {
  std::array<int, 3> e;
};
constexpr std::array<Cart, 10> kCart{{{{0, 0, 0}},
                                      {{1, 0, 0}},
                                      {{0, 1, 0}},
                                      {{0, 0, 1}},
                                      {{2, 0, 0}},
                                      {{1, 1, 0}},
                                      {{1, 0, 1}},
                                      {{0, 2, 0}},
                                      {{0, 1, 1}},
                                      {{0, 0, 2}}}};
// First index and count of the components of angular momentum L.
constexpr std::array<int, 3> kFirst{0, 1, 4};
constexpr std::array<int, 3> kCount{1, 3, 6};

constexpr int cart_index(int x, int y, int z) {
  for (int k = 0; k < 10; ++k)
    if (kCart[k].e[0] == x && kCart[k].e[1] == y && kCart[k].e[2] == z) return k;
  return -1;
}

// Component minus / plus one quantum in direction d (−1 when absent).
struct Step {
  std::array<std::array<int, 3>, 10> down{};
  std::array<std::array<int, 3>, 10> up{};
  std::array<int, 10> dir{};  // direction the recurrence lowers
};

constexpr Step make_steps() {
  Step s{};
  for (int k = 0; k < 10; ++k) {
    s.dir[k] = -1;
    for (int d = 0; d < 3; ++d) {
      std::array<int, 3> m = kCart[k].e;
      std::array<int, 3> p = kCart[k].e;
      m[d] -= 1;
      p[d] += 1;
      s.down[k][d] = m[d] < 0 ? -1 : cart_index(m[0], m[1], m[2]);
      s.up[k][d] = (p[0] + p[1] + p[2] > 2) ? -1 : cart_index(p[0], p[1], p[2]);
      if (s.dir[k] < 0 && kCart[k].e[d] > 0) s.dir[k] = d;
    }
  }
  return s;
}
constexpr Step kStep = make_steps();

constexpr int kMaxM = 5;

// One primitive pair of a shell pair: exponent sum, centre and the product
// of the coefficients with the Gaussian-product factor.
struct PrimPair {
  double p;
  std::array<double, 3> centre;
  double factor;
};

struct ShellPair {
  size_t a, b;
  std::vector<PrimPair> prims;
};

// Primitive quartets whose weight is below this are dropped: with at most 81
// primitive quartets per shell quartet the dropped part stays near 1e-15.
constexpr double kPairCutoff = 1e-17;
// Primitive pairs whose weight c_i c_j exp(−μ R²) is below this never enter a
// quartet.
constexpr double kPrimitivePairCutoff = 1e-15;

ShellPair make_pair(std::span<const Shell> shells, size_t ia, size_t ib) {
  const auto& A = shells[ia];
  const auto& B = shells[ib];
  ShellPair sp{ia, ib, {}};
  double r2 = 0.0;
  for (int d = 0; d < 3; ++d) r2 += (A.center[d] - B.center[d]) * (A.center[d] - B.center[d]);
  const size_t na = std::min(A.exponents.size(), A.coefficients.size());
  const size_t nb = std::min(B.exponents.size(), B.coefficients.size());
  for (size_t i = 0; i < na; ++i) {
    for (size_t j = 0; j < nb; ++j) {
      const double a = A.exponents[i], b = B.exponents[j];
      const double p = a + b;
      const double k = std::exp(-(a * b / p) * r2);
      PrimPair pp{p, {}, A.coefficients[i] * B.coefficients[j] * k};
      // Tight primitives on different atoms barely overlap: such a pair adds
      // below 1e-15 relative to any integral it enters.
      if (std::abs(pp.factor) < kPrimitivePairCutoff) continue;
      for (int d = 0; d < 3; ++d) pp.centre[d] = (a * A.center[d] + b * B.center[d]) / p;
      sp.prims.push_back(pp);
    }
  }
  return sp;
}

// Contracted (e0|f0) for bra components L ≤ lab and ket components L ≤ lcd,
// by the Obara–Saika vertical recurrence on centres A and C.
// The angular momenta are template arguments so that the loops unroll.
template <int lab, int lcd>
void contracted_vrr(const ShellPair& bra, const ShellPair& ket, const Shell& A, const Shell& C,
                    double (&out)[10][10]) {
  constexpr int ne = kFirst[lab] + kCount[lab];
  constexpr int nf = kFirst[lcd] + kCount[lcd];
  for (int e = 0; e < ne; ++e)
    for (int f = 0; f < nf; ++f) out[e][f] = 0.0;
  constexpr int ltot = lab + lcd;
  double v[10][10][kMaxM];
  std::array<double, kMaxM> fm{};
  for (const PrimPair& pb : bra.prims) {
    for (const PrimPair& pk : ket.prims) {
      const double p = pb.p, q = pk.p;
      const double pq = p + q;
      const double pre = pb.factor * pk.factor * (kTwoPiSquared / (p * q)) * std::sqrt(kPi / pq);
      if (std::abs(pre) < kPairCutoff) continue;
      const double rho = p * q / pq;
      double pa[3], qc[3], wp[3], wq[3], pqv[3];
      double t = 0.0;
      for (int d = 0; d < 3; ++d) {
        const double w = (p * pb.centre[d] + q * pk.centre[d]) / pq;
        pa[d] = pb.centre[d] - A.center[d];
        qc[d] = pk.centre[d] - C.center[d];
        wp[d] = w - pb.centre[d];
        wq[d] = w - pk.centre[d];
        pqv[d] = pb.centre[d] - pk.centre[d];
        t += pqv[d] * pqv[d];
      }
      t *= rho;
      boys::boys_values(static_cast<uint32_t>(ltot), t, fm);
      for (int m = 0; m <= ltot; ++m) v[0][0][m] = pre * fm[m];
      const double o2p = 1.0 / (2.0 * p), o2q = 1.0 / (2.0 * q), o2pq = 1.0 / (2.0 * pq);
      const double rp = rho / p, rq = rho / q;
      // Bra: [e|0]^(m).
#pragma GCC unroll 10
      for (int e = 1; e < ne; ++e) {
        const int d = kStep.dir[e];
        const int e1 = kStep.down[e][d];
        const int le = (e < 4) ? 1 : 2;
        const int e2 = kStep.down[e1][d];
        const double n1 = kCart[e1].e[d];
        for (int m = 0; m <= ltot - le; ++m) {
          double x = pa[d] * v[e1][0][m] + wp[d] * v[e1][0][m + 1];
          if (e2 >= 0) x += n1 * o2p * (v[e2][0][m] - rp * v[e2][0][m + 1]);
          v[e][0][m] = x;
        }
      }
      // Ket: [e|f]^(m).
#pragma GCC unroll 10
      for (int f = 1; f < nf; ++f) {
        const int d = kStep.dir[f];
        const int f1 = kStep.down[f][d];
        const int lf = (f < 4) ? 1 : 2;
        const int f2 = kStep.down[f1][d];
        const double n1 = kCart[f1].e[d];
#pragma GCC unroll 10
        for (int e = 0; e < ne; ++e) {
          const int le = (e == 0) ? 0 : (e < 4 ? 1 : 2);
          const int e1 = kStep.down[e][d];
          const double ne_d = kCart[e].e[d];
          for (int m = 0; m <= ltot - le - lf; ++m) {
            double x = qc[d] * v[e][f1][m] + wq[d] * v[e][f1][m + 1];
            if (f2 >= 0) x += n1 * o2q * (v[e][f2][m] - rq * v[e][f2][m + 1]);
            if (e1 >= 0) x += ne_d * o2pq * v[e1][f1][m + 1];
            v[e][f][m] = x;
          }
        }
      }
      for (int e = 0; e < ne; ++e)
        for (int f = 0; f < nf; ++f) out[e][f] += v[e][f][0];
    }
  }
}

void contracted_vrr(const ShellPair& bra, const ShellPair& ket, const Shell& A, const Shell& C,
                    int lab, int lcd, double (&out)[10][10]) {
  switch (lab * 3 + lcd) {
    case 0: return contracted_vrr<0, 0>(bra, ket, A, C, out);
    case 1: return contracted_vrr<0, 1>(bra, ket, A, C, out);
    case 2: return contracted_vrr<0, 2>(bra, ket, A, C, out);
    case 3: return contracted_vrr<1, 0>(bra, ket, A, C, out);
    case 4: return contracted_vrr<1, 1>(bra, ket, A, C, out);
    case 5: return contracted_vrr<1, 2>(bra, ket, A, C, out);
    case 6: return contracted_vrr<2, 0>(bra, ket, A, C, out);
    case 7: return contracted_vrr<2, 1>(bra, ket, A, C, out);
    default: return contracted_vrr<2, 2>(bra, ket, A, C, out);
  }
}

// (ab|cd) block of one shell quartet, indexed ((a·nB + b)·nC + c)·nD + d.
void quartet_block(std::span<const Shell> shells, const ShellPair& bra, const ShellPair& ket,
                   double* block) {
  const auto& A = shells[bra.a];
  const auto& B = shells[bra.b];
  const auto& C = shells[ket.a];
  const auto& D = shells[ket.b];
  const int la = A.l, lb = B.l, lc = C.l, ld = D.l;
  double ef[10][10];
  contracted_vrr(bra, ket, A, C, la + lb, lc + ld, ef);
  // Horizontal transfer to B: (a b| f) for the ket components f used below.
  const int nf = kFirst[lc + ld] + kCount[lc + ld];
  double ab[3][3][10];
  const int na = kCount[la], nb = kCount[lb];
  for (int ia = 0; ia < na; ++ia) {
    const int ea = kFirst[la] + ia;
    for (int ib = 0; ib < nb; ++ib) {
      for (int f = 0; f < nf; ++f) {
        if (lb == 0) {
          ab[ia][ib][f] = ef[ea][f];
        } else {
          ab[ia][ib][f] = ef[kStep.up[ea][ib]][f] + (A.center[ib] - B.center[ib]) * ef[ea][f];
        }
      }
    }
  }
  const int nc = kCount[lc], nd = kCount[ld];
  for (int ia = 0; ia < na; ++ia) {
    for (int ib = 0; ib < nb; ++ib) {
      const double* row = ab[ia][ib];
      for (int ic = 0; ic < nc; ++ic) {
        const int fc = kFirst[lc] + ic;
        for (int id = 0; id < nd; ++id) {
          const double val =
              ld == 0 ? row[fc] : row[kStep.up[fc][id]] + (C.center[id] - D.center[id]) * row[fc];
          block[((ia * nb + ib) * nc + ic) * nd + id] = val;
        }
      }
    }
  }
}

// Largest |(ab|ab)| over the components of a shell pair, square-rooted.
double schwarz_factor(std::span<const Shell> shells, const ShellPair& pair) {
  double block[81];
  quartet_block(shells, pair, pair, block);
  const size_t m = shell_size(shells[pair.a]) * shell_size(shells[pair.b]);
  double q = 0.0;
  for (size_t ab = 0; ab < m; ++ab) q = std::max(q, std::fabs(block[ab * m + ab]));
  return std::sqrt(q);
}

}  // namespace

std::vector<double> build_eri_list(std::span<const Shell> shells) {
  const size_t n = function_count(shells);
  const auto len = eri_list_length(n);
  if (!len) throw std::length_error("two-electron integral list too long");
  std::vector<double> eri(*len, 0.0);
  const auto offsets = shell_offsets(shells);
  const size_t ns = shells.size();
  std::vector<ShellPair> pairs;
  pairs.reserve(ns * (ns + 1) / 2);
  for (size_t i = 0; i < ns; ++i)
    for (size_t j = 0; j <= i; ++j) pairs.push_back(make_pair(shells, i, j));
  std::vector<double> schwarz(pairs.size());
  base::platform::parallel_for(pairs.size(), 16, [&](size_t k) { schwarz[k] = schwarz_factor(shells, pairs[k]); });

  base::platform::parallel_for(pairs.size(), 1, [&](size_t pq) {
    base::platform::check_interrupt();
    const ShellPair& bra = pairs[pq];
    const size_t na = shell_size(shells[bra.a]), nb = shell_size(shells[bra.b]);
    double block[81];
    for (size_t rs = 0; rs <= pq; ++rs) {
      if (schwarz[pq] * schwarz[rs] < kSchwarzThreshold) continue;
      const ShellPair& ket = pairs[rs];
      quartet_block(shells, bra, ket, block);
      const size_t nc = shell_size(shells[ket.a]), nd = shell_size(shells[ket.b]);
      for (size_t a = 0; a < na; ++a)
        for (size_t b = 0; b < nb; ++b)
          for (size_t c = 0; c < nc; ++c)
            for (size_t d = 0; d < nd; ++d)
              eri[eri_index(offsets[bra.a] + a, offsets[bra.b] + b, offsets[ket.a] + c, offsets[ket.b] + d)] =
                  block[((a * nb + b) * nc + c) * nd + d];
    }
  });
  return eri;
}

double eri_ssss(double alpha_a, const Vec3& center_a, double alpha_b, const Vec3& center_b, double alpha_c,
                const Vec3& center_c, double alpha_d, const Vec3& center_d) {
  const double p = alpha_a + alpha_b, q = alpha_c + alpha_d;
  Vec3 pc, qc;
  for (int k = 0; k < 3; ++k) {
    pc[k] = (alpha_a * center_a[k] + alpha_b * center_b[k]) / p;
    qc[k] = (alpha_c * center_c[k] + alpha_d * center_d[k]) / q;
  }
  const double t = (p * q / (p + q)) * dist2(pc, qc);
  // 2π^(5/2) as this function has always written it, one unit in the last
  // place below the correctly rounded 34.986836655249725.
  return 34.98683665524972 / (p * q * std::sqrt(p + q)) * std::exp(-(alpha_a * alpha_b / p) * dist2(center_a, center_b)) *
         std::exp(-(alpha_c * alpha_d / q) * dist2(center_c, center_d)) * boys::f0(t);
}

double schwarz_bound_ssss(double alpha, const Vec3& center_a, double beta, const Vec3& center_b) {
  const double p = alpha + beta;
  Vec3 pc;
  for (int k = 0; k < 3; ++k) pc[k] = (alpha * center_a[k] + beta * center_b[k]) / p;
  const double rho = p * p / (2.0 * p);
  const double t = rho * dist2(pc, pc);  // 0 for finite input, NaN otherwise
  const double k = std::exp(-(alpha * beta / p) * dist2(center_a, center_b));
  return std::sqrt(std::fabs(k * (34.98683665524972 / (p * p * std::sqrt(2.0 * p))) * k * boys::f0(t)));
}

}  // namespace tessanor::qm::scf::two_electron
