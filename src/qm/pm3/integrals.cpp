#include "qm/pm3/integrals.hpp"

#include <algorithm>
#include <cmath>

#include "base/platform/units.hpp"

namespace tessanor::qm::pm3::integrals {
namespace {

using base::platform::units::kPm3HartreeToEv;

constexpr std::array<std::array<size_t, 2>, kPairs> kPairOrbitals = {
    {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 1}, {1, 2}, {1, 3}, {2, 2}, {2, 3}, {3, 3}}};

// ---- Slater overlaps ------------------------------------------------------

// Polynomial Σ c_ij ξ^i η^j in the elliptic coordinates ξ = (r_a + r_b)/R,
// η = (r_a − r_b)/R, with its degrees.
constexpr size_t kMaxDegree = 16;
struct Poly {
  std::array<std::array<double, kMaxDegree>, kMaxDegree> c{};
  size_t dx = 0, dy = 0;
};

Poly constant(double v) {
  Poly p;
  p.c[0][0] = v;
  return p;
}

Poly product(const Poly& a, const Poly& b) {
  Poly r;
  r.dx = a.dx + b.dx;
  r.dy = a.dy + b.dy;
  for (size_t i = 0; i <= a.dx; ++i)
    for (size_t j = 0; j <= a.dy; ++j) {
      if (a.c[i][j] == 0.0) continue;
      for (size_t k = 0; k <= b.dx; ++k)
        for (size_t l = 0; l <= b.dy; ++l) r.c[i + k][j + l] += a.c[i][j] * b.c[k][l];
    }
  return r;
}

Poly power(const Poly& a, int n) {
  Poly r = constant(1.0);
  for (int k = 0; k < n; ++k) r = product(r, a);
  return r;
}

// Lengths in units of R/2 with A at the origin and B at +R on z:
// r_a = ξ + η, r_b = ξ − η, z_a = 1 + ξη, z_b = ξη − 1, x² + y² = (ξ² − 1)(1 − η²),
// and the volume element (R/2)³ (ξ² − η²) dξ dη dφ.
Poly linear(double c00, double c10, double c01, double c11) {
  Poly p;
  p.c[0][0] = c00;
  p.c[1][0] = c10;
  p.c[0][1] = c01;
  p.c[1][1] = c11;
  p.dx = p.dy = 1;
  return p;
}
Poly xi_sq_minus(double v) {  // ξ² − v
  Poly p;
  p.c[2][0] = 1.0;
  p.c[0][0] = -v;
  p.dx = 2;
  return p;
}
Poly one_minus_eta_sq(double scale) {  // scale·(1 − η²)
  Poly p;
  p.c[0][0] = scale;
  p.c[0][2] = -scale;
  p.dy = 2;
  return p;
}

// A_k(p) = ∫₁^∞ ξ^k e^{−pξ} dξ by its upward recurrence (every term adds).
std::array<double, kMaxDegree> a_integrals(double p, size_t kmax) {
  std::array<double, kMaxDegree> a{};
  const double e = std::exp(-p);
  a[0] = e / p;
  for (size_t k = 1; k <= kmax; ++k) a[k] = (e + static_cast<double>(k) * a[k - 1]) / p;
  return a;
}

// B_k(t) = ∫₋₁¹ η^k e^{−tη} dη = Σ_n (−t)^n/n! · 2/(k+n+1) over k + n even:
// the surviving terms share one sign, so the series has no cancellation at
// any t.
std::array<double, kMaxDegree> b_integrals(double t, size_t kmax) {
  std::array<double, kMaxDegree> b{};
  const double limit = 2.0 * std::abs(t) + 40.0;
  double term = 1.0;
  for (size_t n = 0; n < 1000; ++n) {
    if (n > 0) term *= -t / static_cast<double>(n);
    for (size_t k = n % 2; k <= kmax; k += 2) b[k] += term * 2.0 / static_cast<double>(k + n + 1);
    if (static_cast<double>(n) > limit && std::abs(term) < 1e-18 * std::abs(b[0])) break;
  }
  return b;
}

double factorial(int n) {
  double f = 1.0;
  for (int k = 2; k <= n; ++k) f *= k;
  return f;
}

// ---- Multipole model --------------------------------------------------------

constexpr double kMinQuadrupoleExchangeEv = 0.1;

struct Charge {
  double x = 0.0, y = 0.0, z = 0.0, q = 0.0, rho = 0.0;
};
struct Distribution {
  std::array<Charge, 4> c{};
  size_t n = 0;
};

// The point charges of the product of local orbitals a ≤ b (0 s, 1 x, 2 y,
// 3 z): ss a unit monopole; s p a dipole ±½ at ±dd; p p a monopole plus a
// linear quadrupole (¼ at ±2qq, −½ at the centre); p p′ a square
// quadrupole ±¼ at (±qq, ±qq).
Distribution local_distribution(size_t a, size_t b, const Multipoles& m) {
  Distribution d;
  auto add = [&d](const Vec3& r, double q, double rho) { d.c[d.n++] = {r[0], r[1], r[2], q, rho}; };
  if (b == 0) {
    add({0, 0, 0}, 1.0, m.rho0);
  } else if (a == 0) {
    Vec3 e{};
    e[b - 1] = m.dd;
    add(e, 0.5, m.rho1);
    add({-e[0], -e[1], -e[2]}, -0.5, m.rho1);
  } else if (a == b) {
    Vec3 e{};
    e[a - 1] = 2.0 * m.qq;
    add({0, 0, 0}, 1.0, m.rho0);
    add(e, 0.25, m.rho2);
    add({-e[0], -e[1], -e[2]}, 0.25, m.rho2);
    add({0, 0, 0}, -0.5, m.rho2);
  } else {
    Vec3 u{}, v{};
    u[a - 1] = m.qq;
    v[b - 1] = m.qq;
    add({u[0] + v[0], u[1] + v[1], u[2] + v[2]}, 0.25, m.rho2);
    add({-u[0] - v[0], -u[1] - v[1], -u[2] - v[2]}, 0.25, m.rho2);
    add({u[0] - v[0], u[1] - v[1], u[2] - v[2]}, -0.25, m.rho2);
    add({v[0] - u[0], v[1] - u[1], v[2] - u[2]}, -0.25, m.rho2);
  }
  return d;
}

// Hartree; B's charges sit at +r on z.
double interaction(const Distribution& da, const Distribution& db, double r) {
  double e = 0.0;
  for (size_t i = 0; i < da.n; ++i)
    for (size_t j = 0; j < db.n; ++j) {
      const Charge& p = da.c[i];
      const Charge& q = db.c[j];
      const double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z - r, rho = p.rho + q.rho;
      e += p.q * q.q / std::sqrt(dx * dx + dy * dy + dz * dz + rho * rho);
    }
  return e;
}

// Smallest a > 0 with f(a) = target for f increasing from 0, by bisection
// (deterministic and safe for any positive target).
template <class F>
double solve_increasing(F&& f, double target) {
  double lo = 0.0, hi = 1.0;
  while (f(hi) < target && hi < 1e6) hi *= 2.0;
  for (int k = 0; k < 200; ++k) {
    const double mid = 0.5 * (lo + hi);
    (f(mid) < target ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

// Local frame: z along A→B; x, y any orthonormal completion (the local
// integrals are symmetric about the axis).
std::array<Vec3, 3> local_axes(const Vec3& d) {
  const Vec3 ez = d;
  Vec3 ref{0.0, 0.0, 0.0};
  const size_t least = std::abs(ez[0]) <= std::abs(ez[1]) ? (std::abs(ez[0]) <= std::abs(ez[2]) ? 0 : 2)
                                                          : (std::abs(ez[1]) <= std::abs(ez[2]) ? 1 : 2);
  ref[least] = 1.0;
  Vec3 ex{ez[1] * ref[2] - ez[2] * ref[1], ez[2] * ref[0] - ez[0] * ref[2], ez[0] * ref[1] - ez[1] * ref[0]};
  const double nx = std::sqrt(ex[0] * ex[0] + ex[1] * ex[1] + ex[2] * ex[2]);
  for (double& c : ex) c /= nx;
  const Vec3 ey{ez[1] * ex[2] - ez[2] * ex[1], ez[2] * ex[0] - ez[0] * ex[2], ez[0] * ex[1] - ez[1] * ex[0]};
  return {ex, ey, ez};
}

// M[P][p]: global pair P as a combination of local pairs p, from
// t[μ][a] = ⟨global μ|local a⟩.
using Matrix10 = std::array<std::array<double, kPairs>, kPairs>;
Matrix10 pair_transform(const Block4& t) {
  Matrix10 m{};
  for (size_t gp = 0; gp < kPairs; ++gp) {
    const auto [mu, nu] = kPairOrbitals[gp];
    for (size_t lp = 0; lp < kPairs; ++lp) {
      const auto [a, b] = kPairOrbitals[lp];
      m[gp][lp] = t[mu][a] * t[nu][b] + (a != b ? t[mu][b] * t[nu][a] : 0.0);
    }
  }
  return m;
}

double distance(const Vec3& a, const Vec3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

bool has_p(const Pm3Params& p) { return p.z != 1; }

}  // namespace

Multipoles multipoles(const Pm3Params& p) {
  Multipoles m;
  m.rho0 = 0.5 * kPm3HartreeToEv / p.gss;
  if (!has_p(p)) {
    m.rho1 = m.rho2 = m.rho0;
    return m;
  }
  const double n = p.principal_qn;
  const double zs = p.zeta_s, zp = p.zeta_p;
  m.dd = (2.0 * n + 1.0) * std::pow(4.0 * zs * zp, n + 0.5) / std::pow(zs + zp, 2.0 * n + 2.0) / std::sqrt(3.0);
  m.qq = std::sqrt((4.0 * n * n + 6.0 * n + 2.0) / 20.0) / zp;
  // Self-interaction of the dipole and the square quadrupole, a = 1/(2ρ).
  const double d = m.dd, q = m.qq;
  const double a1 = solve_increasing(
      [d](double a) { return 0.5 * a - 0.5 / std::sqrt(4.0 * d * d + 1.0 / (a * a)); }, p.hsp / kPm3HartreeToEv);
  // The pp′ exchange integral is floored at 0.1 eV before it fixes the
  // quadrupole's additive term (Stewart 1989): chlorine's (gpp − gp2)/2 is
  // 0.009 eV, which would put its ρ2 at 2.41 bohr instead of 1.37.
  const double hpp = std::max(kMinQuadrupoleExchangeEv, 0.5 * (p.gpp - p.gp2));
  const double a2 = solve_increasing(
      [q](double a) {
        return 0.25 * a - 0.5 / std::sqrt(4.0 * q * q + 1.0 / (a * a)) + 0.25 / std::sqrt(8.0 * q * q + 1.0 / (a * a));
      },
      hpp / kPm3HartreeToEv);
  m.rho1 = 0.5 / a1;
  m.rho2 = 0.5 / a2;
  return m;
}

double slater_overlap(const SlaterShell& a, const SlaterShell& b, double r, bool pi) {
  if (!(r > 1e-10)) return 0.0;
  const double p = 0.5 * r * (a.zeta + b.zeta);
  const double t = 0.5 * r * (a.zeta - b.zeta);
  // Beyond e^{−60} the overlap is zero to double precision.
  if (p - std::abs(t) > 60.0) return 0.0;
  const Poly ra = linear(0.0, 1.0, 1.0, 0.0), rb = linear(0.0, 1.0, -1.0, 0.0);
  Poly poly = xi_sq_minus(0.0);  // the volume element ξ² − η²
  poly.c[0][2] = -1.0;
  poly.dy = 2;
  double angular = 0.5;  // ∫ Y_00 Y_00 dφ over the azimuth = 2π/(4π)
  if (pi) {
    poly = product(poly, product(xi_sq_minus(1.0), one_minus_eta_sq(1.0)));
    poly = product(poly, product(power(ra, a.n - 2), power(rb, b.n - 2)));
    angular = 0.75;  // 3/(4π) · π
  } else {
    poly = product(poly, power(ra, a.n - 1 - a.l));
    poly = product(poly, power(rb, b.n - 1 - b.l));
    if (a.l == 1) poly = product(poly, linear(1.0, 0.0, 0.0, 1.0));
    if (b.l == 1) poly = product(poly, linear(-1.0, 0.0, 0.0, 1.0));
    if (a.l == 1) angular *= std::sqrt(3.0);
    if (b.l == 1) angular *= std::sqrt(3.0);
  }
  const auto ak = a_integrals(p, poly.dx);
  const auto bk = b_integrals(t, poly.dy);
  double sum = 0.0;
  for (size_t i = 0; i <= poly.dx; ++i)
    for (size_t j = 0; j <= poly.dy; ++j) sum += poly.c[i][j] * ak[i] * bk[j];
  const auto norm = [](const SlaterShell& s) {
    return std::pow(2.0 * s.zeta, s.n + 0.5) / std::sqrt(factorial(2 * s.n));
  };
  const double s = norm(a) * norm(b) * angular * std::pow(0.5 * r, a.n + b.n + 1) * sum;
  return std::clamp(s, -1.0, 1.0);
}

Block4 overlap_block(const Pm3Params& a, const Pm3Params& b, const Vec3& ra, const Vec3& rb) {
  Block4 s{};
  const double r = distance(ra, rb);
  if (!(r > 1e-10)) return s;
  const Vec3 ez{(rb[0] - ra[0]) / r, (rb[1] - ra[1]) / r, (rb[2] - ra[2]) / r};
  const SlaterShell as{a.principal_qn, 0, a.zeta_s}, ap{a.principal_qn, 1, a.zeta_p};
  const SlaterShell bs{b.principal_qn, 0, b.zeta_s}, bp{b.principal_qn, 1, b.zeta_p};
  s[0][0] = slater_overlap(as, bs, r, false);
  if (has_p(b)) {
    const double s_sigma = slater_overlap(as, bp, r, false);
    for (size_t j = 0; j < 3; ++j) s[0][j + 1] = s_sigma * ez[j];
  }
  if (has_p(a)) {
    const double sigma_s = slater_overlap(ap, bs, r, false);
    for (size_t i = 0; i < 3; ++i) s[i + 1][0] = sigma_s * ez[i];
  }
  if (has_p(a) && has_p(b)) {
    const double sigma = slater_overlap(ap, bp, r, false);
    const double pi = slater_overlap(ap, bp, r, true);
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = 0; j < 3; ++j) s[i + 1][j + 1] = (i == j ? pi : 0.0) + (sigma - pi) * ez[i] * ez[j];
  }
  return s;
}

double one_centre(const Pm3Params& p, size_t mu, size_t nu, size_t lambda, size_t sigma) {
  if (mu > nu) std::swap(mu, nu);
  if (lambda > sigma) std::swap(lambda, sigma);
  const bool first_diag = mu == nu, second_diag = lambda == sigma;
  if (first_diag && second_diag) {
    if (mu == 0 && lambda == 0) return p.gss;
    if (mu == 0 || lambda == 0) return p.gsp;
    return mu == lambda ? p.gpp : p.gp2;
  }
  // (μν|λσ) with μ ≠ ν survives only for the same pair.
  if (first_diag || second_diag || mu != lambda || nu != sigma) return 0.0;
  return mu == 0 ? p.hsp : 0.5 * (p.gpp - p.gp2);
}

RepulsionBlock repulsion_block(const Pm3Params& a, const Multipoles& ma, const Pm3Params& b, const Multipoles& mb,
                               const Vec3& ra, const Vec3& rb) {
  RepulsionBlock out{};
  const double r = distance(ra, rb);
  const size_t na = has_p(a) ? kPairs : 1, nb = has_p(b) ? kPairs : 1;
  // Local integrals; by the reflections x → −x and y → −y only products with
  // an even count of x and of y indices survive.
  Matrix10 local{};
  std::array<Distribution, kPairs> da{}, db{};
  for (size_t p = 0; p < na; ++p) da[p] = local_distribution(kPairOrbitals[p][0], kPairOrbitals[p][1], ma);
  for (size_t q = 0; q < nb; ++q) db[q] = local_distribution(kPairOrbitals[q][0], kPairOrbitals[q][1], mb);
  const auto count = [](size_t pair, size_t axis) {
    return static_cast<size_t>(kPairOrbitals[pair][0] == axis) + static_cast<size_t>(kPairOrbitals[pair][1] == axis);
  };
  for (size_t p = 0; p < na; ++p)
    for (size_t q = 0; q < nb; ++q) {
      if ((count(p, 1) + count(q, 1)) % 2 != 0 || (count(p, 2) + count(q, 2)) % 2 != 0) continue;
      local[p][q] = interaction(da[p], db[q], r) * kPm3HartreeToEv;
    }
  // (xy|xy) from the axial symmetry, not from the square quadrupoles, so
  // that the block is invariant under rotation about the axis.
  if (na == kPairs && nb == kPairs) local[5][5] = 0.5 * (local[4][4] - local[4][7]);

  if (na == 1 && nb == 1) {
    out[0] = local[0][0];
    return out;
  }
  Block4 t{};
  t[0][0] = 1.0;
  if (r > 1e-10) {
    const auto axes = local_axes({(rb[0] - ra[0]) / r, (rb[1] - ra[1]) / r, (rb[2] - ra[2]) / r});
    for (size_t i = 0; i < 3; ++i)
      for (size_t k = 0; k < 3; ++k) t[i + 1][k + 1] = axes[k][i];
  } else {
    for (size_t i = 1; i < 4; ++i) t[i][i] = 1.0;
  }
  const Matrix10 m = pair_transform(t);
  // out = M_A · local · M_Bᵀ over the pairs each atom has.
  Matrix10 tmp{};
  for (size_t p = 0; p < na; ++p)
    for (size_t q = 0; q < nb; ++q) {
      double s = 0.0;
      for (size_t k = 0; k < nb; ++k) s += local[p][k] * m[q][k];
      tmp[p][q] = s;
    }
  for (size_t gp = 0; gp < na; ++gp)
    for (size_t q = 0; q < nb; ++q) {
      double s = 0.0;
      for (size_t p = 0; p < na; ++p) s += m[gp][p] * tmp[p][q];
      out[gp * kPairs + q] = s;
    }
  return out;
}

}  // namespace tessanor::qm::pm3::integrals
