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

// Consecutive shells on one centre with the same exponents and rising
// angular momentum (the s and p halves of an STO-3G sp shell) form a group:
// every primitive quartet of a group quartet feeds the integrals of all its
// s/p combinations, so its Boys values and recurrence are computed once
// instead of once per shell quartet.
constexpr size_t kMaxParts = 2;
constexpr size_t kMaxCombos = kMaxParts * kMaxParts;

struct ShellGroup {
  size_t first = 0;  // first shell
  size_t parts = 1;  // shells in the group
  int lmax = 0;
};

std::vector<ShellGroup> shell_groups(std::span<const Shell> shells) {
  std::vector<ShellGroup> groups;
  for (size_t i = 0; i < shells.size(); ++i) {
    if (!groups.empty()) {
      ShellGroup& g = groups.back();
      const Shell& last = shells[g.first + g.parts - 1];
      const Shell& s = shells[i];
      const bool same = g.parts < kMaxParts && s.atom_index == last.atom_index && s.center == last.center &&
                        s.l > last.l && s.exponents == last.exponents &&
                        s.coefficients.size() == last.coefficients.size();
      if (same) {
        ++g.parts;
        g.lmax = static_cast<int>(s.l);
        continue;
      }
    }
    groups.push_back({i, 1, static_cast<int>(shells[i].l)});
  }
  return groups;
}

// One primitive pair of a group pair: exponent sum, centre, and for each
// combination (part of A, part of B) the product of the coefficients with
// the Gaussian-product factor.
struct PrimPair {
  double p;
  std::array<double, 3> centre;
  std::array<double, kMaxCombos> factor;
  double largest;  // max |factor|
};

struct GroupPair {
  ShellGroup a, b;
  std::vector<PrimPair> prims;
  // Per combination: the shells it pairs, and its Schwarz factor.
  std::array<size_t, kMaxCombos> shell_a{}, shell_b{};
  std::array<double, kMaxCombos> schwarz{};
  size_t combos() const { return a.parts * b.parts; }
};

// Primitive quartets whose weight is below this are dropped: with at most 81
// primitive quartets per shell quartet the dropped part stays near 1e-15.
constexpr double kPairCutoff = 1e-17;
// Primitive pairs whose weight c_i c_j exp(−μ R²) is below this never enter a
// quartet.
constexpr double kPrimitivePairCutoff = 1e-15;

GroupPair make_pair(std::span<const Shell> shells, const ShellGroup& ga, const ShellGroup& gb) {
  const auto& A = shells[ga.first];
  const auto& B = shells[gb.first];
  GroupPair gp{ga, gb, {}, {}, {}, {}};
  for (size_t i = 0; i < ga.parts; ++i)
    for (size_t j = 0; j < gb.parts; ++j) {
      gp.shell_a[i * gb.parts + j] = ga.first + i;
      gp.shell_b[i * gb.parts + j] = gb.first + j;
    }
  double r2 = 0.0;
  for (int d = 0; d < 3; ++d) r2 += (A.center[d] - B.center[d]) * (A.center[d] - B.center[d]);
  const size_t na = std::min(A.exponents.size(), A.coefficients.size());
  const size_t nb = std::min(B.exponents.size(), B.coefficients.size());
  for (size_t i = 0; i < na; ++i) {
    for (size_t j = 0; j < nb; ++j) {
      const double a = A.exponents[i], b = B.exponents[j];
      const double p = a + b;
      const double k = std::exp(-(a * b / p) * r2);
      PrimPair pp{p, {}, {}, 0.0};
      for (size_t c = 0; c < gp.combos(); ++c) {
        const double f = shells[gp.shell_a[c]].coefficients[i] * shells[gp.shell_b[c]].coefficients[j] * k;
        // Tight primitives on different atoms barely overlap: such a pair
        // adds below 1e-15 relative to any integral it enters.
        pp.factor[c] = std::abs(f) < kPrimitivePairCutoff ? 0.0 : f;
        pp.largest = std::max(pp.largest, std::abs(pp.factor[c]));
      }
      if (pp.largest == 0.0) continue;
      for (int d = 0; d < 3; ++d) pp.centre[d] = (a * A.center[d] + b * B.center[d]) / p;
      gp.prims.push_back(pp);
    }
  }
  return gp;
}

// Components of the (e| rows the horizontal transfer of a shell pair with
// angular momenta la, lb reads: L from la to la + lb.
constexpr int range_first(int la) { return kFirst[la]; }
constexpr int range_end(int la, int lb) { return kFirst[la + lb] + kCount[la + lb]; }

// Contracted [e|f] of every combination of a group quartet:
// out[bra combination][ket combination][e][f].
using ComboEf = double[kMaxCombos][kMaxCombos][10][10];

// Obara–Saika vertical recurrence on centres A and C, once per primitive
// quartet for all combinations; the ket coefficients are folded in over the
// ket primitives and the bra ones once per bra primitive pair. The angular
// momenta are template arguments so that the loops unroll.
template <int lab, int lcd>
void contracted_vrr(const GroupPair& bra, const GroupPair& ket, std::span<const Shell> shells, double pair_cutoff,
                    ComboEf& out) {
  constexpr int ne = kFirst[lab] + kCount[lab];
  constexpr int nf = kFirst[lcd] + kCount[lcd];
  constexpr int ltot = lab + lcd;
  const Shell& A = shells[bra.a.first];
  const Shell& C = shells[ket.a.first];
  const size_t nbc = bra.combos(), nkc = ket.combos();
  std::array<int, kMaxCombos> e_lo{}, e_hi{}, f_lo{}, f_hi{};
  for (size_t c = 0; c < nbc; ++c) {
    const auto la = static_cast<int>(shells[bra.shell_a[c]].l), lb = static_cast<int>(shells[bra.shell_b[c]].l);
    e_lo[c] = range_first(la);
    e_hi[c] = range_end(la, lb);
  }
  for (size_t c = 0; c < nkc; ++c) {
    const auto lc = static_cast<int>(shells[ket.shell_a[c]].l), ld = static_cast<int>(shells[ket.shell_b[c]].l);
    f_lo[c] = range_first(lc);
    f_hi[c] = range_end(lc, ld);
  }
  for (size_t cb = 0; cb < nbc; ++cb)
    for (size_t ck = 0; ck < nkc; ++ck)
      for (int e = 0; e < ne; ++e)
        for (int f = 0; f < nf; ++f) out[cb][ck][e][f] = 0.0;
  double v[10][10][kMaxM];
  double ket_sum[kMaxCombos][10][10];
  std::array<double, kMaxM> fm{};
  for (const PrimPair& pb : bra.prims) {
    for (size_t ck = 0; ck < nkc; ++ck)
      for (int e = 0; e < ne; ++e)
        for (int f = f_lo[ck]; f < f_hi[ck]; ++f) ket_sum[ck][e][f] = 0.0;
    bool any = false;
    for (const PrimPair& pk : ket.prims) {
      const double p = pb.p, q = pk.p;
      const double pq = p + q;
      const double pre = (kTwoPiSquared / (p * q)) * std::sqrt(kPi / pq);
      if (std::abs(pb.largest * pk.largest * pre) < pair_cutoff) continue;
      any = true;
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
      for (size_t ck = 0; ck < nkc; ++ck) {
        const double w = pk.factor[ck];
        if (w == 0.0) continue;
        for (int e = 0; e < ne; ++e)
          for (int f = f_lo[ck]; f < f_hi[ck]; ++f) ket_sum[ck][e][f] += w * v[e][f][0];
      }
    }
    if (!any) continue;
    for (size_t cb = 0; cb < nbc; ++cb) {
      const double w = pb.factor[cb];
      if (w == 0.0) continue;
      for (size_t ck = 0; ck < nkc; ++ck)
        for (int e = e_lo[cb]; e < e_hi[cb]; ++e)
          for (int f = f_lo[ck]; f < f_hi[ck]; ++f) out[cb][ck][e][f] += w * ket_sum[ck][e][f];
    }
  }
}

void contracted_vrr(const GroupPair& bra, const GroupPair& ket, std::span<const Shell> shells, double pair_cutoff,
                    ComboEf& out) {
  switch ((bra.a.lmax + bra.b.lmax) * 3 + ket.a.lmax + ket.b.lmax) {
    case 0: return contracted_vrr<0, 0>(bra, ket, shells, pair_cutoff, out);
    case 1: return contracted_vrr<0, 1>(bra, ket, shells, pair_cutoff, out);
    case 2: return contracted_vrr<0, 2>(bra, ket, shells, pair_cutoff, out);
    case 3: return contracted_vrr<1, 0>(bra, ket, shells, pair_cutoff, out);
    case 4: return contracted_vrr<1, 1>(bra, ket, shells, pair_cutoff, out);
    case 5: return contracted_vrr<1, 2>(bra, ket, shells, pair_cutoff, out);
    case 6: return contracted_vrr<2, 0>(bra, ket, shells, pair_cutoff, out);
    case 7: return contracted_vrr<2, 1>(bra, ket, shells, pair_cutoff, out);
    default: return contracted_vrr<2, 2>(bra, ket, shells, pair_cutoff, out);
  }
}

// (ab|cd) block of the shell quartet A B C D from its contracted [e|f],
// indexed ((a·nB + b)·nC + c)·nD + d.
void horizontal_transfer(const Shell& A, const Shell& B, const Shell& C, const Shell& D, const double (&ef)[10][10],
                         double* block) {
  const auto la = static_cast<int>(A.l), lb = static_cast<int>(B.l), lc = static_cast<int>(C.l),
             ld = static_cast<int>(D.l);
  // Horizontal transfer to B: (a b| f) for the ket components f used below.
  const int f_lo = kFirst[lc], f_hi = range_end(lc, ld);
  double ab[3][3][10];
  const int na = kCount[la], nb = kCount[lb];
  for (int ia = 0; ia < na; ++ia) {
    const int ea = kFirst[la] + ia;
    for (int ib = 0; ib < nb; ++ib) {
      for (int f = f_lo; f < f_hi; ++f) {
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

// Sets the Schwarz factor of every combination of a group pair: the square
// root of the largest |(ab|ab)| over its components.
void set_schwarz(std::span<const Shell> shells, GroupPair& pair) {
  // Every primitive quartet counts here: a pair of tiny overlap has a tiny
  // (ab|ab), yet (ab|cd) against a compact cd can be many orders larger, so
  // an absolute cut would screen out integrals of 1e-8.
  ComboEf ef;
  contracted_vrr(pair, pair, shells, 0.0, ef);
  double block[81];
  for (size_t c = 0; c < pair.combos(); ++c) {
    const Shell& A = shells[pair.shell_a[c]];
    const Shell& B = shells[pair.shell_b[c]];
    horizontal_transfer(A, B, A, B, ef[c][c], block);
    const size_t m = shell_size(A) * shell_size(B);
    double q = 0.0;
    for (size_t ab = 0; ab < m; ++ab) q = std::max(q, std::fabs(block[ab * m + ab]));
    pair.schwarz[c] = std::sqrt(q);
  }
}

// A combination of a group pair enters the list when its shells are in the
// list's order (a ≥ b); within one group the reversed pair is the same.
bool canonical(const GroupPair& pair, size_t c) { return pair.shell_a[c] >= pair.shell_b[c]; }

double largest_schwarz(const GroupPair& pair) {
  double s = 0.0;
  for (size_t c = 0; c < pair.combos(); ++c)
    if (canonical(pair, c)) s = std::max(s, pair.schwarz[c]);
  return s;
}

}  // namespace

std::vector<double> build_eri_list(std::span<const Shell> shells) {
  const size_t n = function_count(shells);
  const auto len = eri_list_length(n);
  if (!len) throw std::length_error("two-electron integral list too long");
  std::vector<double> eri(*len, 0.0);
  const auto offsets = shell_offsets(shells);
  const std::vector<ShellGroup> groups = shell_groups(shells);
  const size_t ng = groups.size();
  std::vector<GroupPair> pairs;
  pairs.reserve(ng * (ng + 1) / 2);
  for (size_t i = 0; i < ng; ++i)
    for (size_t j = 0; j <= i; ++j) pairs.push_back(make_pair(shells, groups[i], groups[j]));
  base::platform::parallel_for(pairs.size(), 16, [&](size_t k) { set_schwarz(shells, pairs[k]); });
  std::vector<double> schwarz(pairs.size());
  for (size_t k = 0; k < pairs.size(); ++k) schwarz[k] = largest_schwarz(pairs[k]);

  // Each slot belongs to one unordered pair of group pairs, so one task
  // writes it: the list does not depend on the thread count.
  base::platform::parallel_for(pairs.size(), 1, [&](size_t pq) {
    base::platform::check_interrupt();
    const GroupPair& bra = pairs[pq];
    ComboEf ef;
    double block[81];
    for (size_t rs = 0; rs <= pq; ++rs) {
      if (schwarz[pq] * schwarz[rs] < kSchwarzThreshold) continue;
      const GroupPair& ket = pairs[rs];
      contracted_vrr(bra, ket, shells, kPairCutoff, ef);
      for (size_t cb = 0; cb < bra.combos(); ++cb) {
        if (!canonical(bra, cb)) continue;
        const size_t sa = bra.shell_a[cb], sb = bra.shell_b[cb];
        const size_t na = shell_size(shells[sa]), nb = shell_size(shells[sb]);
        for (size_t ck = 0; ck < ket.combos(); ++ck) {
          if (!canonical(ket, ck) || (rs == pq && ck > cb)) continue;
          if (bra.schwarz[cb] * ket.schwarz[ck] < kSchwarzThreshold) continue;
          const size_t sc = ket.shell_a[ck], sd = ket.shell_b[ck];
          horizontal_transfer(shells[sa], shells[sb], shells[sc], shells[sd], ef[cb][ck], block);
          const size_t nc = shell_size(shells[sc]), nd = shell_size(shells[sd]);
          for (size_t a = 0; a < na; ++a)
            for (size_t b = 0; b < nb; ++b)
              for (size_t c = 0; c < nc; ++c)
                for (size_t d = 0; d < nd; ++d)
                  eri[eri_index(offsets[sa] + a, offsets[sb] + b, offsets[sc] + c, offsets[sd] + d)] =
                      block[((a * nb + b) * nc + c) * nd + d];
        }
      }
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
