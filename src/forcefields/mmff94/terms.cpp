/*
 * Evaluates the seven MMFF94 energy terms and their analytic gradients over rows of prepared
 * parameters. Each evaluate returns its own energy sum and adds its derivatives to the gradient
 * without clearing it, so a caller can run several terms into one zeroed buffer. The helpers
 * supply distances, cosines and their derivatives, and each term multiplies these by the slope of
 * its energy. In every term the contributions to the atoms sum to zero, so no net force acts on
 * the molecule. Lengths are in Å, and angle deviations are taken in degrees before they meet the
 * force constants.
 */
#include "forcefields/mmff94/terms.hpp"

#include <algorithm>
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

// MMFF's constants: 143.9325 turns md/Å into kcal/mol/Å²; with (π/180)² it
// turns md·Å/rad² into kcal/mol/deg² (0.043844), with π/180 md/rad into
// kcal/mol/(Å·deg) (2.51210). cb = −0.4 rad⁻¹ written per degree.
constexpr double kMdyne = 143.9325;
constexpr double kDegree = 3.14159265358979323846 / 180.0;
constexpr double kPerDegree = 180.0 / 3.14159265358979323846;
constexpr double kAngleUnit = kMdyne * kDegree * kDegree;
constexpr double kStretchBendUnit = kMdyne * kDegree;
// Applied to a deviation in degrees, like the other bend constants.
constexpr double kCubicBend = -0.006981317;
constexpr double kCubicStretch = -2.0;
constexpr double kQuarticStretch = 7.0 / 12.0;
constexpr double kCoulomb = 332.0716;
constexpr double kBuffer = 0.05;
// Floors that keep a degenerate geometry finite: a bond or arm of zero length
// contributes no direction, a collinear triple no out-of-plane direction.
constexpr double kTiny = 1e-10;

Vec3 pos(std::span<const double> coords, size_t a) { return vec3::at(coords, a); }

// r = |a − b| and the unit vector along a − b (zero when r is below kTiny).
struct Stretch {
  double r;
  Vec3 unit;
};
Stretch stretch(const Vec3& a, const Vec3& b) {
  const Vec3 d = sub(a, b);
  const double r = norm(d);
  // At zero length the caller still gets an energy but no force, instead of a division by zero.
  return {r, r > kTiny ? scale(d, 1.0 / r) : Vec3{0.0, 0.0, 0.0}};
}

// cos θ of the arms a = p_i − p_j, b = p_k − p_j, and its gradient on i and k
// (the centre takes minus their sum).
struct Bend {
  double cos;
  Vec3 dcos_di, dcos_dk;
  // Arm lengths after flooring, so they are at least kTiny.
  double ra, rb;
};
Bend bend(const Vec3& pi, const Vec3& pj, const Vec3& pk) {
  const Vec3 a = sub(pi, pj);
  const Vec3 b = sub(pk, pj);
  const double ra = std::max(norm(a), kTiny);
  const double rb = std::max(norm(b), kTiny);
  // Rounding can carry the quotient just past ±1, where acos would return NaN.
  const double c = std::clamp(dot(a, b) / (ra * rb), -1.0, 1.0);
  // The gradient on i is (b̂ − cos θ â) / |a|: the part of the other arm's direction perpendicular
  // to this arm, so moving an atom along its own arm leaves the angle unchanged. The one on k is
  // its mirror image.
  return {c, scale(sub(scale(b, 1.0 / rb), scale(a, c / ra)), 1.0 / ra),
          scale(sub(scale(a, 1.0 / ra), scale(b, c / rb)), 1.0 / rb), ra, rb};
}

// s = (m·u)/(|m||u|): its gradient on m and on u.
void unit_dot_gradient(const Vec3& m, const Vec3& u, double& s, Vec3& ds_dm, Vec3& ds_du) {
  // Same derivative as in bend, but for two free vectors, so that the out-of-plane and torsion
  // terms can carry it on to atoms through cross products.
  const double rm = std::max(norm(m), kTiny);
  const double ru = std::max(norm(u), kTiny);
  s = std::clamp(dot(m, u) / (rm * ru), -1.0, 1.0);
  ds_dm = scale(sub(scale(u, 1.0 / ru), scale(m, s / rm)), 1.0 / rm);
  ds_du = scale(sub(scale(m, 1.0 / rm), scale(u, s / ru)), 1.0 / ru);
}

// `g` is the derivative on i; j takes its opposite because the energy depends on their difference
// alone.
void add_pair(std::span<double> gradient, size_t i, size_t j, const Vec3& g) {
  add_to(gradient, i, g);
  add_to(gradient, j, scale(g, -1.0));
}

}  // namespace

double BondStretchTerm::evaluate(std::span<const double> coords, std::span<double> gradient) const {
  double energy = 0.0;
  for (const BondStretchRow& b : rows) {
    check_atom(b.i, coords, gradient);
    check_atom(b.j, coords, gradient);
    const Stretch s = stretch(pos(coords, b.i), pos(coords, b.j));
    const double d = s.r - b.r0;
    // For a stretch of 0.1 Å the factor is 1 − 0.2 + 0.0233 = 0.8233, giving about 0.5925 kb
    // kcal/mol.
    const double poly = 1.0 + kCubicStretch * d + kQuarticStretch * kCubicStretch * kCubicStretch * d * d;
    energy += 0.5 * kMdyne * b.kb * d * d * poly;
    // Derivative of ½ d² · poly with d taken out: the cubic coefficient gains a factor 3/2 and the
    // quartic one a factor 2. It has to follow any change to poly.
    const double de_dr = kMdyne * b.kb * d *
                         (1.0 + 1.5 * kCubicStretch * d + 2.0 * kQuarticStretch * kCubicStretch * kCubicStretch * d * d);
    add_pair(gradient, b.i, b.j, scale(s.unit, de_dr));
  }
  return energy;
}

double AngleBendTerm::evaluate(std::span<const double> coords, std::span<double> gradient) const {
  double energy = 0.0;
  for (const AngleBendRow& a : rows) {
    check_atom(a.i, coords, gradient);
    check_atom(a.j, coords, gradient);
    check_atom(a.k, coords, gradient);
    const Bend g = bend(pos(coords, a.i), pos(coords, a.j), pos(coords, a.k));
    double de_dcos = 0.0;
    // Linear centres use 1 + cos θ, which is 0 at 180° and has a constant slope in cos θ. This
    // avoids the division by sin θ, which vanishes at the reference angle itself; theta0 is not
    // read.
    if (a.linear) {
      energy += kMdyne * a.ka * (1.0 + g.cos);
      de_dcos = kMdyne * a.ka;
    } else {
      const double d = std::acos(g.cos) * kPerDegree - a.theta0;
      energy += 0.5 * kAngleUnit * a.ka * d * d * (1.0 + kCubicBend * d);
      // kPerDegree turns the slope per degree into one per radian, as the chain rule through acos
      // expects.
      const double de_dtheta = kPerDegree * kAngleUnit * a.ka * d * (1.0 + 1.5 * kCubicBend * d);
      // dθ/d(cos θ) = −1 / sin θ grows without bound towards 0° and 180°; the floor keeps it
      // finite.
      const double sin_theta = std::max(std::sqrt(std::max(0.0, 1.0 - g.cos * g.cos)), 1e-8);
      de_dcos = -de_dtheta / sin_theta;
    }
    const Vec3 gi = scale(g.dcos_di, de_dcos);
    const Vec3 gk = scale(g.dcos_dk, de_dcos);
    add_to(gradient, a.i, gi);
    add_to(gradient, a.k, gk);
    add_to(gradient, a.j, scale(vec3::add(gi, gk), -1.0));
  }
  return energy;
}

double StretchBendTerm::evaluate(std::span<const double> coords, std::span<double> gradient) const {
  double energy = 0.0;
  for (const StretchBendRow& s : rows) {
    check_atom(s.i, coords, gradient);
    check_atom(s.j, coords, gradient);
    check_atom(s.k, coords, gradient);
    const Vec3 pi = pos(coords, s.i), pj = pos(coords, s.j), pk = pos(coords, s.k);
    const Stretch ij = stretch(pi, pj);
    const Stretch kj = stretch(pk, pj);
    const Bend g = bend(pi, pj, pk);
    const double dtheta = std::acos(g.cos) * kPerDegree - s.theta0;
    // Both deviations are signed, so the energy can be negative, for instance when the arms
    // lengthen while the angle closes and the constants are positive.
    const double dr = s.kba_ijk * (ij.r - s.r0_ij) + s.kba_kji * (kj.r - s.r0_kj);
    energy += kStretchBendUnit * dr * dtheta;
    const double sin_theta = std::max(std::sqrt(std::max(0.0, 1.0 - g.cos * g.cos)), 1e-8);
    const double de_dcos = -kStretchBendUnit * dr * kPerDegree / sin_theta;
    // Product rule: the first part moves the angle at fixed dr, the second moves this arm's length
    // at fixed dtheta. The centre then balances both arms.
    const Vec3 gi = vec3::add(scale(g.dcos_di, de_dcos), scale(ij.unit, kStretchBendUnit * s.kba_ijk * dtheta));
    const Vec3 gk = vec3::add(scale(g.dcos_dk, de_dcos), scale(kj.unit, kStretchBendUnit * s.kba_kji * dtheta));
    add_to(gradient, s.i, gi);
    add_to(gradient, s.k, gk);
    add_to(gradient, s.j, scale(vec3::add(gi, gk), -1.0));
  }
  return energy;
}

double OutOfPlaneTerm::evaluate(std::span<const double> coords, std::span<double> gradient) const {
  double energy = 0.0;
  for (const OutOfPlaneRow& o : rows) {
    for (const size_t a : {o.i, o.j, o.k, o.l}) check_atom(a, coords, gradient);
    const Vec3 pj = pos(coords, o.j);
    const Vec3 a = sub(pos(coords, o.i), pj);
    const Vec3 b = sub(pos(coords, o.k), pj);
    const Vec3 c = sub(pos(coords, o.l), pj);
    // The plane's normal is that of the unnormalised arms, so sin χ is
    // (a × b)·c / (|a × b| |c|).
    const Vec3 m = cross(a, b);
    double s = 0.0;
    Vec3 ds_dm, ds_dc;
    unit_dot_gradient(m, c, s, ds_dm, ds_dc);
    // s is the sine of the angle between arm l and the plane of i, j, k, so a flat centre has χ =
    // 0 and no energy. The row's choice of l matters: another outer atom gives another angle.
    const double chi = std::asin(s) * kPerDegree;
    energy += 0.5 * kAngleUnit * o.koop * chi * chi;
    const double cos_chi = std::max(std::sqrt(std::max(0.0, 1.0 - s * s)), 1e-8);
    const double de_ds = kAngleUnit * o.koop * chi * kPerDegree / cos_chi;
    // Carries the derivative on the normal a × b back to its factors: a change in a contributes b
    // × ds_dm, a change in b contributes ds_dm × a. The order of each product sets the sign.
    const Vec3 gi = scale(cross(b, ds_dm), de_ds);
    const Vec3 gk = scale(cross(ds_dm, a), de_ds);
    const Vec3 gl = scale(ds_dc, de_ds);
    add_to(gradient, o.i, gi);
    add_to(gradient, o.k, gk);
    add_to(gradient, o.l, gl);
    add_to(gradient, o.j, scale(vec3::add(vec3::add(gi, gk), gl), -1.0));
  }
  return energy;
}

double TorsionTerm::evaluate(std::span<const double> coords, std::span<double> gradient) const {
  double energy = 0.0;
  for (const TorsionRow& t : rows) {
    for (const size_t a : {t.i, t.j, t.k, t.l}) check_atom(a, coords, gradient);
    const Vec3 pi = pos(coords, t.i), pj = pos(coords, t.j), pk = pos(coords, t.k), pl = pos(coords, t.l);
    const Vec3 r1 = sub(pi, pj), r2 = sub(pk, pj), r3 = sub(pj, pk), r4 = sub(pl, pk);
    const Vec3 n1 = cross(r1, r2);
    const Vec3 n2 = cross(r3, r4);
    // A collinear arm leaves φ undefined: the term contributes cos φ = 0
    // there, as the published implementations do, and no force.
    if (norm(n1) < kTiny || norm(n2) < kTiny) {
      // With cos φ = 0, cos 2φ is −1 and cos 3φ is 0, which gives this sum. Skipping the rest
      // leaves the gradient as it was.
      energy += 0.5 * (t.v1 + 2.0 * t.v2 + t.v3);
      continue;
    }
    double c = 0.0;
    Vec3 dc_dn1, dc_dn2;
    unit_dot_gradient(n1, n2, c, dc_dn1, dc_dn2);
    // Multiple-angle identities give cos 2φ and cos 3φ from cos φ alone, so φ is never computed
    // and no division by sin φ arises at 0° or 180°, where planar torsions lie.
    const double cos2 = 2.0 * c * c - 1.0;
    const double cos3 = c * (2.0 * cos2 - 1.0);
    energy += 0.5 * (t.v1 * (1.0 + c) + t.v2 * (1.0 - cos2) + t.v3 * (1.0 + cos3));
    // Derivative with respect to cos φ, using cos 2φ = 2c² − 1 and cos 3φ = 4c³ − 3c.
    const double de_dc = 0.5 * (t.v1 - 4.0 * t.v2 * c + t.v3 * (12.0 * c * c - 3.0));
    // n1 = r1 × r2 with r1 = i − j, r2 = k − j; n2 = r3 × r4 with r3 = j − k, r4 = l − k.
    const Vec3 g_r1 = cross(r2, dc_dn1);
    const Vec3 g_r2 = cross(dc_dn1, r1);
    const Vec3 g_r3 = cross(r4, dc_dn2);
    const Vec3 g_r4 = cross(dc_dn2, r3);
    const Vec3 gi = g_r1;
    const Vec3 gl = g_r4;
    // j and k each occur in three of the four difference vectors, so they collect those parts with
    // the sign they have there: j enters r1 and r2 negatively and r3 positively, k enters r2
    // positively and r3 and r4 negatively.
    const Vec3 gj = sub(g_r3, vec3::add(g_r1, g_r2));
    const Vec3 gk = sub(g_r2, vec3::add(g_r3, g_r4));
    add_to(gradient, t.i, scale(gi, de_dc));
    add_to(gradient, t.j, scale(gj, de_dc));
    add_to(gradient, t.k, scale(gk, de_dc));
    add_to(gradient, t.l, scale(gl, de_dc));
  }
  return energy;
}

double VdwTerm::evaluate(std::span<const double> coords, std::span<double> gradient) const {
  double energy = 0.0;
  for (const VdwRow& v : rows) {
    check_atom(v.i, coords, gradient);
    check_atom(v.j, coords, gradient);
    const Stretch s = stretch(pos(coords, v.i), pos(coords, v.j));
    const double rs = v.r_star;
    const double rs2 = rs * rs;
    const double rs7 = rs2 * rs2 * rs2 * rs;
    const double r2 = s.r * s.r;
    const double r6 = r2 * r2 * r2;
    const double r7 = r6 * s.r;
    const double shifted = s.r + 0.07 * rs;
    // At r = R* this ratio is 1 and the bracket is 1.12 / 1.12 − 2 = −1, so the energy is −ε. At r
    // = 0 a positive R* keeps both denominators above zero, so the repulsion is large but finite.
    const double t = 1.07 * rs / shifted;
    const double t2 = t * t;
    const double t7 = t2 * t2 * t2 * t;
    const double denom = r7 + 0.12 * rs7;
    const double attract = 1.12 * rs7 / denom - 2.0;
    energy += v.epsilon * t7 * attract;
    // The first part differentiates the seventh power, the second the attractive quotient; r⁶ is
    // kept apart from r⁷ for this use.
    const double de_dr = v.epsilon * t7 * (-7.0 / shifted * attract - 7.0 * 1.12 * rs7 * r6 / (denom * denom));
    add_pair(gradient, v.i, v.j, scale(s.unit, de_dr));
  }
  return energy;
}

double ElectrostaticTerm::evaluate(std::span<const double> coords, std::span<double> gradient) const {
  double energy = 0.0;
  for (const ElectrostaticRow& e : rows) {
    check_atom(e.i, coords, gradient);
    check_atom(e.j, coords, gradient);
    const Stretch s = stretch(pos(coords, e.i), pos(coords, e.j));
    // The buffer keeps the energy finite at zero distance and belongs in the derivative's
    // denominator too.
    const double shifted = s.r + kBuffer;
    double value = 0.0, de_dr = 0.0;
    if (distance_dependent) {
      value = kCoulomb * e.charge_product / (shifted * shifted);
      // The energy goes as the inverse square here and as the plain inverse below, so the slope is
      // −2E or −E over the buffered distance.
      de_dr = -2.0 * value / shifted;
    } else {
      value = kCoulomb * e.charge_product / shifted;
      de_dr = -value / shifted;
    }
    energy += value;
    add_pair(gradient, e.i, e.j, scale(s.unit, de_dr));
  }
  return energy;
}

}  // namespace tessanor::forcefields::mmff94
