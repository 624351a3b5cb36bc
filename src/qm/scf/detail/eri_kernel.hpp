#pragma once
// The one Obara–Saika electron-repulsion kernel of the Gaussian-basis methods,
// shared by the integral list and its centre derivatives: Cartesian
// component tables, shell groups and their primitive pairs, the vertical
// recurrence, the horizontal transfer and the Schwarz factors.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "base/platform/types.hpp"
#include "qm/scf/boys.hpp"
#include "qm/scf/constants.hpp"
#include "qm/scf/shells.hpp"

namespace tessanor::qm::scf::two_electron::detail {


// 2π², the (ss|ss) prefactor with √(π/(p+q)) split off.
inline constexpr double kTwoPiSquared = 19.739208802178716;

// Cartesian components up to L = 3, ordered by L: s; px py pz; the six d; the
// ten f (the energy needs L ≤ 2, the centre derivatives one quantum more).
struct Cart {
  std::array<int, 3> e;
};
inline constexpr int kMaxL = 3;
inline constexpr int kComponents = 20;
inline constexpr std::array<Cart, kComponents> kCart{{{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}},
                                                      {{2, 0, 0}}, {{1, 1, 0}}, {{1, 0, 1}}, {{0, 2, 0}},
                                                      {{0, 1, 1}}, {{0, 0, 2}}, {{3, 0, 0}}, {{2, 1, 0}},
                                                      {{2, 0, 1}}, {{1, 2, 0}}, {{1, 1, 1}}, {{1, 0, 2}},
                                                      {{0, 3, 0}}, {{0, 2, 1}}, {{0, 1, 2}}, {{0, 0, 3}}}};
// First index and count of the components of angular momentum L.
inline constexpr std::array<int, kMaxL + 1> kFirst{0, 1, 4, 10};
inline constexpr std::array<int, kMaxL + 1> kCount{1, 3, 6, 10};
// Angular momentum of each component.
inline constexpr std::array<int, kComponents> kL{0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};

inline constexpr int cart_index(int x, int y, int z) {
  for (int k = 0; k < kComponents; ++k)
    if (kCart[k].e[0] == x && kCart[k].e[1] == y && kCart[k].e[2] == z) return k;
  return -1;
}

// Component minus / plus one quantum in direction d (−1 when absent).
struct Step {
  std::array<std::array<int, 3>, kComponents> down{};
  std::array<std::array<int, 3>, kComponents> up{};
  std::array<int, kComponents> dir{};  // direction the recurrence lowers
};

inline constexpr Step make_steps() {
  Step s{};
  for (int k = 0; k < kComponents; ++k) {
    s.dir[k] = -1;
    for (int d = 0; d < 3; ++d) {
      std::array<int, 3> m = kCart[k].e;
      std::array<int, 3> p = kCart[k].e;
      m[d] -= 1;
      p[d] += 1;
      s.down[k][d] = m[d] < 0 ? -1 : cart_index(m[0], m[1], m[2]);
      s.up[k][d] = (p[0] + p[1] + p[2] > kMaxL) ? -1 : cart_index(p[0], p[1], p[2]);
      if (s.dir[k] < 0 && kCart[k].e[d] > 0) s.dir[k] = d;
    }
  }
  return s;
}
inline constexpr Step kStep = make_steps();



// Consecutive shells on one centre with the same exponents and rising
// angular momentum (the s and p halves of an STO-3G sp shell) form a group:
// every primitive quartet of a group quartet feeds the integrals of all its
// s/p combinations, so its Boys values and recurrence are computed once
// instead of once per shell quartet.
inline constexpr size_t kMaxParts = 2;
inline constexpr size_t kMaxCombos = kMaxParts * kMaxParts;

struct ShellGroup {
  size_t first = 0;  // first shell
  size_t parts = 1;  // shells in the group
  int lmax = 0;
};

inline std::vector<ShellGroup> shell_groups(std::span<const Shell> shells) {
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
  double alpha_a = 0.0, alpha_b = 0.0;  // the two exponents, for the centre derivatives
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
inline constexpr double kPairCutoff = 1e-17;
// Primitive pairs whose weight c_i c_j exp(−μ R²) is below this never enter a
// quartet.
inline constexpr double kPrimitivePairCutoff = 1e-15;

inline GroupPair make_pair(std::span<const Shell> shells, const ShellGroup& ga, const ShellGroup& gb) {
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
      PrimPair pp{p, {}, {}, 0.0, a, b};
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
inline constexpr int range_first(int la) { return kFirst[la]; }
inline constexpr int range_end(int la, int lb) { return kFirst[la + lb] + kCount[la + lb]; }

// Contracted [e|f] of every combination of a group quartet:
// out[bra combination][ket combination][e][f].
using ComboEf = double[kMaxCombos][kMaxCombos][10][10];

// Components up to angular momentum L, and the recurrence's work array of one
// primitive quartet: [e|f]^(m), m ≤ ltot.
inline constexpr int components_to(int l) { return kFirst[l] + kCount[l]; }
template <int lab, int lcd, int ltot = lab + lcd>
using VrrArray = double[components_to(lab)][components_to(lcd)][ltot + 1];

// Obara–Saika vertical recurrence on centres A and C of one primitive quartet
// into v: [e|f]^(m) for e up to L = lab and f up to L = lcd whose momenta sum
// to at most ltot (the centre derivatives raise either side, never both, so
// they leave out the corner). False (v untouched) when the quartet's weight is
// below `pair_cutoff`.
template <int lab, int lcd, int ltot = lab + lcd>
bool primitive_vrr(const PrimPair& pb, const PrimPair& pk, const Vec3& a_centre, const Vec3& c_centre,
                   double pair_cutoff, VrrArray<lab, lcd, ltot>& v) {
  constexpr int ne = components_to(lab);
  constexpr int nf = components_to(lcd);
  const double p = pb.p, q = pk.p;
  const double pq = p + q;
  const double pre = (kTwoPiSquared / (p * q)) * std::sqrt(kPi / pq);
  if (std::abs(pb.largest * pk.largest * pre) < pair_cutoff) return false;
  const double rho = p * q / pq;
  double pa[3], qc[3], wp[3], wq[3], pqv[3];
  double t = 0.0;
  for (int d = 0; d < 3; ++d) {
    const double w = (p * pb.centre[d] + q * pk.centre[d]) / pq;
    pa[d] = pb.centre[d] - a_centre[d];
    qc[d] = pk.centre[d] - c_centre[d];
    wp[d] = w - pb.centre[d];
    wq[d] = w - pk.centre[d];
    pqv[d] = pb.centre[d] - pk.centre[d];
    t += pqv[d] * pqv[d];
  }
  t *= rho;
  std::array<double, ltot + 1> fm{};
  boys::boys_values(static_cast<uint32_t>(ltot), t, fm);
  for (int m = 0; m <= ltot; ++m) v[0][0][m] = pre * fm[m];
  const double o2p = 1.0 / (2.0 * p), o2q = 1.0 / (2.0 * q), o2pq = 1.0 / (2.0 * pq);
  const double rp = rho / p, rq = rho / q;
  // Bra: [e|0]^(m).
#pragma GCC unroll 20
  for (int e = 1; e < ne; ++e) {
    const int d = kStep.dir[e];
    const int e1 = kStep.down[e][d];
    const int le = kL[e];
    const int e2 = kStep.down[e1][d];
    const double n1 = kCart[e1].e[d];
    for (int m = 0; m <= ltot - le; ++m) {
      double x = pa[d] * v[e1][0][m] + wp[d] * v[e1][0][m + 1];
      if (e2 >= 0) x += n1 * o2p * (v[e2][0][m] - rp * v[e2][0][m + 1]);
      v[e][0][m] = x;
    }
  }
  // Ket: [e|f]^(m).
#pragma GCC unroll 20
  for (int f = 1; f < nf; ++f) {
    const int d = kStep.dir[f];
    const int f1 = kStep.down[f][d];
    const int lf = kL[f];
    const int f2 = kStep.down[f1][d];
    const double n1 = kCart[f1].e[d];
#pragma GCC unroll 20
    for (int e = 0; e < ne; ++e) {
      const int le = kL[e];
      if (le + lf > ltot) continue;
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
  return true;
}

// The vertical recurrence of every primitive quartet of a group quartet for
// all its combinations; the ket coefficients are folded in over the ket
// primitives and the bra ones once per bra primitive pair. The angular
// momenta are template arguments so that the loops unroll.
template <int lab, int lcd>
void contracted_vrr(const GroupPair& bra, const GroupPair& ket, std::span<const Shell> shells, double pair_cutoff,
                    ComboEf& out) {
  constexpr int ne = components_to(lab);
  constexpr int nf = components_to(lcd);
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
  VrrArray<lab, lcd> v;
  double ket_sum[kMaxCombos][10][10];
  for (const PrimPair& pb : bra.prims) {
    for (size_t ck = 0; ck < nkc; ++ck)
      for (int e = 0; e < ne; ++e)
        for (int f = f_lo[ck]; f < f_hi[ck]; ++f) ket_sum[ck][e][f] = 0.0;
    bool any = false;
    for (const PrimPair& pk : ket.prims) {
      if (!primitive_vrr<lab, lcd>(pb, pk, A.center, C.center, pair_cutoff, v)) continue;
      any = true;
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

inline void contracted_vrr(const GroupPair& bra, const GroupPair& ket, std::span<const Shell> shells,
                           double pair_cutoff, ComboEf& out) {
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

// What the centre derivatives of a group quartet start from: its contracted
// [e|f] one quantum beyond the energy's on each side, once with the
// coefficients alone and once each with 2α of centre A, of centre B and of
// centre C folded in (∂/∂A_i of x_A^n e^(−α r_A²) is 2α x_A^(n+1) − n x_A^(n−1)).
using WideEf = double[kMaxCombos][kMaxCombos][kComponents][kComponents];
struct DerivativeEf {
  WideEf plain, by_a, by_b, by_c;
};

// Rows of [e|f] a combination's derivatives read: the unraised transfers from
// one quantum below its lower momentum (`lo`) or from it (`first`), the
// raised ones from one above (`raised`), up to its momenta's sum (`mid`) or
// one beyond (`hi`).
struct DerivativeRange {
  int lo, first, raised, mid, hi;
};
inline DerivativeRange derivative_range(int l1, int l2) {
  return {kFirst[l1 > 0 ? l1 - 1 : 0], kFirst[l1], kFirst[l1 + 1], range_end(l1, l2), components_to(l1 + l2 + 1)};
}

template <int lab, int lcd>
void contracted_vrr_derivative(const GroupPair& bra, const GroupPair& ket, std::span<const Shell> shells,
                               double pair_cutoff, DerivativeEf& out) {
  constexpr int ne = components_to(lab + 1), ne_mid = components_to(lab);
  constexpr int nf = components_to(lcd + 1), nf_mid = components_to(lcd);
  const Shell& A = shells[bra.a.first];
  const Shell& C = shells[ket.a.first];
  const size_t nbc = bra.combos(), nkc = ket.combos();
  // Only the combinations the list holds (a ≥ b) are transferred.
  std::array<DerivativeRange, kMaxCombos> er{}, fr{};
  std::array<bool, kMaxCombos> bra_used{}, ket_used{};
  for (size_t c = 0; c < nbc; ++c) {
    er[c] = derivative_range(static_cast<int>(shells[bra.shell_a[c]].l), static_cast<int>(shells[bra.shell_b[c]].l));
    bra_used[c] = bra.shell_a[c] >= bra.shell_b[c];
  }
  for (size_t c = 0; c < nkc; ++c) {
    fr[c] = derivative_range(static_cast<int>(shells[ket.shell_a[c]].l), static_cast<int>(shells[ket.shell_b[c]].l));
    ket_used[c] = ket.shell_a[c] >= ket.shell_b[c];
  }
  for (size_t cb = 0; cb < nbc; ++cb)
    for (size_t ck = 0; ck < nkc; ++ck) {
      if (!bra_used[cb] || !ket_used[ck]) continue;
      const DerivativeRange& e = er[cb];
      const DerivativeRange& f = fr[ck];
      for (int i = e.lo; i < e.mid; ++i)
        for (int j = f.lo; j < f.mid; ++j) out.plain[cb][ck][i][j] = 0.0;
      for (int i = e.first; i < e.hi; ++i)
        for (int j = f.first; j < f.mid; ++j) out.by_a[cb][ck][i][j] = out.by_b[cb][ck][i][j] = 0.0;
      for (int i = e.first; i < e.mid; ++i)
        for (int j = f.raised; j < f.hi; ++j) out.by_c[cb][ck][i][j] = 0.0;
    }
  VrrArray<lab + 1, lcd + 1, lab + lcd + 1> v;
  // Over the ket primitives: Σ c_k [e|f] (raised bra rows, unraised ket rows)
  // and Σ 2γ c_k [e|f] (unraised bra rows, raised ket rows).
  double ket_sum[kMaxCombos][ne][nf_mid], ket_c[kMaxCombos][ne_mid][nf];
  for (const PrimPair& pb : bra.prims) {
    for (size_t ck = 0; ck < nkc; ++ck) {
      if (!ket_used[ck]) continue;
      for (int e = 0; e < ne; ++e)
        for (int f = fr[ck].lo; f < fr[ck].mid; ++f) ket_sum[ck][e][f] = 0.0;
      for (int e = 0; e < ne_mid; ++e)
        for (int f = fr[ck].raised; f < fr[ck].hi; ++f) ket_c[ck][e][f] = 0.0;
    }
    bool any = false;
    for (const PrimPair& pk : ket.prims) {
      // The energy's own screening, so that the gradient is that of the
      // energy as computed.
      if (!primitive_vrr<lab + 1, lcd + 1, lab + lcd + 1>(pb, pk, A.center, C.center, pair_cutoff, v)) continue;
      any = true;
      const double two_c = 2.0 * pk.alpha_a;
      for (size_t ck = 0; ck < nkc; ++ck) {
        const double w = pk.factor[ck];
        if (w == 0.0 || !ket_used[ck]) continue;
        const double wc = w * two_c;
        for (int e = 0; e < ne; ++e)
          for (int f = fr[ck].lo; f < fr[ck].mid; ++f) ket_sum[ck][e][f] += w * v[e][f][0];
        for (int e = 0; e < ne_mid; ++e)
          for (int f = fr[ck].raised; f < fr[ck].hi; ++f) ket_c[ck][e][f] += wc * v[e][f][0];
      }
    }
    if (!any) continue;
    const double two_a = 2.0 * pb.alpha_a, two_b = 2.0 * pb.alpha_b;
    for (size_t cb = 0; cb < nbc; ++cb) {
      const double w = pb.factor[cb];
      if (w == 0.0 || !bra_used[cb]) continue;
      const double wa = w * two_a, wb = w * two_b;
      const DerivativeRange& e = er[cb];
      for (size_t ck = 0; ck < nkc; ++ck) {
        if (!ket_used[ck]) continue;
        const DerivativeRange& f = fr[ck];
        for (int i = e.lo; i < e.mid; ++i)
          for (int j = f.lo; j < f.mid; ++j) out.plain[cb][ck][i][j] += w * ket_sum[ck][i][j];
        for (int i = e.first; i < e.hi; ++i)
          for (int j = f.first; j < f.mid; ++j) {
            const double k = ket_sum[ck][i][j];
            out.by_b[cb][ck][i][j] += wb * k;
            if (i >= e.raised) out.by_a[cb][ck][i][j] += wa * k;
          }
        for (int i = e.first; i < e.mid; ++i)
          for (int j = f.raised; j < f.hi; ++j) out.by_c[cb][ck][i][j] += w * ket_c[ck][i][j];
      }
    }
  }
}

inline void contracted_vrr_derivative(const GroupPair& bra, const GroupPair& ket, std::span<const Shell> shells,
                                      double pair_cutoff, DerivativeEf& out) {
  switch ((bra.a.lmax + bra.b.lmax) * 3 + ket.a.lmax + ket.b.lmax) {
    case 0: return contracted_vrr_derivative<0, 0>(bra, ket, shells, pair_cutoff, out);
    case 1: return contracted_vrr_derivative<0, 1>(bra, ket, shells, pair_cutoff, out);
    case 2: return contracted_vrr_derivative<0, 2>(bra, ket, shells, pair_cutoff, out);
    case 3: return contracted_vrr_derivative<1, 0>(bra, ket, shells, pair_cutoff, out);
    case 4: return contracted_vrr_derivative<1, 1>(bra, ket, shells, pair_cutoff, out);
    case 5: return contracted_vrr_derivative<1, 2>(bra, ket, shells, pair_cutoff, out);
    case 6: return contracted_vrr_derivative<2, 0>(bra, ket, shells, pair_cutoff, out);
    case 7: return contracted_vrr_derivative<2, 1>(bra, ket, shells, pair_cutoff, out);
    default: return contracted_vrr_derivative<2, 2>(bra, ket, shells, pair_cutoff, out);
  }
}

// One element (a b|c d) of a quartet by horizontal transfer from its
// contracted [e|f]: components a, b, c, d of any angular momentum whose sums
// stay within the table; AB = A − B, CD = C − D.
inline double transferred(const WideEf& ef, size_t cb, size_t ck, int a, int b, int c, int d, const double* ab,
                          const double* cd) {
  if (d > 0) {
    const int i = kStep.dir[d];
    const int d1 = kStep.down[d][i];
    return transferred(ef, cb, ck, a, b, kStep.up[c][i], d1, ab, cd) + cd[i] * transferred(ef, cb, ck, a, b, c, d1, ab, cd);
  }
  if (b > 0) {
    const int i = kStep.dir[b];
    const int b1 = kStep.down[b][i];
    return transferred(ef, cb, ck, kStep.up[a][i], b1, c, 0, ab, cd) + ab[i] * transferred(ef, cb, ck, a, b1, c, 0, ab, cd);
  }
  return ef[cb][ck][a][c];
}

// (ab|cd) block of the shell quartet A B C D from its contracted [e|f],
// indexed ((a·nB + b)·nC + c)·nD + d.
inline void horizontal_transfer(const Shell& A, const Shell& B, const Shell& C, const Shell& D, const double (&ef)[10][10],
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
inline void set_schwarz(std::span<const Shell> shells, GroupPair& pair) {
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
inline bool canonical(const GroupPair& pair, size_t c) { return pair.shell_a[c] >= pair.shell_b[c]; }

inline double largest_schwarz(const GroupPair& pair) {
  double s = 0.0;
  for (size_t c = 0; c < pair.combos(); ++c)
    if (canonical(pair, c)) s = std::max(s, pair.schwarz[c]);
  return s;
}


}  // namespace tessanor::qm::scf::two_electron::detail
