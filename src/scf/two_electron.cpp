/*
 * Computes electron repulsion integrals over contracted Gaussians and fills the full n⁴ table. The
 * table path sorts basis functions into groups with common centre and exponents, expands each pair
 * of groups once in Hermite Gaussians, and combines two such pairs into a block of integrals,
 * storing each unique value in all its symmetric places. The plan of groups and pairs is finished
 * before any integral is computed and is only read afterwards, so rows of the table can be built
 * concurrently, each with its own scratch buffers. Separate functions evaluate one contracted
 * integral directly, and primitive s integrals with their Schwarz bound.
 */
#include "scf/two_electron.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include <Eigen/Dense>
#include <fmt/format.h>

#include "platform/checked.hpp"
#include "platform/interrupt.hpp"
#include "platform/pool.hpp"
#include "scf/boys.hpp"
#include "scf/constants.hpp"
#include "scf/gaussian_integrals.hpp"

namespace tessanor::scf::two_electron {

using gaussian_integrals::HermiteCoulomb;
using gaussian_integrals::HermiteTable;

// Each product is checked, so a huge n is refused instead of wrapping to a small size. For n = 152
// the table takes 152⁴ · 8 = 4,270,358,528 bytes, under the limit of 4,294,967,296; n = 153 needs
// 4,383,850,248 and is refused.
std::optional<std::string> eri_size_error(size_t n) {
  constexpr size_t kLimitBytes = size_t{4} << 30;
  const auto n2 = platform::checked_mul(n, n);
  const auto n4 = n2 ? platform::checked_mul(*n2, *n2) : std::nullopt;
  const auto bytes = n4 ? platform::checked_mul(*n4, sizeof(double)) : std::nullopt;
  if (!bytes || *bytes > kLimitBytes)
    return fmt::format("too many basis functions for in-memory two-electron integrals: {} (at most {})", n,
                       kMaxInMemoryBasis);
  return std::nullopt;
}

namespace {

double dist2(const Vec3& a, const Vec3& b) {
  double s = 0.0;
  for (int d = 0; d < 3; ++d) s += (a[d] - b[d]) * (a[d] - b[d]);
  return s;
}

}  // namespace

// Sums over all primitive quartets, rebuilding the Hermite tables inside the innermost loop. It
// shares no intermediates with the table builder, so it can serve as an independent check on
// single entries.
double contracted_eri(const BasisFunction& a, const BasisFunction& b, const BasisFunction& c,
                      const BasisFunction& d) {
  // The total power fixes the work per primitive quartet: Boys values of orders 0 to l are needed,
  // because the Hermite sums below reach at most t + u + v = l.
  const uint32_t l = a.lx + a.ly + a.lz + b.lx + b.ly + b.lz + c.lx + c.ly + c.lz + d.lx + d.ly + d.lz;
  std::array<double, kMaxHermite + 1> f{};
  HermiteTable eab[3], ecd[3];
  HermiteCoulomb r;
  const std::array<uint32_t, 3> pa{a.lx, a.ly, a.lz}, pb{b.lx, b.ly, b.lz}, pc{c.lx, c.ly, c.lz},
      pd{d.lx, d.ly, d.lz};
  const double rab2 = dist2(a.center, b.center), rcd2 = dist2(c.center, d.center);
  double sum = 0.0;
  for (const auto& [al, ca] : a.primitives) {
    const double wa = ca * primitive_norm(al, a.lx, a.ly, a.lz);
    for (const auto& [be, cb] : b.primitives) {
      const double wb = cb * primitive_norm(be, b.lx, b.ly, b.lz);
      const double p = al + be;
      Vec3 pp;
      // The product of two Gaussians is a Gaussian at the exponent-weighted mean. Exponents 1 and
      // 3 at coordinates 0 and 4 give (0 + 12) / 4 = 3, nearer the tighter function.
      for (int k = 0; k < 3; ++k) pp[k] = (al * a.center[k] + be * b.center[k]) / p;
      for (const auto& [ga, cc] : c.primitives) {
        const double wc = cc * primitive_norm(ga, c.lx, c.ly, c.lz);
        for (const auto& [de, cd] : d.primitives) {
          const double wd = cd * primitive_norm(de, d.lx, d.ly, d.lz);
          const double q = ga + de;
          Vec3 qq;
          for (int k = 0; k < 3; ++k) qq[k] = (ga * c.center[k] + de * d.center[k]) / q;
          const double rho = p * q / (p + q);
          const double t = rho * dist2(pp, qq);
          const double kk = std::exp(-(al * be / p) * rab2) * std::exp(-(ga * de / q) * rcd2);
          const double g = kTwoPiToFiveHalves / (p * q * std::sqrt(p + q));
          double value;
          // With four s functions the Hermite sums shrink to the single term (0, 0, 0), so F_0
          // alone is enough and the tables are skipped.
          if (l == 0) {
            value = g * kk * boys::boys_function(0, t);
          } else {
            boys::boys_values(l, t, f);
            gaussian_integrals::hermite_coulomb(l, rho, pp[0] - qq[0], pp[1] - qq[1], pp[2] - qq[2], f.data(), r);
            for (int k = 0; k < 3; ++k) {
              gaussian_integrals::hermite_table(pa[k], pb[k], pp[k] - a.center[k], pp[k] - b.center[k], p, eab[k]);
              gaussian_integrals::hermite_table(pc[k], pd[k], qq[k] - c.center[k], qq[k] - d.center[k], q, ecd[k]);
            }
            double s = 0.0;
            for (uint32_t t1 = 0; t1 <= pa[0] + pb[0]; ++t1)
              for (uint32_t u1 = 0; u1 <= pa[1] + pb[1]; ++u1)
                for (uint32_t v1 = 0; v1 <= pa[2] + pb[2]; ++v1) {
                  const double e1 = eab[0].e[pa[0]][pb[0]][t1] * eab[1].e[pa[1]][pb[1]][u1] * eab[2].e[pa[2]][pb[2]][v1];
                  for (uint32_t t2 = 0; t2 <= pc[0] + pd[0]; ++t2)
                    for (uint32_t u2 = 0; u2 <= pc[1] + pd[1]; ++u2)
                      for (uint32_t v2 = 0; v2 <= pc[2] + pd[2]; ++v2) {
                        // Derivatives with respect to the ket centre carry the opposite sign to
                        // those of the bra centre, since the Coulomb term depends only on their
                        // difference. Each odd total order of the ket therefore flips the sign.
                        const double sign = ((t2 + u2 + v2) % 2 == 0) ? 1.0 : -1.0;
                        s += e1 * sign * ecd[0].e[pc[0]][pd[0]][t2] * ecd[1].e[pc[1]][pd[1]][u2] *
                             ecd[2].e[pc[2]][pd[2]][v2] * r(t1 + t2, u1 + u2, v1 + v2);
                      }
                }
            value = g * kk * s;
          }
          sum += value * wa * wb * wc * wd;
        }
      }
    }
  }
  return sum;
}

namespace {

constexpr uint32_t kS = HermiteCoulomb::kStride;
constexpr uint32_t kMaxPairL = 2 * kMaxPower;

// Hermite indices (t, u, v) with t + u + v ≤ kMaxPairL, ordered by total so
// that those of a pair with total ≤ L are the first count(L).
struct HermiteIndex {
  std::array<uint32_t, kS * kS * kS> compact{};
  std::vector<uint32_t> r_offset;  // (t·S + u)·S + v of each compact index
  // Number of triples with a total of at most l: 1 for l = 0, 4 for l = 1, 10 for l = 2.
  static size_t count(uint32_t l) { return (l + 1) * (l + 2) * (l + 3) / 6; }
  HermiteIndex() {
    for (uint32_t total = 0; total <= kMaxPairL; ++total)
      for (uint32_t t = total + 1; t-- > 0;)
        for (uint32_t u = total - t + 1; u-- > 0;) {
          const uint32_t v = total - t - u;
          const uint32_t off = (t * kS + u) * kS + v;
          // Triples with a total above kMaxPairL are not visited and keep the value 0, which is
          // also the position of (0,0,0), so lookups must stay within that total.
          compact[off] = static_cast<uint32_t>(r_offset.size());
          r_offset.push_back(off);
        }
  }
};
const HermiteIndex& hermite_index() {
  static const HermiteIndex h;
  return h;
}

// Functions of one atom sharing centre and exponents (an s shell, or the s
// and p shells of one sp level): they share every primitive quantity.
struct Group {
  Vec3 center{};
  std::vector<double> exponents;
  uint32_t lmax = 0;
  std::vector<size_t> functions;                   // basis indices, ascending
  std::vector<std::array<uint32_t, 3>> powers;     // per function
  std::vector<std::vector<double>> weights;        // per function, per primitive: c·N
};

// Only neighbouring functions are merged, so every group covers a contiguous run of basis indices
// and groups follow basis order. group_quartet and bra_row depend on this: a higher group number
// means higher function indices, which lets loops over ordered groups reach every canonical
// quartet. Functions with equal centre and exponents that are not adjacent land in separate
// groups, which costs sharing but not correctness.
std::vector<Group> make_groups(const BasisSet& basis) {
  std::vector<Group> groups;
  for (size_t i = 0; i < basis.n_basis; ++i) {
    const auto& f = basis.functions[i];
    std::vector<double> exps;
    for (const auto& pr : f.primitives) exps.push_back(pr.first);
    // This surfaces as an exception, unlike the size refusal, which comes back as the error text
    // of the expected.
    if (f.lx > kMaxPower || f.ly > kMaxPower || f.lz > kMaxPower)
      throw std::logic_error("two-electron integrals: Cartesian power too high");
    if (groups.empty() || groups.back().center != f.center || groups.back().exponents != exps)
      groups.push_back(Group{f.center, exps, 0, {}, {}, {}});
    auto& g = groups.back();
    // The highest total power in the group sizes the tables for all its functions; an s and a p
    // shell together give 1.
    g.lmax = std::max({g.lmax, f.lx, f.ly, f.lz, f.lx + f.ly + f.lz});
    g.functions.push_back(i);
    g.powers.push_back({f.lx, f.ly, f.lz});
    std::vector<double> w;
    // Weights are kept per function because the norm depends on the powers, so s and p functions
    // with the same exponents still differ here.
    for (const auto& [alpha, c] : f.primitives) w.push_back(c * primitive_norm(alpha, f.lx, f.ly, f.lz));
    g.weights.push_back(std::move(w));
  }
  return groups;
}

struct Term {
  uint32_t compact;   // index into the pair's Hermite space
  uint32_t r_offset;  // offset of (t, u, v) in a HermiteCoulomb table
  double coef;        // weights · K · E^x_t E^y_u E^z_v
  double coef_ket;    // coef · (−1)^(t+u+v)
};

// Every primitive pair of two groups with the Hermite expansion of every
// function pair: the bra or ket half of a quartet.
struct GroupPair {
  size_t a = 0, b = 0;
  uint32_t l = 0;  // lmax(a) + lmax(b)
  std::vector<double> p;
  std::vector<Vec3> centre;
  std::vector<std::pair<uint32_t, uint32_t>> fps;  // local function indices in a, b
  std::vector<uint32_t> term_start;                // [pp · |fps| + fp], one past the end last
  std::vector<Term> terms;
};

GroupPair make_pair(const std::vector<Group>& groups, size_t ia, size_t ib) {
  const Group& ga = groups[ia];
  const Group& gb = groups[ib];
  const auto& hidx = hermite_index();
  GroupPair gp;
  gp.a = ia;
  gp.b = ib;
  gp.l = ga.lmax + gb.lmax;
  // All combinations are listed, even those with the first basis index below the second in a pair
  // of a group with itself; group_quartet filters them.
  for (uint32_t fa = 0; fa < ga.functions.size(); ++fa)
    for (uint32_t fb = 0; fb < gb.functions.size(); ++fb) gp.fps.emplace_back(fa, fb);
  const double rab2 = dist2(ga.center, gb.center);
  HermiteTable e[3];
  for (size_t ka = 0; ka < ga.exponents.size(); ++ka)
    for (size_t kb = 0; kb < gb.exponents.size(); ++kb) {
      const double al = ga.exponents[ka], be = gb.exponents[kb];
      const double p = al + be;
      Vec3 pc;
      for (int k = 0; k < 3; ++k) pc[k] = (al * ga.center[k] + be * gb.center[k]) / p;
      const double kab = std::exp(-(al * be / p) * rab2);
      // One table per axis at the highest powers of both groups serves every function pair, which
      // just reads its own row.
      for (int k = 0; k < 3; ++k)
        gaussian_integrals::hermite_table(ga.lmax, gb.lmax, pc[k] - ga.center[k], pc[k] - gb.center[k], p, e[k]);
      gp.p.push_back(p);
      gp.centre.push_back(pc);
      for (const auto& [fa, fb] : gp.fps) {
        gp.term_start.push_back(static_cast<uint32_t>(gp.terms.size()));
        const auto& la = ga.powers[fa];
        const auto& lb = gb.powers[fb];
        // The contraction weights and the exponential prefactor are folded in here, so a quartet
        // later needs only the factor g.
        const double w = ga.weights[fa][ka] * gb.weights[fb][kb] * kab;
        for (uint32_t t = 0; t <= la[0] + lb[0]; ++t)
          for (uint32_t u = 0; u <= la[1] + lb[1]; ++u)
            for (uint32_t v = 0; v <= la[2] + lb[2]; ++v) {
              const double c = w * e[0].e[la[0]][lb[0]][t] * e[1].e[la[1]][lb[1]][u] * e[2].e[la[2]][lb[2]][v];
              // Many coefficients vanish by symmetry. If both centres lie at z = 0, the product
              // centre does too, and an s–p_z pair loses its v = 0 term. A slot may end up empty,
              // which the range loops handle naturally.
              if (c == 0.0) continue;
              const uint32_t off = (t * kS + u) * kS + v;
              gp.terms.push_back(Term{hidx.compact[off], off, c, ((t + u + v) % 2 == 0) ? c : -c});
            }
      }
    }
  // The closing entry gives the last slot an end, so term_start[slot + 1] is valid for every slot.
  gp.term_start.push_back(static_cast<uint32_t>(gp.terms.size()));
  return gp;
}

struct Plan {
  size_t n = 0;
  std::vector<Group> groups;
  std::vector<GroupPair> pairs;  // (a, b), b ≤ a, in order a = 0, 1, …; b = 0 … a
  // Requires b ≤ a. The order (0,0), (1,0), (1,1), (2,0), (2,1) puts pair (2,1) at 2 · 3 / 2 + 1 =
  // 4.
  const GroupPair& pair(size_t a, size_t b) const { return pairs[a * (a + 1) / 2 + b]; }
};

Plan make_plan(const BasisSet& basis) {
  Plan plan;
  plan.n = basis.n_basis;
  plan.groups = make_groups(basis);
  for (size_t a = 0; a < plan.groups.size(); ++a)
    for (size_t b = 0; b <= a; ++b) plan.pairs.push_back(make_pair(plan.groups, a, b));
  return plan;
}

// Real functions allow swapping within the bra, within the ket, and bra with ket. When indices
// coincide some of the eight places are the same cell, which simply receives the same value again.
// Different canonical quartets never share a cell.
void store8(double* v, size_t n, size_t i, size_t j, size_t k, size_t l, double x) {
  const auto at = [n](size_t a, size_t b, size_t c, size_t d) { return ((a * n + b) * n + c) * n + d; };
  v[at(i, j, k, l)] = x;
  v[at(j, i, k, l)] = x;
  v[at(i, j, l, k)] = x;
  v[at(j, i, l, k)] = x;
  v[at(k, l, i, j)] = x;
  v[at(l, k, i, j)] = x;
  v[at(k, l, j, i)] = x;
  v[at(l, k, j, i)] = x;
}

// Buffers are reused between group quartets to avoid reallocating. Nothing in them carries meaning
// from one quartet to the next, but one instance must not be used by two threads at once.
struct Scratch {
  std::vector<std::array<uint32_t, 2>> quartets;  // (bra fp, ket fp)
  std::vector<uint32_t> ket_used;                  // ket fps met by some quartet, ascending
  std::vector<double> acc, y, rc;
  std::array<double, kMaxHermite + 1> boys{};
  HermiteCoulomb r;
};

// Every canonical function quartet (i ≥ j, k ≥ l, i·n + j ≥ k·n + l) of one
// group quartet, written to its eight places.
void group_quartet(const Plan& plan, const GroupPair& bra, const GroupPair& ket, double* table, Scratch& s) {
  const size_t n = plan.n;
  const Group& ga = plan.groups[bra.a];
  const Group& gb = plan.groups[bra.b];
  const Group& gc = plan.groups[ket.a];
  const Group& gd = plan.groups[ket.b];
  s.quartets.clear();
  for (uint32_t x = 0; x < bra.fps.size(); ++x) {
    const size_t i = ga.functions[bra.fps[x].first], j = gb.functions[bra.fps[x].second];
    if (i < j) continue;
    for (uint32_t y = 0; y < ket.fps.size(); ++y) {
      const size_t k = gc.functions[ket.fps[y].first], l = gd.functions[ket.fps[y].second];
      // With n = 10, (3,1|3,2) is skipped because 31 < 32; the same integral is computed as
      // (3,2|3,1).
      if (k < l || i * n + j < k * n + l) continue;
      s.quartets.push_back({x, y});
    }
  }
  // Happens, for example, when bra and ket share their first group, each group holds one function,
  // and the ket's second group is the later one. Leaving here saves the Boys and Hermite work.
  if (s.quartets.empty()) return;
  s.ket_used.clear();
  for (uint32_t y = 0; y < ket.fps.size(); ++y)
    for (const auto& qd : s.quartets)
      if (qd[1] == y) {
        s.ket_used.push_back(y);
        break;
      }
  const auto& hidx = hermite_index();
  const uint32_t l_total = bra.l + ket.l;
  const size_t nb = HermiteIndex::count(bra.l);
  const size_t nk = HermiteIndex::count(ket.l);
  // rc is not cleared, since the gather loop overwrites all nk · nb entries for each primitive
  // quartet. acc and y are summed into and must start from zero.
  s.rc.resize(nk * nb);
  const size_t n_ket_fp = ket.fps.size(), n_bra_fp = bra.fps.size();
  s.acc.assign(s.quartets.size(), 0.0);
  s.y.resize(nb * n_ket_fp);
  for (size_t pp = 0; pp < bra.p.size(); ++pp) {
    std::fill(s.y.begin(), s.y.end(), 0.0);
    const double p = bra.p[pp];
    const Vec3& pc = bra.centre[pp];
    for (size_t qq = 0; qq < ket.p.size(); ++qq) {
      const double q = ket.p[qq];
      const Vec3& qc = ket.centre[qq];
      const double rho = p * q / (p + q);
      const double x = pc[0] - qc[0], y = pc[1] - qc[1], z = pc[2] - qc[2];
      const double t = rho * (x * x + y * y + z * z);
      const double g = kTwoPiToFiveHalves / (p * q * std::sqrt(p + q));
      boys::boys_values(l_total, t, s.boys);
      gaussian_integrals::hermite_coulomb(l_total, rho, x, y, z, s.boys.data(), s.r);
      // R_{t+τ,u+ν,v+φ} gathered once into rows of ket index κ, so that every
      // ket term adds one contiguous row.
      for (size_t kappa = 0; kappa < nk; ++kappa) {
        const double* r = s.r.r.data() + hidx.r_offset[kappa];
        double* row = s.rc.data() + kappa * nb;
        // Offsets are linear in the indices, so adding two of them addresses the summed triple:
        // with stride S, (1,0,1) at S² + 1 plus (0,1,0) at S gives S² + S + 1, the place of
        // (1,1,1).
        for (size_t b = 0; b < nb; ++b) row[b] = r[hidx.r_offset[b]];
      }
      for (const uint32_t fp : s.ket_used) {
        Eigen::Map<Eigen::VectorXd> yrow(s.y.data() + fp * nb, static_cast<Eigen::Index>(nb));
        const size_t slot = qq * n_ket_fp + fp;
        for (uint32_t it = ket.term_start[slot]; it < ket.term_start[slot + 1]; ++it) {
          const Term& term = ket.terms[it];
          // coef_ket already contains the alternating ket sign, so the row is only scaled by g.
          yrow += (g * term.coef_ket) *
                  Eigen::Map<const Eigen::VectorXd>(s.rc.data() + term.compact * nb, static_cast<Eigen::Index>(nb));
        }
      }
    }
    for (size_t qi = 0; qi < s.quartets.size(); ++qi) {
      const auto [x, y] = s.quartets[qi];
      const double* yrow = s.y.data() + y * nb;
      const size_t slot = pp * n_bra_fp + x;
      double v = 0.0;
      for (uint32_t it = bra.term_start[slot]; it < bra.term_start[slot + 1]; ++it)
        v += bra.terms[it].coef * yrow[bra.terms[it].compact];
      s.acc[qi] += v;
    }
  }
  for (size_t qi = 0; qi < s.quartets.size(); ++qi) {
    const auto [x, y] = s.quartets[qi];
    store8(table, n, ga.functions[bra.fps[x].first], gb.functions[bra.fps[x].second], gc.functions[ket.fps[y].first],
           gd.functions[ket.fps[y].second], s.acc[qi]);
  }
}

// All group quartets whose bra is `bra`: kets (c, d) with c ≤ a, d ≤ c. When
// c = a every d is visited, so each canonical function quartet is met once.
void bra_row(const Plan& plan, const GroupPair& bra, double* table, Scratch& s) {
  for (size_t c = 0; c <= bra.a; ++c)
    for (size_t d = 0; d <= c; ++d) group_quartet(plan, bra, plan.pair(c, d), table, s);
}

// Serial and parallel runs do the same arithmetic per bra. Each canonical quartet belongs to
// exactly one bra, so concurrent rows write disjoint cells and need no lock.
std::expected<EriTensor, std::string> build(const BasisSet& basis, bool parallel) {
  if (auto err = eri_size_error(basis.n_basis)) return std::unexpected(*err);
  const Plan plan = make_plan(basis);
  EriTensor eri;
  eri.n = basis.n_basis;
  // Every entry is written below (each canonical quartet fills its eight
  // places, and they cover the table), so nothing is zero-filled first.
  eri.values.resize(eri.n * eri.n * eri.n * eri.n);
  double* table = eri.values.data();
  if (parallel) {
    // Largest bras first: their rows hold the most quartets.
    platform::parallel_for(plan.pairs.size(), 1, [&](size_t idx) {
      // Jobs may run at the same time, so each has its own buffers; the plan is shared read-only.
      Scratch s;
      bra_row(plan, plan.pairs[plan.pairs.size() - 1 - idx], table, s);
    });
  } else {
    Scratch s;
    for (const auto& bra : plan.pairs) {
      platform::check_interrupt();
      bra_row(plan, bra, table, s);
    }
  }
  return eri;
}

}  // namespace

std::expected<EriTensor, std::string> build_eri_tensor(const BasisSet& basis) { return build(basis, false); }

std::expected<EriTensor, std::string> build_eri_tensor_parallel(const BasisSet& basis) { return build(basis, true); }

// Four functions with exponent 1 at one centre give p = q = 2 and t = 0, so F_0 is 1 and the
// result is 34.98684 / (2 · 2 · 2), about 4.373.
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
  // place below kTwoPiToFiveHalves.
  return 34.98683665524972 / (p * q * std::sqrt(p + q)) * std::exp(-(alpha_a * alpha_b / p) * dist2(center_a, center_b)) *
         std::exp(-(alpha_c * alpha_d / q) * dist2(center_c, center_d)) * boys::accurate_f0(t);
}

// This is the integral with bra and ket equal, so both exponent sums are p and both product
// centres coincide. By the Schwarz inequality |(ab|cd)| is at most the product of the bounds for
// ab and cd, which allows small integrals to be skipped beforehand. Exponents 1 and 1 at one
// centre give √4.373, about 2.091.
double schwarz_bound_ssss(double alpha, const Vec3& center_a, double beta, const Vec3& center_b) {
  const double p = alpha + beta;
  Vec3 pc;
  for (int k = 0; k < 3; ++k) pc[k] = (alpha * center_a[k] + beta * center_b[k]) / p;
  const double rho = p * p / (2.0 * p);
  const double t = rho * dist2(pc, pc);  // 0 for finite input, NaN otherwise
  const double k = std::exp(-(alpha * beta / p) * dist2(center_a, center_b));
  // k enters twice, once for the bra and once for the ket.
  return std::sqrt(std::fabs(k * (34.98683665524972 / (p * p * std::sqrt(2.0 * p))) * k * boys::accurate_f0(t)));
}

}  // namespace tessanor::scf::two_electron
