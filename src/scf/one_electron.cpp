/*
 * Evaluates overlap, kinetic and nuclear-attraction integrals between contracted Gaussians and
 * assembles them into symmetric matrices. Every integral is a double loop over primitives: the two
 * Gaussians are merged into one at a weighted centre, the primitive integral comes from the shared
 * recurrences, and the result is weighted by contraction coefficients and norms. Kinetic integrals
 * reduce to overlaps with shifted powers, whereas attraction integrals combine Hermite
 * coefficients with Boys-based Coulomb tables. No state is kept between calls.
 */
#include "scf/one_electron.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "scf/boys.hpp"
#include "scf/constants.hpp"
#include "scf/gaussian_integrals.hpp"

namespace tessanor::scf {
namespace {

using gaussian_integrals::overlap_1d;

// Quantities of one primitive pair α (on a, at A) and β (on b, at B).
struct PrimitivePair {
  // Exponent sum α + β, reduced exponent αβ/p and squared distance between the centres.
  double p, mu, rab2;
  Vec3 pc;  // P
  double k;  // (π/p)^1.5 exp(−μ R_AB²)
};

// A product of two Gaussians is one Gaussian at the exponent-weighted centre. For α = 1 at x = 0
// and β = 3 at x = 4: p = 4, P = 3, μ = 0.75, and the product is damped by exp(−0.75·16) =
// exp(−12). The exponents must have a positive sum.
PrimitivePair pair_of(double alpha, const Vec3& a, double beta, const Vec3& b) {
  PrimitivePair q{};
  q.p = alpha + beta;
  q.mu = alpha * beta / q.p;
  q.rab2 = 0.0;
  for (int d = 0; d < 3; ++d) {
    const double diff = a[d] - b[d];
    q.rab2 += diff * diff;
    q.pc[d] = (alpha * a[d] + beta * b[d]) / q.p;
  }
  q.k = std::pow(kPi / q.p, 1.5) * std::exp(-q.mu * q.rab2);
  return q;
}

// S(·) with the powers of b shifted by `shift` in direction d (or none).
double overlap_3d(const BasisFunction& a, const BasisFunction& b, const PrimitivePair& q, double s00, int d,
                  int shift) {
  const std::array<uint32_t, 3> la{a.lx, a.ly, a.lz};
  std::array<uint32_t, 3> lb{b.lx, b.ly, b.lz};
  // A negative d means no shift. The shifted power must not fall below 0, because the unsigned
  // cast would wrap to a huge value that overlap_1d rejects.
  if (d >= 0) lb[d] = static_cast<uint32_t>(static_cast<int>(lb[d]) + shift);
  double s = 1.0;
  // s00 enters once per axis, so callers pass the cube root of the full prefactor.
  for (int k = 0; k < 3; ++k) s *= overlap_1d(la[k], lb[k], q.pc[k] - a.center[k], q.pc[k] - b.center[k], q.p, s00);
  return s;
}

}  // namespace

namespace overlap_matrix {

double contracted_overlap(const BasisFunction& a, const BasisFunction& b) {
  double sum = 0.0;
  for (const auto& [alpha, ca] : a.primitives) {
    const double na = primitive_norm(alpha, a.lx, a.ly, a.lz);
    for (const auto& [beta, cb] : b.primitives) {
      const double nb = primitive_norm(beta, b.lx, b.ly, b.lz);
      const PrimitivePair q = pair_of(alpha, a.center, beta, b.center);
      // The cube root lets the product of three 1-D factors carry K once.
      sum += ca * cb * na * nb * overlap_3d(a, b, q, std::cbrt(q.k), -1, 0);
    }
  }
  return sum;
}

}  // namespace overlap_matrix

namespace kinetic_matrix {

// Applying −½ d²/dx² to x^l·exp(−βx²) gives β(2l+1)x^l − 2β²x^(l+2) − ½l(l−1)x^(l−2). Summed over
// the axes, the first terms combine to β(2L+3) times the plain overlap. For two identical
// normalised s primitives this is 3β − 6β²/(4β) = 1.5β, the known kinetic energy.
double contracted_kinetic(const BasisFunction& a, const BasisFunction& b) {
  const std::array<uint32_t, 3> lb{b.lx, b.ly, b.lz};
  const double l_b = static_cast<double>(b.lx + b.ly + b.lz);
  double sum = 0.0;
  for (const auto& [alpha, ca] : a.primitives) {
    const double na = primitive_norm(alpha, a.lx, a.ly, a.lz);
    for (const auto& [beta, cb] : b.primitives) {
      const double nb = primitive_norm(beta, b.lx, b.ly, b.lz);
      const PrimitivePair q = pair_of(alpha, a.center, beta, b.center);
      const double s00 = std::cbrt(q.k);
      double v = beta * (2.0 * l_b + 3.0) * overlap_3d(a, b, q, s00, -1, 0);
      v -= 2.0 * beta * beta *
           (overlap_3d(a, b, q, s00, 0, 2) + overlap_3d(a, b, q, s00, 1, 2) + overlap_3d(a, b, q, s00, 2, 2));
      for (int d = 0; d < 3; ++d)
        if (lb[d] >= 2) v -= 0.5 * lb[d] * (lb[d] - 1.0) * overlap_3d(a, b, q, s00, d, -2);
      sum += ca * cb * na * nb * v;
    }
  }
  return sum;
}

}  // namespace kinetic_matrix

namespace nuclear_matrix {

// A power above kMaxPower throws from hermite_table. Table slots beyond la + lb are not copied.
std::vector<double> hermite_coefficients(uint32_t la, uint32_t lb, double pa, double pb, double p) {
  gaussian_integrals::HermiteTable table;
  gaussian_integrals::hermite_table(la, lb, pa, pb, p, table);
  return {table.e[la][lb].begin(), table.e[la][lb].begin() + la + lb + 1};
}

// The total power l must not exceed kMaxHermite: f has room for orders 0 to 12, and boys_values
// throws when it is too short. The tables are declared outside the loops to be reused; each pair
// rewrites the entries it reads.
double contracted_point_charge(const BasisFunction& a, const BasisFunction& b, double z, const Vec3& c) {
  const uint32_t l = a.lx + a.ly + a.lz + b.lx + b.ly + b.lz;
  double sum = 0.0;
  std::array<double, kMaxHermite + 1> f{};
  gaussian_integrals::HermiteTable ex, ey, ez;
  gaussian_integrals::HermiteCoulomb r;
  for (const auto& [alpha, ca] : a.primitives) {
    const double na = primitive_norm(alpha, a.lx, a.ly, a.lz);
    for (const auto& [beta, cb] : b.primitives) {
      const double nb = primitive_norm(beta, b.lx, b.ly, b.lz);
      const PrimitivePair q = pair_of(alpha, a.center, beta, b.center);
      // Vector from the charge to the product centre P, unlike q.pc, which is P itself.
      const Vec3 pc{q.pc[0] - c[0], q.pc[1] - c[1], q.pc[2] - c[2]};
      const double t = q.p * (pc[0] * pc[0] + pc[1] * pc[1] + pc[2] * pc[2]);
      // The exponential is applied here because the Hermite tables start from 1 and leave it out.
      // q.k is not used, as its (π/p)^1.5 belongs to the overlap.
      const double pre = (kTwoPi / q.p) * std::exp(-q.mu * q.rab2) * z;
      double w;
      // Shortcut for two s functions: the Hermite coefficients are 1 and R_000 is F_0, so the
      // general branch would give the same value. For identical normalised primitives with α = 1
      // and Z = 1 at their centre, the integral is 2·√(2/π) ≈ 1.596.
      if (l == 0) {
        boys::boys_values(0, t, f);
        w = pre * f[0];
      } else {
        // Orders 0 to l are all needed, since each level n in hermite_coulomb is seeded with F_n.
        boys::boys_values(l, t, f);
        gaussian_integrals::hermite_table(a.lx, b.lx, q.pc[0] - a.center[0], q.pc[0] - b.center[0], q.p, ex);
        gaussian_integrals::hermite_table(a.ly, b.ly, q.pc[1] - a.center[1], q.pc[1] - b.center[1], q.p, ey);
        gaussian_integrals::hermite_table(a.lz, b.lz, q.pc[2] - a.center[2], q.pc[2] - b.center[2], q.p, ez);
        gaussian_integrals::hermite_coulomb(l, q.p, pc[0], pc[1], pc[2], f.data(), r);
        double s = 0.0;
        // The bounds are the highest nonzero Hermite orders per axis. Their sum is l, so r is read
        // only where it was filled. A p_x function with an s function reads r(0,0,0) and r(1,0,0).
        for (uint32_t t1 = 0; t1 <= a.lx + b.lx; ++t1)
          for (uint32_t u = 0; u <= a.ly + b.ly; ++u)
            for (uint32_t v = 0; v <= a.lz + b.lz; ++v)
              s += ex.e[a.lx][b.lx][t1] * ey.e[a.ly][b.ly][u] * ez.e[a.lz][b.lz][v] * r(t1, u, v);
        w = pre * s;
      }
      sum += ca * cb * na * nb * w;
    }
  }
  return sum;
}

}  // namespace nuclear_matrix

namespace core_matrices {

CoreMatrices build_core_matrices(const BasisSet& basis, std::span<const uint8_t> elements,
                                 std::span<const Vec3> positions) {
  const size_t n = basis.n_basis;
  const auto& f = basis.functions;
  CoreMatrices m;
  m.n_basis = n;
  m.overlap = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n));
  m.kinetic = m.overlap;
  m.nuclear = m.overlap;
  const size_t n_atoms = std::min(elements.size(), positions.size());
  // Computes the upper triangle and mirrors it, so the matrices are exactly symmetric and about
  // half the integrals are saved.
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i; j < n; ++j) {
      const auto ii = static_cast<Eigen::Index>(i), jj = static_cast<Eigen::Index>(j);
      m.overlap(ii, jj) = m.overlap(jj, ii) = overlap_matrix::contracted_overlap(f[i], f[j]);
      m.kinetic(ii, jj) = m.kinetic(jj, ii) = kinetic_matrix::contracted_kinetic(f[i], f[j]);
      double v = 0.0;
      // Electrons are attracted to nuclei, so each positive point-charge integral is subtracted.
      for (size_t c = 0; c < n_atoms; ++c)
        v -= nuclear_matrix::contracted_point_charge(f[i], f[j], static_cast<double>(elements[c]), positions[c]);
      m.nuclear(ii, jj) = m.nuclear(jj, ii) = v;
    }
  m.core_hamiltonian = m.kinetic + m.nuclear;
  return m;
}

// Starting b at a + 1 counts each pair once; fewer than two atoms give 0. Two protons 1.4 bohr
// apart give 1/1.4 ≈ 0.714 hartree.
double nuclear_repulsion(std::span<const uint8_t> elements, std::span<const Vec3> positions) {
  double e = 0.0;
  const size_t n = std::min(elements.size(), positions.size());
  for (size_t a = 0; a < n; ++a)
    for (size_t b = a + 1; b < n; ++b) {
      double r2 = 0.0;
      for (int d = 0; d < 3; ++d) r2 += (positions[a][d] - positions[b][d]) * (positions[a][d] - positions[b][d]);
      e += static_cast<double>(elements[a]) * static_cast<double>(elements[b]) / std::sqrt(r2);
    }
  return e;
}

}  // namespace core_matrices
}  // namespace tessanor::scf
