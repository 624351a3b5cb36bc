/*
 * Computes the unique two-electron integrals over contracted s and p shells into one packed list,
 * and checks beforehand whether such a list fits a memory limit. build_eri_list forms all shell
 * pairs, then takes each couple of pairs through quartet_block, in parallel. There a vertical
 * recurrence, seeded with Boys function values, raises angular momentum on the first centre of
 * each side, and a horizontal step shifts part of it to the second. The Boys values come mostly
 * from a table that is filled before use and only read by the tasks.
 */
#include "hf/integrals.hpp"

#include <array>
#include <cmath>
#include <fmt/format.h>

#include "platform/checked.hpp"
#include "platform/pool.hpp"

namespace tessanor::hf::integrals {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPiSquared = 19.739208802178716;
// Above this argument the asymptotic form replaces the series.
constexpr double kAsymptoticFrom = 30.0;

// (2m − 1)!! / 2^(m+1) for m = 0 … 4, with (−1)!! = 1.
constexpr std::array<double, 5> kAsymptoticFactor{0.5, 0.25, 0.375, 0.9375, 3.28125};

// F_m(t) as exp(−t) times a series of positive terms, so nothing cancels. Terms grow until k is
// near t and then fall, which 100 steps cover for t up to 30. For m = 0 and t = 1 the terms 1,
// 0.667, 0.267, 0.076, … add up to 2.0301, giving 0.7468.
double boys_series(unsigned m, double t) {
  const double t0 = 1.0 / (2.0 * m + 1.0);
  double term = t0;
  double sum = t0;
  for (unsigned k = 1; k < 100; ++k) {
    term *= t / (m + k + 0.5);
    sum += term;
    if (std::abs(term) < 1e-15 * std::abs(sum)) break;
  }
  return std::exp(-t) * sum;
}

// The leading term for large t, √(π / t^(2m+1)) times the tabulated factor. What it leaves out is
// of the order of exp(−t), about 1e-13 at t = 30. m must not exceed 4, the last entry of the
// factor table.
double boys_asymptotic(unsigned m, double t) {
  double tm = 1.0;
  for (unsigned k = 0; k < m; ++k) tm *= t;
  return kAsymptoticFactor[m] * std::sqrt(kPi / (tm * tm * t));
}

}  // namespace

double boys(unsigned m, double t) {
  if (t < 1e-15) return 1.0 / (2.0 * m + 1.0);
  if (t <= kAsymptoticFrom) return boys_series(m, t);
  return boys_asymptotic(m, t);
}

namespace {

// F_k at the grid points T_g = g·h, k = 0 … kTableOrders−1, filled once from
// the series. Between grid points a Taylor expansion around the nearest one,
// F_m(T) = Σ_j F_{m+j}(T_g) (−ΔT)^j / j!, with |ΔT| ≤ h/2 and seven terms,
// leaves a remainder below (h/2)^7/7! ≈ 1e-15 of F_m.
constexpr double kGridStep = 0.05;
constexpr int kGridPoints = 601;  // up to T = 30
constexpr int kTaylorTerms = 7;
constexpr int kTableOrders = 5 + kTaylorTerms;

struct BoysTable {
  std::vector<double> f;  // f[g * kTableOrders + k]
  BoysTable() : f(static_cast<size_t>(kGridPoints) * kTableOrders) {
    for (int g = 0; g < kGridPoints; ++g) {
      const double t = g * kGridStep;
      for (int k = 0; k < kTableOrders; ++k) {
        double v;
        if (t < 1e-15) {
          v = 1.0 / (2.0 * k + 1.0);
        } else {
          // The series of the Part, run for orders above four as well.
          const double t0 = 1.0 / (2.0 * k + 1.0);
          double term = t0, sum = t0;
          for (int j = 1; j < 200; ++j) {
            term *= t / (k + j + 0.5);
            sum += term;
            if (std::abs(term) < 1e-17 * std::abs(sum)) break;
          }
          v = std::exp(-t) * sum;
        }
        f[static_cast<size_t>(g) * kTableOrders + k] = v;
      }
    }
  }
};

// Filled by dynamic initialisation, so boys_all needs this object to exist before it is called
// with a t inside the grid.
const BoysTable kBoysTable;

}  // namespace

// Gives F_0 … F_mmax at one t; mmax may be at most 4 and out must hold mmax + 1 values. Inside the
// grid only the top order is expanded from the table, and the lower ones follow by recurrence.
void boys_all(unsigned mmax, double t, double* out) {
  if (t < 1e-15) {
    for (unsigned m = 0; m <= mmax; ++m) out[m] = 1.0 / (2.0 * m + 1.0);
    return;
  }
  if (t > kAsymptoticFrom) {
    // Each order of the asymptotic form is the previous one times (2m − 1)/(2T).
    const double half_inv_t = 0.5 / t;
    out[0] = 0.5 * std::sqrt(kPi / t);
    for (unsigned m = 1; m <= mmax; ++m) out[m] = out[m - 1] * ((2.0 * m - 1.0) * half_inv_t);
    return;
  }
  static constexpr std::array<double, kTaylorTerms> kInv{1.0, 1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 5, 1.0 / 6, 1.0 / 7};
  static constexpr std::array<double, 5> kInvOdd{0.0, 1.0, 1.0 / 3, 1.0 / 5, 1.0 / 7};
  // Rounds to the nearest grid point: t = 1.02 gives g = 20 and dt = −0.02, and t = 30 gives g =
  // 600, the last row.
  const int g = static_cast<int>(t / kGridStep + 0.5);
  const double dt = g * kGridStep - t;
  const double* row = kBoysTable.f.data() + static_cast<size_t>(g) * kTableOrders;
  double acc = 0.0, power = 1.0;
  for (int j = 0; j < kTaylorTerms; ++j) {
    acc += row[mmax + j] * power;
    power *= dt * kInv[j];
  }
  out[mmax] = acc;
  const double e = std::exp(-t);
  // F_{m−1} = (2t·F_m + exp(−t)) / (2m − 1). Going down adds positive numbers; going up would
  // subtract nearly equal ones at small t and lose digits.
  for (unsigned m = mmax; m > 0; --m) out[m - 1] = (2.0 * t * out[m] + e) * kInvOdd[m];
}

// There are n(n + 1)/2 function pairs, and the same formula is applied again to the pairs: n = 7
// gives 28 pairs and 406 integrals. Both products are even, so halving is exact. An overflow in
// any step gives nullopt.
std::optional<size_t> eri_list_length(size_t n) {
  const auto np1 = platform::checked_add(n, 1);
  if (!np1) return std::nullopt;
  const auto nn = platform::checked_mul(n, *np1);
  if (!nn) return std::nullopt;
  const size_t m = *nn / 2;
  const auto mp1 = platform::checked_add(m, 1);
  if (!mp1) return std::nullopt;
  const auto mm = platform::checked_mul(m, *mp1);
  if (!mm) return std::nullopt;
  return *mm / 2;
}

// Counts up until the next size overflows or exceeds the limit. 4 GiB holds 536,870,912 doubles: n
// = 255 needs 532,701,120 and fits, n = 256 needs 541,089,856 and does not.
size_t max_functions_for_bytes(size_t max_bytes) {
  size_t n = 0;
  for (;;) {
    const auto len = eri_list_length(n + 1);
    if (!len) break;
    const auto bytes = platform::checked_mul(*len, sizeof(double));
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

// Cartesian components up to L = 2, ordered by L: s; px py pz; the six d.
struct Cart {
  std::array<int, 3> e;
};
// Other code relies on this order: the p components sit at 1 + direction, lower L comes first so
// that the recurrences find their inputs ready, and index < 4 separates s and p from d.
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
  // For example xy has index 5: down[5][0] is 2 (y), up[1][1] leads from x back to 5, and dir[5]
  // is 0. The d components have −1 throughout up, because the table ends at L = 2.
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

// Orders 0 to 4, enough for four p shells.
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

// Primitive pairs whose weight is below this are dropped: with at most 81
// primitive quartets per shell quartet the dropped part stays near 1e-15.
constexpr double kPairCutoff = 1e-17;

// Applies the Gaussian product rule to each primitive pair: exponents 1 and 1 at distance 2 give p
// = 2, the midpoint as centre and the factor exp(−2) ≈ 0.135. All pairs are kept here; the cutoff
// is tested on whole quartets in contracted_vrr.
ShellPair make_pair(const std::vector<basis::HfShell>& shells, size_t ia, size_t ib) {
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
void contracted_vrr(const ShellPair& bra, const ShellPair& ket, const basis::HfShell& A, const basis::HfShell& C,
                    double (&out)[10][10]) {
  constexpr int ne = kFirst[lab] + kCount[lab];
  constexpr int nf = kFirst[lcd] + kCount[lcd];
  for (int e = 0; e < ne; ++e)
    for (int f = 0; f < nf; ++f) out[e][f] = 0.0;
  constexpr int ltot = lab + lcd;
  double v[10][10][kMaxM];
  double fm[kMaxM];
  for (const PrimPair& pb : bra.prims) {
    for (const PrimPair& pk : ket.prims) {
      const double p = pb.p, q = pk.p;
      const double pq = p + q;
      // 2π^(5/2) / (p·q·√(p + q)) times both pair factors: an (ss|ss) integral before its Boys
      // value.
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
      boys_all(unsigned{ltot}, t, fm);
      // The last index of v is the auxiliary order m. Each added quantum reads its input at m + 1,
      // so the usable range shrinks by one per quantum: with lab = lcd = 2, orders 0 to 4 become 0
      // to 2 after the bra and just 0 after the ket.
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
        // What is left in direction d after lowering: 1 for xx, whose e2 is s, and 0 for xy, whose
        // e2 is −1.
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
            // Couples the two sides: it applies only if e has a quantum in the direction that f
            // was raised in, and needs the bra row e1 of the lower ket component f1.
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

void contracted_vrr(const ShellPair& bra, const ShellPair& ket, const basis::HfShell& A, const basis::HfShell& C,
                    int lab, int lcd, double (&out)[10][10]) {
  // Maps the two runtime momenta to one instantiation: lab = 1 and lcd = 2 give 5. Both must lie
  // in 0 to 2; the default is the pair (2, 2).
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
void quartet_block(const std::vector<basis::HfShell>& shells, const ShellPair& bra, const ShellPair& ket,
                   double* block) {
  const auto& A = shells[bra.a];
  const auto& B = shells[bra.b];
  const auto& C = shells[ket.a];
  const auto& D = shells[ket.b];
  // Shells must be s or p: ab has room for three components per shell.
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
          // Moves one quantum from A to B: for px and py, up[1][1] = 5 picks xy, and the y
          // component of A − B times the x entry is added. ib serves as the direction because the
          // p components run x, y, z.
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

}  // namespace

std::vector<double> build_eri_list(std::span<const basis::HfShell> shells_in) {
  const std::vector<basis::HfShell> shells(shells_in.begin(), shells_in.end());
  const size_t n = basis::function_count(shells);
  const auto len = eri_list_length(n);
  if (!len) throw std::length_error("two-electron integral list too long");
  std::vector<double> eri(*len, 0.0);
  const auto offsets = basis::shell_offsets(shells);
  const size_t ns = shells.size();
  std::vector<ShellPair> pairs;
  pairs.reserve(ns * (ns + 1) / 2);
  // Pair (i, j) lands at i(i + 1)/2 + j, and running rs up to pq then visits each unordered couple
  // of pairs once.
  for (size_t i = 0; i < ns; ++i)
    for (size_t j = 0; j <= i; ++j) pairs.push_back(make_pair(shells, i, j));

  // Tasks write to the shared list without a lock: an integral belongs to one couple of shell
  // pairs, and only the task of the later pair stores it. Work is uneven, as task pq handles pq +
  // 1 quartets.
  platform::parallel_for(pairs.size(), 1, [&](size_t pq) {
    const ShellPair& bra = pairs[pq];
    double block[81];
    for (size_t rs = 0; rs <= pq; ++rs) {
      const ShellPair& ket = pairs[rs];
      quartet_block(shells, bra, ket, block);
      const size_t nb = basis::shell_size(shells[bra.b]);
      const size_t nc = basis::shell_size(shells[ket.a]);
      const size_t nd = basis::shell_size(shells[ket.b]);
      const size_t na = basis::shell_size(shells[bra.a]);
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

}  // namespace tessanor::hf::integrals
