/*
 * Computes the energy and analytic gradient of five force-field terms. Each evaluate first checks
 * its atom indices, so a bad index throws before that term has added anything, then forms
 * separation vectors, returns the energy and adds its derivatives to the caller's gradient. The
 * buffer is never cleared here, so the caller must zero it once before running a list of terms.
 * Within a term the atoms' contributions cancel apart from rounding, so moving the whole molecule
 * leaves the energy unchanged.
 */
#include "forcefields/uff/terms.hpp"

#include <algorithm>
#include <cmath>

#include "base/platform/vec3.hpp"

namespace tessanor::forcefields::uff {
namespace {

using vec3::add_to;
using vec3::cross;
using vec3::dot;
using vec3::norm;
using vec3::scale;
using vec3::sub;
Vec3 position(std::span<const double> coords, size_t a) { return vec3::at(coords, a); }
// Rounding can push the cosine of nearly parallel vectors just past 1, where acos returns NaN.
double clamp_unit(double c) { return std::clamp(c, -1.0, 1.0); }

}  // namespace

double UffBondStretch::evaluate(std::span<const double> coords, std::span<double> gradient) const {
  check_atom(i, coords, gradient);
  check_atom(j, coords, gradient);
  Vec3 d = sub(position(coords, i), position(coords, j));
  double r = norm(d);
  // A zero r would make the division below non-finite. With both values at 1e-10, d / r is about
  // the unit x vector, and the gradient of size k * r0 drives the atoms apart.
  if (r < 1e-10) {
    r = 1e-10;
    d[0] = 1e-10;
  }
  const double stretch = r - r0;
  // dE/dr = k (r − r0) along d / r. For k = 700, r = 1.6 and r0 = 1.5 the slope is 70 and the
  // energy 3.5.
  const Vec3 g = scale(d, k * stretch / r);
  add_to(gradient, i, g);
  add_to(gradient, j, scale(g, -1.0));
  return 0.5 * k * stretch * stretch;
}

double UffAngleBend::evaluate(std::span<const double> coords, std::span<double> gradient) const {
  check_atom(i, coords, gradient);
  check_atom(j, coords, gradient);
  check_atom(k, coords, gradient);
  const Vec3 pj = position(coords, j);
  const Vec3 a = sub(position(coords, i), pj);
  const Vec3 b = sub(position(coords, k), pj);
  const double la = norm(a), lb = norm(b);
  if (la < 1e-10 || lb < 1e-10) return 0.0;
  const double c = clamp_unit(dot(a, b) / (la * lb));
  double energy = 0.0, de_dc = 0.0;
  // The minimum is 0 at c = −1, a straight angle; at 120° the energy is half of force_constant.
  if (linear) {
    energy = force_constant * (1.0 + c);
    de_dc = force_constant;
  } else {
    const double s0 = std::sin(theta0), cs0 = std::cos(theta0);
    // The floor caps c2 at 1e8 when theta0 nears 0 or 180°. For theta0 = 120°, c2 = 1/3, c1 = 2/3
    // and c0 = 1/2, so energy and slope are both 0 at c = −1/2.
    const double c2 = 1.0 / std::max(4.0 * s0 * s0, 1e-8);
    const double c1 = -4.0 * c2 * cs0;
    const double c0 = c2 * (2.0 * cs0 * cs0 + 1.0);
    energy = force_constant * (c0 + c1 * c + c2 * (2.0 * c * c - 1.0));
    de_dc = force_constant * (c1 + 4.0 * c2 * c);
  }
  const Vec3 ua = scale(a, 1.0 / la), ub = scale(b, 1.0 / lb);
  // ∂c/∂p_i is the part of ub perpendicular to a, divided by la. Differentiating by c instead of θ
  // avoids a division by sin θ, which vanishes for straight angles.
  const Vec3 gi = scale(sub(ub, scale(ua, c)), de_dc / la);
  const Vec3 gk = scale(sub(ua, scale(ub, c)), de_dc / lb);
  add_to(gradient, i, gi);
  add_to(gradient, k, gk);
  add_to(gradient, j, scale({gi[0] + gk[0], gi[1] + gk[1], gi[2] + gk[2]}, -1.0));
  return energy;
}

double UffTorsion::evaluate(std::span<const double> coords, std::span<double> gradient) const {
  check_atom(i, coords, gradient);
  check_atom(j, coords, gradient);
  check_atom(k, coords, gradient);
  check_atom(l, coords, gradient);
  const Vec3 pj = position(coords, j), pk = position(coords, k);
  const Vec3 b1 = sub(position(coords, i), pj);
  const Vec3 b2 = sub(pk, pj);
  const Vec3 b3 = sub(position(coords, l), pk);
  const Vec3 m = cross(b1, b2);
  const Vec3 q = cross(b2, b3);
  const double lm = norm(m), lq = norm(q);
  // Passing this test also means b2 is not zero, which the divisions by lb2_sq rely on.
  if (lm < 1e-10 || lq < 1e-10) return 0.0;
  const double c = clamp_unit(dot(m, q) / (lm * lq));
  double phi = std::acos(c);
  // acos only yields 0 to π, so the sign comes from the turning sense about b2. The cosine in the
  // energy ignores it, but the sine in de_dphi does not: a wrong sign would reverse the gradient.
  if (dot(b2, cross(m, q)) < 0.0) phi = -phi;
  const double de_dphi = 0.5 * v * d * n * std::sin(n * phi);

  // φ differs from the usual dihedral of i–j–k–l by π, so it has the same
  // derivatives (Blondel & Karplus, J. Comput. Chem. 17, 1132 (1996)):
  // ∂φ/∂p_i = |b2|/|m|² m, ∂φ/∂p_l = |b2|/|q|² q, and the centre atoms take the
  // projections that make the four sum to zero.
  const double lb2_sq = dot(b2, b2);
  const double lb2 = std::sqrt(lb2_sq);
  const Vec3 dpi = scale(m, lb2 / (lm * lm));
  const Vec3 dpl = scale(q, lb2 / (lq * lq));
  // f1 and f3 are the extents of b1 and b3 along b2 as fractions of its length. With f1 = 0.25,
  // dpi enters with weights 1 for i, −0.75 for j and −0.25 for k.
  const double f1 = dot(b1, b2) / lb2_sq;
  const double f3 = dot(b3, b2) / lb2_sq;
  const Vec3 dpj = {(f1 - 1.0) * dpi[0] + f3 * dpl[0], (f1 - 1.0) * dpi[1] + f3 * dpl[1],
                    (f1 - 1.0) * dpi[2] + f3 * dpl[2]};
  const Vec3 dpk = {-f1 * dpi[0] - (1.0 + f3) * dpl[0], -f1 * dpi[1] - (1.0 + f3) * dpl[1],
                    -f1 * dpi[2] - (1.0 + f3) * dpl[2]};
  add_to(gradient, i, scale(dpi, de_dphi));
  add_to(gradient, j, scale(dpj, de_dphi));
  add_to(gradient, k, scale(dpk, de_dphi));
  add_to(gradient, l, scale(dpl, de_dphi));
  return 0.5 * v * (1.0 - d * std::cos(n * phi));
}

double UffInversion::evaluate(std::span<const double> coords, std::span<double> gradient) const {
  check_atom(i, coords, gradient);
  check_atom(j, coords, gradient);
  check_atom(k, coords, gradient);
  check_atom(l, coords, gradient);
  const Vec3 pj = position(coords, j);
  const Vec3 a = sub(position(coords, i), pj);
  const Vec3 b = sub(position(coords, k), pj);
  const Vec3 u = sub(position(coords, l), pj);
  const Vec3 w = cross(a, b);
  const double lw = norm(w), lu = norm(u);
  if (lw < 1e-10 || lu < 1e-10) return 0.0;
  // w is normal to the plane i–j–k, so its cosine with u is the sine of the angle out of the
  // plane. Swapping i and k flips w and the sign of s, which matters whenever c1 is not zero.
  const double s = clamp_unit(dot(w, u) / (lw * lu));
  // sin Y = s and cos 2Y = 1 − 2s², so E is a polynomial in s.
  const double energy = force_constant * (c0 + c1 * s + c2 * (1.0 - 2.0 * s * s));
  const double de_ds = force_constant * (c1 - 4.0 * c2 * s);
  const Vec3 uw = scale(w, 1.0 / lw), uu = scale(u, 1.0 / lu);
  // s depends on l only through u, and on i and k only through w, so the two derivatives are
  // formed separately and ds_dw is then carried through the cross product.
  const Vec3 ds_du = scale(sub(uw, scale(uu, s)), 1.0 / lu);
  const Vec3 ds_dw = scale(sub(uu, scale(uw, s)), 1.0 / lw);
  // (a × b)·v = a·(b × v) = b·(v × a)
  const Vec3 gi = scale(cross(b, ds_dw), de_ds);
  const Vec3 gk = scale(cross(ds_dw, a), de_ds);
  const Vec3 gl = scale(ds_du, de_ds);
  add_to(gradient, i, gi);
  add_to(gradient, k, gk);
  add_to(gradient, l, gl);
  // Atom j is subtracted in a, b and u alike, so it takes minus the sum of the other three.
  add_to(gradient, j,
         {-(gi[0] + gk[0] + gl[0]), -(gi[1] + gk[1] + gl[1]), -(gi[2] + gk[2] + gl[2])});
  return energy;
}

double UffVdw::evaluate(std::span<const double> coords, std::span<double> gradient) const {
  check_atom(i, coords, gradient);
  check_atom(j, coords, gradient);
  const Vec3 delta = sub(position(coords, i), position(coords, j));
  // The floor equals a distance of 0.001 Å and keeps the powers of x2 finite for overlapping
  // atoms.
  const double r2 = std::max(dot(delta, delta), 1e-6);
  const double x2 = x * x / r2;
  const double t = x2 * x2 * x2;
  // This is dE/dr divided by r, times delta. At r = x, t is 1, so the gradient is 0 and the energy
  // −d; closer in, t exceeds 1 and the pair repels.
  const Vec3 g = scale(delta, 12.0 * d * (t - t * t) / r2);
  add_to(gradient, i, g);
  add_to(gradient, j, scale(g, -1.0));
  return d * (t * t - 2.0 * t);
}

}  // namespace tessanor::forcefields::uff
