/*
 * Computes the derivative of a closed-shell energy with respect to the nuclear positions, as a
 * flat vector with x, y and z of atom i at 3i, 3i + 1 and 3i + 2. Nuclear repulsion, one-electron
 * and two-electron terms are computed apart and added. The basis-function terms share one rule:
 * the derivative on a centre is a function raised by one quantum, times twice its exponent, minus
 * a lowered one times its power. Translational invariance supplies the last centre without
 * integrals of its own. Parallel work fills separate vectors that are summed afterwards in index
 * order, so tasks share no output.
 */
#include "qm/scf/gradient.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "base/platform/interrupt.hpp"
#include "base/platform/pool.hpp"
#include "qm/scf/boys.hpp"
#include "qm/scf/constants.hpp"
#include "qm/scf/detail/eri_kernel.hpp"
#include "qm/scf/two_electron.hpp"

namespace tessanor::qm::scf::gradient {

namespace k = two_electron::detail;

namespace {

// Stops at the shorter list: 3 exponents with 2 coefficients contract as 2 primitives.
size_t primitive_count(const Shell& s) { return std::min(s.exponents.size(), s.coefficients.size()); }

// Component index in the kernel's Cartesian table of component `c` of a shell.
int component(const Shell& s, size_t c) { return k::kFirst[s.l] + static_cast<int>(c); }

// The length of `total` rules, so `part` must have at least as many entries.
void add_into(std::vector<double>& total, const std::vector<double>& part) {
  for (size_t i = 0; i < total.size(); ++i) total[i] += part[i];
}

// One-dimensional Obara–Saika overlap factors S[i][j] (without exp(−μX²)
// and the (π/p)^½ that the product carries), i ≤ 2, j ≤ 3: enough for p
// functions raised by one quantum on A and the kinetic term's two on B.
struct OneDimension {
  double s[3][4];
};

OneDimension overlap_factors(double pa, double pb, double p) {
  OneDimension o{};
  const double h = 1.0 / (2.0 * p);
  // Row i = 0 is filled first along j, then each higher i is built from the complete row below it.
  // For example S[0][1] = pb and S[0][2] = pb² + h, with h = 1/(2p).
  o.s[0][0] = 1.0;
  for (int j = 0; j < 3; ++j) o.s[0][j + 1] = pb * o.s[0][j] + (j > 0 ? j * o.s[0][j - 1] : 0.0) * h;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 4; ++j)
      o.s[i + 1][j] = pa * o.s[i][j] + ((i > 0 ? i * o.s[i - 1][j] : 0.0) + (j > 0 ? j * o.s[i][j - 1] : 0.0)) * h;
  return o;
}

// One-dimensional kinetic factor T[i][j] = b(2j+1) S[i][j] − 2b² S[i][j+2] −
// ½ j(j−1) S[i][j−2], j ≤ 1 here.
double kinetic_factor(const OneDimension& o, int i, int j, double b) {
  // Reads column j + 2, so j = 1 already reaches the last of the four columns. A larger j would
  // run past the array.
  double t = b * (2.0 * j + 1.0) * o.s[i][j] - 2.0 * b * b * o.s[i][j + 2];
  if (j >= 2) t -= 0.5 * j * (j - 1) * o.s[i][j - 2];
  return t;
}

// ∂/∂A_d of ⟨a|b⟩ and ⟨a|−½∇²|b⟩ for the shell pair (a on A), each
// na·nb·3 values [(a·nb + b)·3 + d]. ∂/∂B is the negative of it.
void overlap_kinetic_derivative(const Shell& A, const Shell& B, std::vector<double>& ds, std::vector<double>& dt) {
  // Works for s and p shells: the derivative raises a p function to power 2, the last row of the
  // factor table. The kinetic operator acts on B, which is why its factor takes the exponent b
  // while the raising on A takes a.
  const size_t na = shell_size(A), nb = shell_size(B);
  ds.assign(na * nb * 3, 0.0);
  dt.assign(na * nb * 3, 0.0);
  for (size_t i = 0; i < primitive_count(A); ++i)
    for (size_t j = 0; j < primitive_count(B); ++j) {
      const double a = A.exponents[i], b = B.exponents[j];
      const double p = a + b;
      const double mu = a * b / p;
      double ab2 = 0.0;
      OneDimension o[3];
      for (int d = 0; d < 3; ++d) {
        const double P = (a * A.center[d] + b * B.center[d]) / p;
        o[d] = overlap_factors(P - A.center[d], P - B.center[d], p);
        ab2 += (A.center[d] - B.center[d]) * (A.center[d] - B.center[d]);
      }
      // Holds what the one-dimensional factors leave out, the Gaussian product exponential and
      // (π/p)^{3/2} for all three directions together, along with both contraction coefficients.
      const double pre = A.coefficients[i] * B.coefficients[j] * std::pow(kPi / p, 1.5) * std::exp(-mu * ab2);
      for (size_t ca = 0; ca < na; ++ca)
        for (size_t cb = 0; cb < nb; ++cb) {
          const auto& ea = k::kCart[component(A, ca)].e;
          const auto& eb = k::kCart[component(B, cb)].e;
          double s[3], t[3], s_d[3], t_d[3];
          for (int d = 0; d < 3; ++d) {
            s[d] = o[d].s[ea[d]][eb[d]];
            t[d] = kinetic_factor(o[d], ea[d], eb[d], b);
            // Differentiating x^l·exp(−a x²) with respect to its centre gives 2a times the
            // function of power l + 1 minus l times that of power l − 1. For l = 0 the second part
            // vanishes, and the guard below also keeps the index from becoming −1.
            s_d[d] = 2.0 * a * o[d].s[ea[d] + 1][eb[d]];
            t_d[d] = 2.0 * a * kinetic_factor(o[d], ea[d] + 1, eb[d], b);
            if (ea[d] > 0) {
              s_d[d] -= ea[d] * o[d].s[ea[d] - 1][eb[d]];
              t_d[d] -= ea[d] * kinetic_factor(o[d], ea[d] - 1, eb[d], b);
            }
          }
          // Moving A along d changes just the factors of direction d. The kinetic integral is a
          // sum of three products with T in one direction each, so its derivative has T
          // differentiated once, in direction d, and S differentiated in the two products where T
          // stands in e or f.
          for (int d = 0; d < 3; ++d) {
            const int e = (d + 1) % 3, f = (d + 2) % 3;
            const size_t at = (ca * nb + cb) * 3 + static_cast<size_t>(d);
            ds[at] += pre * s_d[d] * s[e] * s[f];
            dt[at] += pre * (t_d[d] * s[e] * s[f] + s_d[d] * (t[e] * s[f] + s[e] * t[f]));
          }
        }
    }
}

// Nuclear-attraction auxiliaries Θ(e) = [e|−Z/r_C|s]^(0) of one primitive
// pair and one nucleus, e up to L = lmax (≤ 3), by the Obara–Saika
// recurrence on centre A.
void attraction_auxiliaries(int lmax, const double* pa, const double* pc, double p, double base_value, double t,
                            double (&theta)[k::kComponents]) {
  double f[8];
  boys::boys_values(static_cast<uint32_t>(lmax), t, f);
  double v[k::kComponents][4];
  // The s-type start values are the Boys function of orders 0 to lmax, scaled by the pair's
  // prefactor. Higher orders are needed because each quantum added below uses up one of them.
  for (int m = 0; m <= lmax; ++m) v[0][m] = base_value * f[m];
  const double h = 1.0 / (2.0 * p);
  const int ne = k::components_to(lmax);
  for (int e = 1; e < ne; ++e) {
    const int d = k::kStep.dir[e];
    const int e1 = k::kStep.down[e][d];
    const int e2 = k::kStep.down[e1][d];
    const double n1 = k::kCart[e1].e[d];
    // An entry with L quanta is kept for orders up to lmax − L, exactly what its successors read.
    // With lmax = 3, s has orders 0 to 3, p 0 to 2, d 0 and 1, and f order 0.
    for (int m = 0; m <= lmax - k::kL[e]; ++m) {
      double x = pa[d] * v[e1][m] - pc[d] * v[e1][m + 1];
      // A negative index marks a component that cannot be lowered twice in this direction, and its
      // term is then absent.
      if (e2 >= 0) x += n1 * h * (v[e2][m] - v[e2][m + 1]);
      v[e][m] = x;
    }
  }
  for (int e = 0; e < ne; ++e) theta[e] = v[e][0];
}

// (a|b) from the contracted Θ(e) by horizontal transfer to B.
double attraction_transfer(const double* theta, int a, int b, const double* ab) {
  // Each step moves one quantum from B to A through (a|b) = (a+1|b−1) + AB·(a|b−1), until B is an
  // s function and the value can be read from the table. A d function on B thus needs entries up
  // to two quanta above a.
  if (b == 0) return theta[a];
  const int i = k::kStep.dir[b];
  const int b1 = k::kStep.down[b][i];
  return attraction_transfer(theta, k::kStep.up[a][i], b1, ab) + ab[i] * attraction_transfer(theta, a, b1, ab);
}

// Σ_ab D_ab ∂V_ab/∂R into g for one shell pair: the two basis centres and,
// by translational invariance of each nucleus's term, that nucleus.
void attraction_gradient(const Shell& A, const Shell& B, std::span<const uint8_t> elements,
                         std::span<const Vec3> positions, const double* weights, std::vector<double>& g) {
  const size_t na = shell_size(A), nb = shell_size(B);
  const size_t n_atoms = std::min(elements.size(), positions.size());
  // One quantum beyond the shell pair, for the raised function. Two p shells need L = 3, the limit
  // of the auxiliaries' order table.
  const int lmax = static_cast<int>(A.l + B.l) + 1;
  const int ne = k::components_to(lmax);
  double ab[3], ab2 = 0.0;
  for (int d = 0; d < 3; ++d) {
    ab[d] = A.center[d] - B.center[d];
    ab2 += ab[d] * ab[d];
  }
  // Each nucleus is finished separately because its own force is recovered from the forces its
  // term puts on the two basis centres.
  for (size_t c = 0; c < n_atoms; ++c) {
    double plain[k::kComponents] = {}, by_a[k::kComponents] = {}, by_b[k::kComponents] = {};
    const double z = static_cast<double>(elements[c]);
    for (size_t i = 0; i < primitive_count(A); ++i)
      for (size_t j = 0; j < primitive_count(B); ++j) {
        const double a = A.exponents[i], b = B.exponents[j];
        const double p = a + b;
        double pa[3], pc[3], pc2 = 0.0;
        for (int d = 0; d < 3; ++d) {
          const double P = (a * A.center[d] + b * B.center[d]) / p;
          pa[d] = P - A.center[d];
          pc[d] = P - positions[c][d];
          pc2 += pc[d] * pc[d];
        }
        const double w = -(kTwoPi / p) * std::exp(-(a * b / p) * ab2) * A.coefficients[i] * B.coefficients[j] * z;
        double theta[k::kComponents];
        attraction_auxiliaries(lmax, pa, pc, p, w, p * pc2, theta);
        // The factors 2a and 2b differ between primitives, so they must be applied before the
        // contraction sum. The transfer to B depends on the centres alone and can wait until after
        // it, once per contracted pair.
        for (int e = 0; e < ne; ++e) {
          plain[e] += theta[e];
          by_a[e] += 2.0 * a * theta[e];
          by_b[e] += 2.0 * b * theta[e];
        }
      }
    double ga[3] = {}, gb[3] = {};
    for (size_t ca = 0; ca < na; ++ca)
      for (size_t cb = 0; cb < nb; ++cb) {
        const double wt = weights[ca * nb + cb];
        // The density weight already contains the doubling for off-diagonal shell pairs, so a zero
        // here means the pair adds nothing in any direction.
        if (wt == 0.0) continue;
        const int ea = component(A, ca), eb = component(B, cb);
        for (int d = 0; d < 3; ++d) {
          double da = attraction_transfer(by_a, k::kStep.up[ea][d], eb, ab);
          if (k::kCart[ea].e[d] > 0)
            da -= k::kCart[ea].e[d] * attraction_transfer(plain, k::kStep.down[ea][d], eb, ab);
          double db = attraction_transfer(by_b, ea, k::kStep.up[eb][d], ab);
          if (k::kCart[eb].e[d] > 0)
            db -= k::kCart[eb].e[d] * attraction_transfer(plain, ea, k::kStep.down[eb][d], ab);
          ga[d] += wt * da;
          gb[d] += wt * db;
        }
      }
    // The three contributions sum to zero, so a rigid shift of the molecule leaves the energy
    // unchanged. Additions accumulate, which keeps the result right when the nucleus sits on the
    // atom of A or B.
    for (int d = 0; d < 3; ++d) {
      g[3 * A.atom_index + static_cast<size_t>(d)] += ga[d];
      g[3 * B.atom_index + static_cast<size_t>(d)] += gb[d];
      g[3 * c + static_cast<size_t>(d)] -= ga[d] + gb[d];
    }
  }
}

}  // namespace

// For a converged density P = 2CCᵀ this equals 2CεCᵀ, the occupied orbitals weighted by their
// energies. It holds only for the Fock matrix that belongs to this density. Averaging with the
// transpose removes the rounding asymmetry of the triple product.
Eigen::MatrixXd energy_weighted_density(const Eigen::MatrixXd& density, const Eigen::MatrixXd& fock) {
  const Eigen::MatrixXd w = 0.5 * (density * fock * density);
  return 0.5 * (w + w.transpose());
}

std::vector<double> nuclear_repulsion_gradient(std::span<const uint8_t> elements, std::span<const Vec3> positions) {
  const size_t n = std::min(elements.size(), positions.size());
  std::vector<double> g(3 * n, 0.0);
  for (size_t a = 0; a < n; ++a)
    for (size_t b = a + 1; b < n; ++b) {
      double d[3], r2 = 0.0;
      for (int x = 0; x < 3; ++x) {
        d[x] = positions[a][x] - positions[b][x];
        r2 += d[x] * d[x];
      }
      const double r = std::sqrt(r2);
      // Coincident centres are skipped, which avoids a division by zero.
      if (r <= 1e-10) continue;
      // The derivative of Z_a Z_b / r is −Z_a Z_b d / r³. Two unit charges at x = 0 and x = 2 give
      // d = −2 and f = −1/8, hence +0.25 on the first and −0.25 on the second.
      const double f = -static_cast<double>(elements[a]) * static_cast<double>(elements[b]) / (r2 * r);
      for (int x = 0; x < 3; ++x) {
        g[3 * a + static_cast<size_t>(x)] += f * d[x];
        g[3 * b + static_cast<size_t>(x)] -= f * d[x];
      }
    }
  return g;
}

// Contracts the kinetic and attraction derivatives with the density and the overlap derivative
// with the energy-weighted density. The latter enters with a minus sign and stands for the change
// of the orbitals needed to stay orthonormal, so no orbital derivatives are required.
std::vector<double> one_electron_gradient(std::span<const Shell> shells, std::span<const uint8_t> elements,
                                          std::span<const Vec3> positions, const Eigen::MatrixXd& density,
                                          const Eigen::MatrixXd& energy_weighted) {
  const size_t n_atoms = std::min(elements.size(), positions.size());
  const auto off = shell_offsets(shells);
  const auto rows = base::platform::parallel_map<std::vector<double>>(shells.size(), 1, [&](size_t ia) {
    base::platform::check_interrupt();
    // Each row of shell pairs owns a full gradient vector, because its pairs and nuclei can touch
    // every atom.
    std::vector<double> g(3 * n_atoms, 0.0);
    std::vector<double> ds, dt, weights;
    const Shell& A = shells[ia];
    for (size_t ib = 0; ib <= ia; ++ib) {
      const Shell& B = shells[ib];
      const size_t na = shell_size(A), nb = shell_size(B);
      // The lower shell triangle stands for both halves of P and W.
      const double twice = ia == ib ? 1.0 : 2.0;
      weights.assign(na * nb, 0.0);
      for (size_t a = 0; a < na; ++a)
        for (size_t b = 0; b < nb; ++b)
          weights[a * nb + b] =
              twice * density(static_cast<Eigen::Index>(off[ia] + a), static_cast<Eigen::Index>(off[ib] + b));
      overlap_kinetic_derivative(A, B, ds, dt);
      for (size_t a = 0; a < na; ++a)
        for (size_t b = 0; b < nb; ++b) {
          const double wp = weights[a * nb + b];
          const double ww =
              twice * energy_weighted(static_cast<Eigen::Index>(off[ia] + a), static_cast<Eigen::Index>(off[ib] + b));
          // The overlap and kinetic integrals depend on the distance between A and B alone, so B
          // takes the opposite value. Two shells on one atom cancel here.
          for (size_t d = 0; d < 3; ++d) {
            const double v = wp * dt[(a * nb + b) * 3 + d] - ww * ds[(a * nb + b) * 3 + d];
            g[3 * A.atom_index + d] += v;
            g[3 * B.atom_index + d] -= v;
          }
        }
      attraction_gradient(A, B, elements, positions, weights.data(), g);
    }
    return g;
  });
  std::vector<double> total(3 * n_atoms, 0.0);
  for (const auto& g : rows) add_into(total, g);
  return total;
}

namespace {

// The shells, function offsets and density a quartet's contraction reads.
struct QuartetContext {
  // Spans and a raw pointer, so the owners of this data must outlive the contraction. The density
  // is stored by columns and read by rows, which its symmetry allows.
  std::span<const Shell> shells;
  std::span<const size_t> offsets;
  const double* density;  // n × n, symmetric
  size_t n;
  double exchange_quarter;  // x/4
};

// Σ_abcd Γ_abcd d(ab|cd)/dR of one unique shell quartet (combinations cb, ck
// of the group quartet whose derivative [e|f] `ef` holds) into g, `weight`
// counting the ordered quartets it stands for with the energy's ½. Centres A,
// B and C from their raised and lowered functions, D by translational
// invariance.
void add_quartet(const QuartetContext& q, const two_electron::detail::DerivativeEf& ef, size_t cb, size_t ck,
                 std::array<size_t, 4> shell, double weight, std::vector<double>& g) {
  using namespace two_electron::detail;
  const Shell& A = q.shells[shell[0]];
  const Shell& B = q.shells[shell[1]];
  const Shell& C = q.shells[shell[2]];
  const Shell& D = q.shells[shell[3]];
  double ab[3], cd[3];
  for (int d = 0; d < 3; ++d) {
    ab[d] = A.center[d] - B.center[d];
    cd[d] = C.center[d] - D.center[d];
  }
  const size_t oa = q.offsets[shell[0]], ob = q.offsets[shell[1]], oc = q.offsets[shell[2]], od = q.offsets[shell[3]];
  const double* pd = q.density;
  const size_t n = q.n;
  double ga[3] = {}, gb[3] = {}, gc[3] = {};
  for (size_t a = 0; a < shell_size(A); ++a)
    for (size_t b = 0; b < shell_size(B); ++b) {
      const double* pa = pd + (oa + a) * n;
      const double* pb = pd + (ob + b) * n;
      const double pab = pa[ob + b];
      const int ea = component(A, a), eb = component(B, b);
      for (size_t c = 0; c < shell_size(C); ++c)
        for (size_t d = 0; d < shell_size(D); ++d) {
          // Coulomb pairs ab with cd; the two exchange products cover both ways of crossing the
          // pairs. One basis function with P = 2, full exchange and weight ½ gives ½·(4 − ¼·(4 +
          // 4)) = 1, the single repulsion of two electrons in one orbital.
          const double gamma = weight * (pab * pd[(oc + c) * n + od + d] -
                                         q.exchange_quarter * (pa[oc + c] * pb[od + d] + pa[od + d] * pb[oc + c]));
          if (gamma == 0.0) continue;
          const int ec = component(C, c), ed = component(D, d);
          for (int x = 0; x < 3; ++x) {
            // Raised functions read the table scaled for their own centre, while the lowered ones
            // below read the unscaled table. D is never raised or lowered here.
            double da = transferred(ef.by_a, cb, ck, kStep.up[ea][x], eb, ec, ed, ab, cd);
            double db = transferred(ef.by_b, cb, ck, ea, kStep.up[eb][x], ec, ed, ab, cd);
            double dc = transferred(ef.by_c, cb, ck, ea, eb, kStep.up[ec][x], ed, ab, cd);
            if (kCart[ea].e[x] > 0)
              da -= kCart[ea].e[x] * transferred(ef.plain, cb, ck, kStep.down[ea][x], eb, ec, ed, ab, cd);
            if (kCart[eb].e[x] > 0)
              db -= kCart[eb].e[x] * transferred(ef.plain, cb, ck, ea, kStep.down[eb][x], ec, ed, ab, cd);
            if (kCart[ec].e[x] > 0)
              dc -= kCart[ec].e[x] * transferred(ef.plain, cb, ck, ea, eb, kStep.down[ec][x], ed, ab, cd);
            ga[x] += gamma * da;
            gb[x] += gamma * db;
            gc[x] += gamma * dc;
          }
        }
    }
  for (size_t x = 0; x < 3; ++x) {
    g[3 * A.atom_index + x] += ga[x];
    g[3 * B.atom_index + x] += gb[x];
    g[3 * C.atom_index + x] += gc[x];
    g[3 * D.atom_index + x] -= ga[x] + gb[x] + gc[x];
  }
}

// Bra pair pq meets pq + 1 kets: chunk bounds of about equal triangle area,
// fixed by the pair count alone.
std::vector<size_t> triangle_chunks(size_t n_pairs) {
  // The area below row r grows as r², so bound c lies at √(c/256) of the pairs: with 1000 pairs,
  // bound 64 is 500. Bounds that coincide after truncation are dropped, so few pairs give fewer
  // chunks, and no pairs give a single empty one.
  constexpr size_t kChunks = 256;
  std::vector<size_t> bounds{0};
  for (size_t c = 1; c < kChunks; ++c) {
    const auto target =
        static_cast<size_t>(std::sqrt(static_cast<double>(c) / kChunks) * static_cast<double>(n_pairs));
    if (target > bounds.back() && target < n_pairs) bounds.push_back(target);
  }
  bounds.push_back(n_pairs);
  return bounds;
}

}  // namespace

// Group pairs are prepared and given their Schwarz bounds, then the triangle of bra and ket pairs
// is walked in chunks. A group quartet that passes the coarse bound has its derivative table built
// once, and its shell quartets are contracted from that table. An exchange scale of 0 leaves the
// Coulomb term alone.
std::vector<double> two_electron_gradient(std::span<const Shell> shells, size_t n_atoms,
                                          const Eigen::MatrixXd& density, double exchange_scale) {
  using namespace two_electron::detail;
  const auto offsets = shell_offsets(shells);
  const std::vector<ShellGroup> groups = shell_groups(shells);
  const size_t ng = groups.size();
  std::vector<GroupPair> pairs;
  pairs.reserve(ng * (ng + 1) / 2);
  for (size_t i = 0; i < ng; ++i)
    for (size_t j = 0; j <= i; ++j) pairs.push_back(make_pair(shells, groups[i], groups[j]));
  // The bounds must be set for all pairs before their largest values are collected below, since
  // the screening compares bra and ket bounds from different pairs.
  base::platform::parallel_for(pairs.size(), 16, [&](size_t q) { set_schwarz(shells, pairs[q]); });
  std::vector<double> schwarz(pairs.size());
  for (size_t q = 0; q < pairs.size(); ++q) schwarz[q] = largest_schwarz(pairs[q]);
  const QuartetContext context{shells, offsets, density.data(), static_cast<size_t>(density.rows()),
                               0.25 * exchange_scale};

  const std::vector<size_t> bounds = triangle_chunks(pairs.size());
  const size_t chunks = bounds.size() - 1;
  std::vector<std::vector<double>> partial(chunks);
  base::platform::run_chunks(chunks, [&](size_t chunk) {
    std::vector<double> g(3 * n_atoms, 0.0);
    // One table per chunk, refilled for each group quartet that survives screening, so concurrent
    // chunks never write to the same one.
    auto ef = std::make_unique<DerivativeEf>();
    for (size_t pq = bounds[chunk]; pq < bounds[chunk + 1]; ++pq) {
      base::platform::check_interrupt();
      const GroupPair& bra = pairs[pq];
      for (size_t rs = 0; rs <= pq; ++rs) {
        // The list's own screening: what the energy leaves out, its gradient does too.
        if (schwarz[pq] * schwarz[rs] < two_electron::kSchwarzThreshold) continue;
        const GroupPair& ket = pairs[rs];
        contracted_vrr_derivative(bra, ket, shells, kPairCutoff, *ef);
        for (size_t cb = 0; cb < bra.combos(); ++cb) {
          if (!canonical(bra, cb)) continue;
          for (size_t ck = 0; ck < ket.combos(); ++ck) {
            // On the diagonal, bra and ket come from the same group pair, and ck ≤ cb keeps one of
            // the two orders of each combination. The weight below restores the other.
            if (!canonical(ket, ck) || (rs == pq && ck > cb)) continue;
            if (bra.schwarz[cb] * ket.schwarz[ck] < two_electron::kSchwarzThreshold) continue;
            // Ordered quartets this unique one stands for, times the ½ of the energy.
            double weight = 0.5;
            // Each distinction doubles the count: four different shells give ½·8 = 4, while
            // (aa|aa) stays at ½.
            if (bra.shell_a[cb] != bra.shell_b[cb]) weight *= 2.0;
            if (ket.shell_a[ck] != ket.shell_b[ck]) weight *= 2.0;
            if (!(rs == pq && ck == cb)) weight *= 2.0;
            add_quartet(context, *ef, cb, ck, {bra.shell_a[cb], bra.shell_b[cb], ket.shell_a[ck], ket.shell_b[ck]},
                        weight, g);
          }
        }
      }
    }
    partial[chunk] = std::move(g);
  });
  // Chunk bounds depend on the pair count alone and the sum runs in chunk order, so rounding does
  // not vary with the number of threads.
  std::vector<double> total(3 * n_atoms, 0.0);
  for (const auto& g : partial) add_into(total, g);
  return total;
}

// The Fock matrix must be the one built from this density, without level shift or extrapolation,
// because the overlap term is derived from it. The exchange scale of 1 is full Hartree–Fock
// exchange.
std::vector<double> hartree_fock_gradient(std::span<const Shell> shells, std::span<const uint8_t> elements,
                                          std::span<const Vec3> positions, const Eigen::MatrixXd& density,
                                          const Eigen::MatrixXd& fock) {
  const size_t n_atoms = std::min(elements.size(), positions.size());
  std::vector<double> g = nuclear_repulsion_gradient(elements, positions);
  add_into(g, one_electron_gradient(shells, elements, positions, density, energy_weighted_density(density, fock)));
  add_into(g, two_electron_gradient(shells, n_atoms, density, 1.0));
  return g;
}

}  // namespace tessanor::qm::scf::gradient
