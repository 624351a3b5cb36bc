#include "geometry/cga/cga.hpp"

#include <fmt/format.h>

#include <bit>
#include <span>
#include <cmath>

namespace tessanor::geometry::cga {
namespace {

// Squares of e1, e2, e3, e₊, e₋.
constexpr std::array<double, 5> kSquares = {1.0, 1.0, 1.0, 1.0, -1.0};

// Sign of the product of blades a and b (masks): one swap per pair of a
// vector of b and a vector of a with a larger index, times the squares of the
// vectors the two blades share.
constexpr double blade_sign(unsigned a, unsigned b) {
  int swaps = 0;
  for (unsigned j = 0; j < 5; ++j)
    if (b & (1u << j)) swaps += std::popcount(a >> (j + 1));
  double sign = (swaps % 2 == 0) ? 1.0 : -1.0;
  for (unsigned j = 0; j < 5; ++j)
    if ((a & b) & (1u << j)) sign *= kSquares[j];
  return sign;
}

struct SignTable {
  std::array<std::array<double, 32>, 32> s{};
};
constexpr SignTable make_sign_table() {
  SignTable t;
  for (unsigned a = 0; a < 32; ++a)
    for (unsigned b = 0; b < 32; ++b) t.s[a][b] = blade_sign(a, b);
  return t;
}
constexpr SignTable kSign = make_sign_table();

constexpr int grade(unsigned mask) { return std::popcount(mask); }

// Masks of the non-zero coefficients, so that products skip the zero blades.
struct Support {
  std::array<uint8_t, 32> mask{};
  unsigned size = 0;
};
Support support(const CgaMultivector& m) {
  Support s;
  for (unsigned k = 0; k < 32; ++k)
    if (m.c[k] != 0.0) s.mask[s.size++] = static_cast<uint8_t>(k);
  return s;
}

// Blade k of the product a b, summed exactly as geometric_product sums it
// (blades of a in increasing order, pairs with a zero coefficient skipped), so
// the bits agree; `a_blades` (increasing) holds every blade where a may be
// non-zero. The motor needs three blades of three products, not all 32.
double product_blade(const CgaMultivector& a, const CgaMultivector& b, unsigned k, std::span<const unsigned> a_blades) {
  double sum = 0.0;
  for (const unsigned ma : a_blades) {
    const unsigned mb = ma ^ k;
    if (a.c[ma] == 0.0 || b.c[mb] == 0.0) continue;
    sum += a.c[ma] * b.c[mb] * kSign.s[ma][mb];
  }
  return sum;
}

// Blades of a rotor (1, e1e2, e1e3, e2e3) and of a Euclidean vector or
// trivector (e1, e2, e3, e1e2e3).
constexpr std::array<unsigned, 4> kRotorBlades = {0, 3, 5, 6};
constexpr std::array<unsigned, 4> kOddBlades = {1, 2, 4, 7};

// R = cos(θ/2) − sin(θ/2)(u1 e2e3 + u2 e3e1 + u3 e1e2), with e3e1 = −e1e3.
CgaMultivector rotor(const std::array<double, 3>& u, double angle) {
  const double s = std::sin(angle / 2.0);
  CgaMultivector m = CgaMultivector::scalar(std::cos(angle / 2.0));
  m.c[6] = -s * u[0];
  m.c[5] = s * u[1];
  m.c[3] = -s * u[2];
  return m;
}

// x ↦ r x + t.
struct RigidTransform {
  std::array<std::array<double, 3>, 3> r{};
  std::array<double, 3> t{};
};

// A motor is a rigid motion M = T R: a rotor R (its Euclidean even part,
// blades 1, e1e2, e1e3, e2e3, i.e. the quaternion (w, x, y, z) =
// (c₀, −c₆, c₅, −c₃)) followed by the translator T = 1 − ½ t n∞. Since n∞
// commutes with R, M = R − ½ (t R) e₊ − ½ (t R) e₋, so the blades E e₊ of M
// (E Euclidean, masks E | 8) hold D = −½ t R, and t = −2 D R̃ / (R R̃).
// Applying the 3 × 3 matrix costs 9 multiply-adds per atom against ~130 for
// the sandwich, and skips the ½|x|² terms of the conformal point, whose
// cancellation costs the sandwich digits away from the origin. Dividing by
// R R̃ gives a scaled motor the motion its sandwich gives it.
RigidTransform rigid_transform(const CgaMultivector& motor) {
  const double w = motor.c[0], x = -motor.c[6], y = motor.c[5], z = -motor.c[3];
  const double n2 = w * w + x * x + y * y + z * z;
  RigidTransform m;
  // No rotor part: not a motor; its sandwich sends every point to the origin.
  if (n2 == 0.0) return m;
  const double s = 2.0 / n2;
  m.r[0] = {1.0 - s * (y * y + z * z), s * (x * y - z * w), s * (x * z + y * w)};
  m.r[1] = {s * (x * y + z * w), 1.0 - s * (x * x + z * z), s * (y * z - x * w)};
  m.r[2] = {s * (x * z - y * w), s * (y * z + x * w), 1.0 - s * (x * x + y * y)};
  CgaMultivector d, rotor_rev;
  for (const unsigned e : {1u, 2u, 4u, 7u}) d.c[e] = motor.c[e | 8u];
  rotor_rev.c[0] = motor.c[0];
  for (const unsigned e : {3u, 5u, 6u}) rotor_rev.c[e] = -motor.c[e];
  m.t = {-s * product_blade(d, rotor_rev, 1, kOddBlades), -s * product_blade(d, rotor_rev, 2, kOddBlades),
         -s * product_blade(d, rotor_rev, 4, kOddBlades)};
  return m;
}

}  // namespace

CgaMultivector CgaMultivector::scalar(double s) {
  CgaMultivector m;
  m.c[0] = s;
  return m;
}

CgaMultivector geometric_product(const CgaMultivector& a, const CgaMultivector& b) {
  const Support sa = support(a), sb = support(b);
  CgaMultivector out;
  for (unsigned i = 0; i < sa.size; ++i) {
    const unsigned ma = sa.mask[i];
    for (unsigned j = 0; j < sb.size; ++j) {
      const unsigned mb = sb.mask[j];
      out.c[ma ^ mb] += a.c[ma] * b.c[mb] * kSign.s[ma][mb];
    }
  }
  return out;
}

CgaMultivector reverse(const CgaMultivector& m) {
  CgaMultivector out = m;
  for (unsigned k = 0; k < 32; ++k) {
    const int g = grade(k);
    if (g == 2 || g == 3) out.c[k] = -out.c[k];
  }
  return out;
}

CgaMultivector left_contraction(const CgaMultivector& a, const CgaMultivector& b) {
  const Support sa = support(a), sb = support(b);
  CgaMultivector out;
  for (unsigned i = 0; i < sa.size; ++i) {
    const unsigned ma = sa.mask[i];
    for (unsigned j = 0; j < sb.size; ++j) {
      const unsigned mb = sb.mask[j];
      if (grade(mb) < grade(ma) || grade(ma ^ mb) != grade(mb) - grade(ma)) continue;
      out.c[ma ^ mb] += a.c[ma] * b.c[mb] * kSign.s[ma][mb];
    }
  }
  return out;
}

CgaMultivector conformal_point(double x, double y, double z) {
  const double half_sq = 0.5 * (x * x + y * y + z * z);
  CgaMultivector p;
  p.c[1] = x;
  p.c[2] = y;
  p.c[4] = z;
  p.c[8] = half_sq - 0.5;
  p.c[16] = half_sq + 0.5;
  return p;
}

CgaMultivector dihedral_motor(std::array<double, 3> a, std::array<double, 3> b, double angle) {
  const std::array<double, 3> d = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double norm = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (norm < 1e-15) return CgaMultivector::scalar(1.0);
  const std::array<double, 3> u = {d[0] / norm, d[1] / norm, d[2] / norm};
  // T(a) R T(−a) = R + ½ (R a − a R) n∞: n∞ commutes with the even R, and
  // the term with n∞ twice vanishes (n∞² = 0). ½ (R a − a R) is the vector
  // B·a of R's bivector B, so the motor is R plus that vector times e₊ and e₋.
  const CgaMultivector r = rotor(u, angle);
  CgaMultivector point;
  point.c[1] = a[0];
  point.c[2] = a[1];
  point.c[4] = a[2];
  CgaMultivector m = r;
  for (const unsigned e : {1u, 2u, 4u})
    m.c[e | 8u] = m.c[e | 16u] =
        0.5 * (product_blade(r, point, e, kRotorBlades) - product_blade(point, r, e, kOddBlades));
  return m;
}

std::expected<std::vector<double>, std::string> rotate_subtree(std::span<const double> coords,
                                                               std::span<const uint64_t> indices,
                                                               const CgaMultivector& motor) {
  std::vector<double> out(coords.begin(), coords.end());
  if (indices.empty()) return out;
  const RigidTransform move = rigid_transform(motor);
  for (const uint64_t i : indices) {
    // 3i + 2 < size, written so that it cannot overflow.
    if (i >= coords.size() / 3)
      return std::unexpected(fmt::format("atom index {} out of range for {} atoms", i, coords.size() / 3));
    const double x = coords[3 * i], y = coords[3 * i + 1], z = coords[3 * i + 2];
    for (unsigned d = 0; d < 3; ++d)
      out[3 * i + d] = move.r[d][0] * x + move.r[d][1] * y + move.r[d][2] * z + move.t[d];
  }
  return out;
}

double reversed_dihedral(std::span<const double> coords, uint64_t i, uint64_t j, uint64_t k, uint64_t l) {
  using V = std::array<double, 3>;
  const auto at = [&](uint64_t n) { return V{coords[3 * n], coords[3 * n + 1], coords[3 * n + 2]}; };
  const auto sub = [](const V& p, const V& q) { return V{p[0] - q[0], p[1] - q[1], p[2] - q[2]}; };
  const auto cross = [](const V& p, const V& q) {
    return V{p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
  };
  const auto dot = [](const V& p, const V& q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
  const V b1 = sub(at(j), at(i)), b2 = sub(at(k), at(j)), b3 = sub(at(l), at(k));
  const V c1 = cross(b1, b2), c2 = cross(b2, b3);
  const double len = std::sqrt(dot(b2, b2));
  const V u = len > 1e-15 ? V{b2[0] / len, b2[1] / len, b2[2] / len} : V{0.0, 0.0, 0.0};
  const V m = cross(c1, u);
  return std::atan2(-dot(m, c2), -dot(c1, c2)) + 3.141592653589793;
}

std::expected<std::vector<double>, std::string> refine_torsion(size_t n_atoms, std::span<const double> coords,
                                                               std::span<const std::array<uint64_t, 2>> bonds,
                                                               std::array<uint64_t, 4> torsion, double target) {
  for (const uint64_t t : torsion)
    if (t >= n_atoms) return std::unexpected(fmt::format("torsion index {} out of range for {} atoms", t, n_atoms));
  // A repeated atom has no dihedral angle; the call would return its input.
  for (size_t a = 0; a < 4; ++a)
    for (size_t b = a + 1; b < 4; ++b)
      if (torsion[a] == torsion[b])
        return std::unexpected(fmt::format("torsion_indices [{}, {}, {}, {}] must name four different atoms",
                                           torsion[0], torsion[1], torsion[2], torsion[3]));
  // A bond to a missing atom would silently drop out of the moving group.
  for (size_t e = 0; e < bonds.size(); ++e)
    if (bonds[e][0] >= n_atoms || bonds[e][1] >= n_atoms)
      return std::unexpected(fmt::format("bonds[{}] = ({}, {}) is out of range for {} atoms", e, bonds[e][0],
                                         bonds[e][1], n_atoms));
  // Repeated additions of 2π never reach an infinite or huge target.
  if (!std::isfinite(target)) return std::unexpected(std::string("target_angle_rad must be finite"));
  const auto [i, j, k, l] = torsion;
  constexpr double kPi = 3.141592653589793, kTwoPi = 6.283185307179586;
  double delta = target - reversed_dihedral(coords, i, j, k, l);
  if (std::abs(delta) > 1e6) delta = std::fmod(delta, kTwoPi);
  while (delta <= -kPi) delta += kTwoPi;
  while (delta > kPi) delta -= kTwoPi;

  // Neighbour lists in one block (offsets, then neighbours), not one vector per atom.
  std::vector<size_t> start(n_atoms + 1, 0);
  for (const auto& [a, b] : bonds) ++start[a + 1], ++start[b + 1];
  for (size_t a = 0; a < n_atoms; ++a) start[a + 1] += start[a];
  std::vector<size_t> neighbours(start[n_atoms]);
  {
    std::vector<size_t> fill(start.begin(), start.end() - 1);
    for (const auto& [a, b] : bonds) {
      neighbours[fill[a]++] = b;
      neighbours[fill[b]++] = a;
    }
  }
  std::vector<uint8_t> visited(n_atoms, 0);
  visited[j] = visited[k] = 1;
  // The moving list doubles as the search queue: each atom enters once, and
  // the order of the list does not change where an atom goes.
  std::vector<uint64_t> moving;
  moving.reserve(n_atoms);
  moving.push_back(k);
  for (size_t head = 0; head < moving.size(); ++head) {
    const uint64_t a = moving[head];
    for (size_t e = start[a]; e < start[a + 1]; ++e) {
      const size_t b = neighbours[e];
      if (visited[b]) continue;
      visited[b] = 1;
      moving.push_back(b);
    }
  }
  const std::array<double, 3> pj = {coords[3 * j], coords[3 * j + 1], coords[3 * j + 2]};
  const std::array<double, 3> pk = {coords[3 * k], coords[3 * k + 1], coords[3 * k + 2]};
  return rotate_subtree(coords, moving, dihedral_motor(pj, pk, -delta));
}

}  // namespace tessanor::geometry::cga
