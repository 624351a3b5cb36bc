/*
 * Evaluates the four generic term kinds at given coordinates. Each `evaluate` checks its atoms
 * before touching a buffer, returns the energy and adds the gradient to what is already there, so
 * terms can share one buffer. Bond, angle and van der Waals gradients are analytic and must be
 * changed together with their energy formulas, while the torsion differentiates `torsion_energy`
 * numerically. Small floors on lengths keep divisions finite when atoms coincide.
 */
#include "forcefields/mmff94/generic_terms.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/platform/vec3.hpp"

namespace tessanor::forcefields::mmff94 {
namespace {

using vec3::add_to;
using vec3::cross;
using vec3::dot;
using vec3::norm;
using vec3::scale;
using vec3::sub;
Vec3 position(std::span<const double> coords, size_t a) { return vec3::at(coords, a); }

// MMFF's unit conversions: 143.9325 turns md/Å into kcal/mol/Å², 0.043844
// turns md·Å/rad² into kcal/mol/deg².
constexpr double kBondUnit = 143.9325;
constexpr double kAngleUnit = 0.043844;
constexpr double kPi = 3.141592653589793;
constexpr double kDegreesPerRadian = 57.29577951308232;

// Displacement in Å for the central difference. A larger step adds truncation error, a smaller one
// loses digits when two nearly equal energies are subtracted.
constexpr double kTorsionStep = 1e-5;

double torsion_energy(const std::array<Vec3, 4>& p, double v1, double v2, double v3) {
  const Vec3 b1 = sub(p[1], p[0]);
  const Vec3 b2 = sub(p[2], p[1]);
  const Vec3 b3 = sub(p[3], p[2]);
  const Vec3 w1 = cross(b1, b2);
  const Vec3 w2 = cross(b2, b3);
  // Both arguments carry the same factor |w1||w2|, so the normals need no normalising. With three
  // atoms in line both are zero and atan2 gives 0 rather than NaN.
  const double phi = std::atan2(dot(cross(w1, w2), b2) / std::max(norm(b2), 1e-8), dot(w1, w2));
  return 0.5 * (v1 * (1.0 + std::cos(phi)) + v2 * (1.0 - std::cos(2.0 * phi)) + v3 * (1.0 + std::cos(3.0 * phi)));
}

}  // namespace

double GenericBondStretch::evaluate(std::span<const double> coords, std::span<double> gradient) const {
  check_atom(i, coords, gradient);
  check_atom(j, coords, gradient);
  const Vec3 d = sub(position(coords, i), position(coords, j));
  const double r = std::max(norm(d), 1e-8);
  const double delta = r - r0;
  // The polynomial is the derivative of the energy below: 1 - 2δ + (7/3)δ² times δ²/2 gives δ(1 -
  // 3δ + (14/3)δ²). For kb = 5 and δ = 0.1 Å the energy is about 2.96 kcal/mol.
  const Vec3 g = scale(d, kBondUnit * kb * delta * (1.0 - 3.0 * delta + (14.0 / 3.0) * delta * delta) / r);
  add_to(gradient, i, g);
  add_to(gradient, j, scale(g, -1.0));
  return (kBondUnit / 2.0) * kb * delta * delta * (1.0 - 2.0 * delta + (7.0 / 3.0) * delta * delta);
}

double GenericAngleBend::evaluate(std::span<const double> coords, std::span<double> gradient) const {
  check_atom(i, coords, gradient);
  check_atom(j, coords, gradient);
  check_atom(k, coords, gradient);
  const Vec3 pj = position(coords, j);
  const Vec3 a = sub(position(coords, i), pj);
  const Vec3 b = sub(position(coords, k), pj);
  const double ra = std::max(norm(a), 1e-8);
  const double rb = std::max(norm(b), 1e-8);
  // Rounding can push the cosine just past ±1, where acos would return NaN.
  const double c = std::clamp(dot(a, b) / (ra * rb), -1.0, 1.0);
  const double delta = (std::acos(c) - theta0) * 180.0 / kPi;
  // The deviation is in degrees, so the factor 57.3 converts the slope to per radian, as the chain
  // rule through the cosine needs.
  const double de_dtheta = kAngleUnit * ka * delta * (1.0 - 0.021 * delta) * kDegreesPerRadian;
  // dθ/dc is -1/sin θ; the floor keeps it finite for a straight or fully folded angle.
  const double e_prime = -de_dtheta / std::max(std::sqrt(1.0 - c * c), 1e-8);
  const double rab = ra * rb;
  const Vec3 gi = scale(sub(scale(b, 1.0 / rab), scale(a, c / (ra * ra))), e_prime);
  const Vec3 gk = scale(sub(scale(a, 1.0 / rab), scale(b, c / (rb * rb))), e_prime);
  add_to(gradient, i, gi);
  add_to(gradient, k, gk);
  // The centre takes minus the sum of the other two, so the term exerts no net force.
  add_to(gradient, j, {-(gi[0] + gk[0]), -(gi[1] + gk[1]), -(gi[2] + gk[2])});
  return (kAngleUnit / 2.0) * ka * delta * delta * (1.0 - 0.014 * delta);
}

double GenericTorsion::evaluate(std::span<const double> coords, std::span<double> gradient) const {
  const size_t atoms[4] = {i, j, k, l};
  for (const size_t a : atoms) check_atom(a, coords, gradient);
  std::array<Vec3, 4> p;
  for (size_t s = 0; s < 4; ++s) p[s] = position(coords, atoms[s]);
  const double energy = torsion_energy(p, v1, v2, v3);
  for (size_t s = 0; s < 4; ++s) {
    for (size_t axis = 0; axis < 3; ++axis) {
      // A fresh copy for each coordinate keeps displacements from adding up. The loops cost 24
      // extra energy evaluations per torsion.
      auto moved = p;
      moved[s][axis] = p[s][axis] + kTorsionStep;
      const double plus = torsion_energy(moved, v1, v2, v3);
      moved[s][axis] = p[s][axis] - kTorsionStep;
      const double minus = torsion_energy(moved, v1, v2, v3);
      gradient[3 * atoms[s] + axis] += (plus - minus) / (2.0 * kTorsionStep);
    }
  }
  return energy;
}

double GenericVdw::evaluate(std::span<const double> coords, std::span<double> gradient) const {
  check_atom(i, coords, gradient);
  check_atom(j, coords, gradient);
  const Vec3 d = sub(position(coords, i), position(coords, j));
  const double r = std::max(norm(d), 1e-8);
  const double rs7 = std::pow(r_star, 7.0);
  const double r7 = std::pow(r, 7.0);
  const double shifted = r + 0.07 * r_star;
  // At r = r_star this factor is 1 and the attractive one 1.12/1.12 - 2 = -1, so the energy is
  // -epsilon. The added 0.07 r_star and 0.12 rs7 keep both finite as r approaches zero.
  const double repulsive = std::pow(1.07 * r_star / shifted, 7.0);
  const double denom = r7 + 0.12 * rs7;
  const double attractive = 1.12 * rs7 / denom - 2.0;
  const double d_repulsive = -7.0 * repulsive / shifted;
  const double d_attractive = -1.12 * rs7 * 7.0 * std::pow(r, 6.0) / (denom * denom);
  // Product rule over the two factors; dividing by r below turns d into a unit vector.
  const double de_dr = epsilon * (d_repulsive * attractive + repulsive * d_attractive);
  const Vec3 g = scale(d, de_dr / r);
  add_to(gradient, i, g);
  add_to(gradient, j, scale(g, -1.0));
  return epsilon * repulsive * attractive;
}

}  // namespace tessanor::forcefields::mmff94
