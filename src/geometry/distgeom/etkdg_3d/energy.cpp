#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "base/platform/vec3.hpp"
#include "geometry/distgeom/etkdg_3d/etkdg_3d.hpp"

namespace tessanor::geometry::distgeom::etkdg_3d {
namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

Vec3 at(std::span<const double> x, size_t atom) { return vec3::at(x, atom); }
Vec3 operator-(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 operator+(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 operator*(double s, const Vec3& a) { return {s * a[0], s * a[1], s * a[2]}; }
using vec3::add_to;
using vec3::cross;
using vec3::dot;
double length(const Vec3& a) { return vec3::norm(a); }
double clamp_unit(double c) { return std::clamp(c, -1.0, 1.0); }

// ---- torsions ------------------------------------------------------------

struct TorsionGeometry {
  Vec3 r1, r2, r4, t1, t2;
  double t1_len, t2_len, cos_phi;
};

std::optional<TorsionGeometry> torsion_geometry(std::span<const double> x, const Etkdg3dTorsion& t) {
  const Vec3 pb = at(x, t.b), pc = at(x, t.c);
  TorsionGeometry g;
  g.r1 = at(x, t.a) - pb;
  g.r2 = pc - pb;
  g.r4 = at(x, t.d) - pc;
  g.t1 = cross(g.r1, g.r2);
  g.t2 = cross(pb - pc, g.r4);
  g.t1_len = length(g.t1);
  g.t2_len = length(g.t2);
  if (g.t1_len < 1e-10 || g.t2_len < 1e-10) return std::nullopt;
  g.cos_phi = clamp_unit(dot(g.t1, g.t2) / (g.t1_len * g.t2_len));
  return g;
}

double torsion_energy(const Etkdg3dTorsion& t, double c) {
  const double c2 = c * c, c3 = c2 * c, c4 = c3 * c, c5 = c4 * c, c6 = c5 * c;
  const std::array<double, 6> cos_k = {c,
                                       2.0 * c2 - 1.0,
                                       4.0 * c3 - 3.0 * c,
                                       8.0 * c4 - 8.0 * c2 + 1.0,
                                       16.0 * c5 - 20.0 * c3 + 5.0 * c,
                                       32.0 * c6 - 48.0 * c4 + 18.0 * c2 - 1.0};
  double e = 0.0;
  for (size_t k = 0; k < 6; ++k) e += t.force_constants[k] * (1.0 + t.signs[k] * cos_k[k]);
  return e;
}

void torsion_gradient(const Etkdg3dTorsion& t, const TorsionGeometry& g, std::span<double> grad) {
  const double c = g.cos_phi;
  const double one_minus = 1.0 - c * c;
  const double s = one_minus > 0.0 ? std::sqrt(one_minus) : 0.0;
  const double c2 = c * c, c3 = c2 * c, c4 = c3 * c, c5 = c4 * c;
  const std::array<double, 6> sin_k = {s,
                                       2.0 * c * s,
                                       s * (4.0 * c2 - 1.0),
                                       s * (8.0 * c3 - 4.0 * c),
                                       s * (16.0 * c4 - 12.0 * c2 + 1.0),
                                       s * (32.0 * c5 - 32.0 * c3 + 6.0 * c)};
  double de_dphi = 0.0;
  for (size_t k = 0; k < 6; ++k)
    de_dphi -= static_cast<double>(k + 1) * t.force_constants[k] * t.signs[k] * sin_k[k];
  // At φ = 0 or π every sin kφ vanishes with s, so dividing by cos φ keeps the
  // factor finite (and zero) instead of 0/0.
  const double chain = -de_dphi / (s < 1e-10 ? c : s);
  const Vec3 u1 = (1.0 / g.t1_len) * g.t1, u2 = (1.0 / g.t2_len) * g.t2;
  const Vec3 d1 = (1.0 / g.t1_len) * (u2 - c * u1);
  const Vec3 d2 = (1.0 / g.t2_len) * (u1 - c * u2);
  add_to(grad, t.a, chain * cross(g.r2, d1));
  add_to(grad, t.b, chain * (cross(g.r1 - g.r2, d1) + cross(g.r4, d2)));
  add_to(grad, t.c, chain * (cross(d1, g.r1) - cross(g.r2 + g.r4, d2)));
  add_to(grad, t.d, chain * cross(g.r2, d2));
}

// ---- inversions ----------------------------------------------------------

struct InversionGeometry {
  Vec3 r_ji, r_jk, r_jl, normal;  // normal: unit normal of the i–j–k plane
  double len_ji, len_jk, len_jl, plane_sine, cos_y;
};

std::optional<InversionGeometry> inversion_geometry(std::span<const double> x,
                                                    const Etkdg3dInversion& t) {
  const Vec3 pj = at(x, t.j);
  InversionGeometry g;
  g.r_ji = at(x, t.i) - pj;
  g.r_jk = at(x, t.k) - pj;
  g.r_jl = at(x, t.l) - pj;
  g.len_ji = length(g.r_ji);
  g.len_jk = length(g.r_jk);
  g.len_jl = length(g.r_jl);
  if (g.len_ji < 1e-8 || g.len_jk < 1e-8 || g.len_jl < 1e-8) return std::nullopt;
  const Vec3 m = cross((1.0 / g.len_ji) * g.r_ji, (1.0 / g.len_jk) * g.r_jk);
  g.plane_sine = length(m);  // sin θ, θ the angle i–j–k
  if (g.plane_sine < 1e-8) return std::nullopt;
  g.normal = (1.0 / g.plane_sine) * m;
  g.cos_y = clamp_unit(dot(m, g.r_jl) / (g.plane_sine * g.len_jl));
  return g;
}

double sine_from_cosine(double c) { return std::sqrt(std::max(1.0 - c * c, 0.0)); }

double inversion_energy(const Etkdg3dInversion& t, double cos_y) {
  const double sin_y = sine_from_cosine(cos_y);
  const double cos_2w = 2.0 * sin_y * sin_y - 1.0;
  return t.force_constant * (t.c0 + t.c1 * sin_y + t.c2 * cos_2w);
}

// With n̂ = (a × b)/|a × b| (a = r_ji, b = r_jk) and ê = r̂_jl, cos Y = n̂·ê and
//   ∂cos Y/∂a = b × (ê − cos Y n̂)/|a × b|,   ∂cos Y/∂b = (ê − cos Y n̂) × a/|a × b|,
//   ∂cos Y/∂p_l = (n̂ − cos Y ê)/|r_jl|;
// the centre takes minus their sum.
void inversion_gradient(const Etkdg3dInversion& t, const InversionGeometry& g,
                        std::span<double> grad) {
  const double sin_y = sine_from_cosine(g.cos_y);
  const double de_dsin = t.force_constant * (t.c1 + 4.0 * t.c2 * sin_y);
  const double de_dcos = -de_dsin * g.cos_y / std::max(sin_y, 1e-8);
  const Vec3 e = (1.0 / g.len_jl) * g.r_jl;
  const double area = g.len_ji * g.len_jk * std::max(g.plane_sine, 1e-8);
  const Vec3 tangent = e - g.cos_y * g.normal;
  const Vec3 gi = (de_dcos / area) * cross(g.r_jk, tangent);
  const Vec3 gk = (de_dcos / area) * cross(tangent, g.r_ji);
  const Vec3 gl = (de_dcos / g.len_jl) * (g.normal - g.cos_y * e);
  add_to(grad, t.i, gi);
  add_to(grad, t.k, gk);
  add_to(grad, t.l, gl);
  add_to(grad, t.j, -1.0 * (gi + gk + gl));
}

// ---- distance and angle constraints -------------------------------------

std::optional<double> distance_bound(const Etkdg3dDistance& t, double d2) {
  if (d2 < t.lower * t.lower) return t.lower;
  if (d2 > t.upper * t.upper) return t.upper;
  return std::nullopt;
}

double distance_energy(std::span<const double> x, const Etkdg3dDistance& t) {
  const Vec3 r = at(x, t.i) - at(x, t.j);
  const double d2 = dot(r, r);
  const auto bound = distance_bound(t, d2);
  if (!bound) return 0.0;
  const double excess = std::sqrt(d2) - *bound;
  return 0.5 * t.force_constant * excess * excess;
}

void distance_gradient(std::span<const double> x, const Etkdg3dDistance& t, std::span<double> grad) {
  const Vec3 r = at(x, t.i) - at(x, t.j);
  const double d2 = dot(r, r);
  const auto bound = distance_bound(t, d2);
  if (!bound) return;
  const double d = std::max(std::sqrt(d2), 1e-8);
  const double f = t.force_constant * (d - *bound) / d;
  add_to(grad, t.i, f * r);
  add_to(grad, t.j, -f * r);
}

// distance_energy and distance_gradient from one look at the pair: the same
// operations, so the same bits, with the distance found once (r = p_i − p_j,
// d2 = r·r).
double distance_energy_and_gradient(const Etkdg3dDistance& t, const Vec3& r, double d2, std::span<double> grad) {
  const auto bound = distance_bound(t, d2);
  if (!bound) return 0.0;
  const double root = std::sqrt(d2);
  const double excess = root - *bound;
  const double d = std::max(root, 1e-8);
  const double f = t.force_constant * (d - *bound) / d;
  add_to(grad, t.i, f * r);
  add_to(grad, t.j, -f * r);
  return 0.5 * t.force_constant * excess * excess;
}

double distance_energy_and_gradient(std::span<const double> x, const Etkdg3dDistance& t, std::span<double> grad) {
  const Vec3 r = at(x, t.i) - at(x, t.j);
  return distance_energy_and_gradient(t, r, dot(r, r), grad);
}

// Each atom's distance_long terms in screen.atom_pairs, found once per
// listing afresh so that an atom's pairs are examined without a sweep.
void index_terms_by_atom(const Etkdg3dForceField& field, size_t atoms, LongRangeScreen& screen) {
  auto& offsets = screen.pair_offsets;
  offsets.assign(atoms + 1, 0);
  for (const auto& t : field.distance_long) {
    ++offsets[t.i + 1];
    if (t.j != t.i) ++offsets[t.j + 1];
  }
  for (size_t a = 0; a < atoms; ++a) offsets[a + 1] += offsets[a];
  screen.atom_pairs.resize(offsets[atoms]);
  std::vector<size_t> next(offsets.begin(), offsets.end() - 1);
  for (size_t k = 0; k < field.distance_long.size(); ++k) {
    const auto& t = field.distance_long[k];
    screen.atom_pairs[next[t.i]++] = {k, t.j, t.lower, t.upper};
    if (t.j != t.i) screen.atom_pairs[next[t.j]++] = {k, t.i, t.lower, t.upper};
  }
}

constexpr size_t kListedBits = 64;

void set_listed(LongRangeScreen& screen, size_t k, bool near) {
  const uint64_t bit = uint64_t{1} << (k % kListedBits);
  if (near) {
    screen.listed[k / kListedBits] |= bit;
  } else {
    screen.listed[k / kListedBits] &= ~bit;
  }
}

// e plus every distance_long term at x, in order, listing those not deep
// inside their window for the screen as it goes, with x as every atom's
// reference.
double add_long_range_relisting(double e, std::span<const double> x, const Etkdg3dForceField& field,
                                std::span<double> grad, LongRangeScreen& screen) {
  screen.reference.assign(x.begin(), x.end());
  screen.term_count = field.distance_long.size();
  index_terms_by_atom(field, x.size() / 3, screen);
  screen.listed.assign((field.distance_long.size() + kListedBits - 1) / kListedBits, 0);
  for (size_t k = 0; k < field.distance_long.size(); ++k) {
    const auto& t = field.distance_long[k];
    const Vec3 r = at(x, t.i) - at(x, t.j);
    const double d2 = dot(r, r);
    e += distance_energy_and_gradient(t, r, d2, grad);
    if (bounds::near_window(screen.skin_angstrom, std::sqrt(d2), t.lower, t.upper)) set_listed(screen, k, true);
  }
  return e;
}

// Whether the screen was listed for a field of this many atoms and terms.
bool screen_fits(std::span<const double> x, const Etkdg3dForceField& field, const LongRangeScreen& screen) {
  const size_t atoms = x.size() / 3, terms = field.distance_long.size();
  return !screen.reference.empty() && screen.reference.size() == x.size() &&
         screen.pair_offsets.size() == atoms + 1 && screen.pair_offsets.back() == screen.atom_pairs.size() &&
         screen.term_count == terms && screen.listed.size() == (terms + kListedBits - 1) / kListedBits;
}

// Moves the reference of every atom that has left its reach to x and
// examines that atom's pairs again between the references; false (nothing
// changed) when some atom stands where the rule is not proven, which asks for
// a listing afresh.
bool relist_drifted_atoms(std::span<const double> x, LongRangeScreen& screen) {
  const size_t atoms = x.size() / 3;
  const std::span<const double> reference = screen.reference;
  std::vector<uint8_t> drifted;
  for (size_t a = 0; a < atoms; ++a) {
    switch (bounds::atom_drift(x.subspan(3 * a, 3), reference.subspan(3 * a, 3), screen.skin_angstrom)) {
      case bounds::AtomDrift::Within:
        break;
      case bounds::AtomDrift::Beyond:
        if (drifted.empty()) drifted.assign(atoms, 0);
        drifted[a] = 1;
        break;
      case bounds::AtomDrift::Unproven:
        return false;
    }
  }
  if (drifted.empty()) return true;
  for (size_t a = 0; a < atoms; ++a)
    if (drifted[a]) std::copy_n(x.begin() + 3 * a, 3, screen.reference.begin() + 3 * a);
  for (size_t a = 0; a < atoms; ++a) {
    if (!drifted[a]) continue;
    // r from a to its partner is the term's p_i − p_j or its negative: the
    // same d² to the bit.
    const Vec3 pa = at(screen.reference, a);
    for (size_t s = screen.pair_offsets[a]; s < screen.pair_offsets[a + 1]; ++s) {
      const auto& p = screen.atom_pairs[s];
      // A pair of two drifted atoms was examined with the first of them.
      if (p.partner < a && drifted[p.partner]) continue;
      const Vec3 r = pa - at(screen.reference, p.partner);
      set_listed(screen, p.term, bounds::near_window(screen.skin_angstrom, std::sqrt(dot(r, r)), p.lower, p.upper));
    }
  }
  return true;
}

struct AngleGeometry {
  Vec3 r1, r2;
  double len1, len2, cos_theta, excess_degrees;
};

// Nothing when an arm is degenerate or the angle lies inside its window.
std::optional<AngleGeometry> angle_geometry(std::span<const double> x, const Etkdg3dAngle& t) {
  const Vec3 pj = at(x, t.j);
  AngleGeometry g;
  g.r1 = at(x, t.i) - pj;
  g.r2 = at(x, t.k) - pj;
  g.len1 = length(g.r1);
  g.len2 = length(g.r2);
  if (g.len1 < 1e-8 || g.len2 < 1e-8) return std::nullopt;
  g.cos_theta = clamp_unit(dot(g.r1, g.r2) / (g.len1 * g.len2));
  const double theta = std::acos(g.cos_theta) * 180.0 / 3.141592653589793;
  if (theta < t.min_degrees) {
    g.excess_degrees = theta - t.min_degrees;
  } else if (theta > t.max_degrees) {
    g.excess_degrees = theta - t.max_degrees;
  } else {
    return std::nullopt;
  }
  return g;
}

void angle_gradient(const Etkdg3dAngle& t, const AngleGeometry& g, std::span<double> grad) {
  const double cross_len = length(cross(g.r1, g.r2));
  if (cross_len < 1e-8) return;
  const double sin_theta = cross_len / (g.len1 * g.len2);
  const double de_dtheta = 2.0 * t.force_constant * g.excess_degrees * kDegreesPerRadian;
  // dθ/dp_i = −(r̂2 − cos θ r̂1)/(|r1| sin θ), likewise for p_k.
  const Vec3 u1 = (1.0 / g.len1) * g.r1, u2 = (1.0 / g.len2) * g.r2;
  const Vec3 gi = (-de_dtheta / (g.len1 * sin_theta)) * (u2 - g.cos_theta * u1);
  const Vec3 gk = (-de_dtheta / (g.len2 * sin_theta)) * (u1 - g.cos_theta * u2);
  add_to(grad, t.i, gi);
  add_to(grad, t.k, gk);
  add_to(grad, t.j, -1.0 * (gi + gk));
}

}  // namespace

// Every term must name atoms of x; a field from build_terms always does.
void check_atoms(std::span<const double> x, const Etkdg3dForceField& field) {
  const size_t n = x.size() / 3;
  bool ok = x.size() % 3 == 0;
  for (const auto& t : field.torsions) ok = ok && std::max({t.a, t.b, t.c, t.d}) < n;
  for (const auto& t : field.inversions) ok = ok && std::max({t.i, t.j, t.k, t.l}) < n;
  for (const auto* list : {&field.distance_12, &field.distance_13, &field.distance_long})
    for (const auto& t : *list) ok = ok && std::max(t.i, t.j) < n;
  for (const auto& t : field.angles) ok = ok && std::max({t.i, t.j, t.k}) < n;
  if (!ok) throw std::logic_error("etkdg_3d: a term names an atom beyond the coordinates");
}

namespace detail {


double energy_of_checked(std::span<const double> x, const Etkdg3dForceField& field) {
  double e = 0.0;
  for (const auto& t : field.torsions)
    if (const auto g = torsion_geometry(x, t)) e += torsion_energy(t, g->cos_phi);
  for (const auto& t : field.inversions)
    if (const auto g = inversion_geometry(x, t)) e += inversion_energy(t, g->cos_y);
  for (const auto& t : field.distance_12) e += distance_energy(x, t);
  for (const auto& t : field.angles)
    if (const auto g = angle_geometry(x, t))
      e += t.force_constant * g->excess_degrees * g->excess_degrees;
  for (const auto& t : field.distance_13) e += distance_energy(x, t);
  for (const auto& t : field.distance_long) e += distance_energy(x, t);
  return e;
}

std::vector<double> gradient_of_checked(std::span<const double> x, const Etkdg3dForceField& field, size_t n) {
  std::vector<double> grad(3 * n, 0.0);
  for (const auto& t : field.torsions)
    if (const auto g = torsion_geometry(x, t)) torsion_gradient(t, *g, grad);
  for (const auto& t : field.inversions)
    if (const auto g = inversion_geometry(x, t)) inversion_gradient(t, *g, grad);
  for (const auto& t : field.distance_12) distance_gradient(x, t, grad);
  for (const auto& t : field.angles)
    if (const auto g = angle_geometry(x, t)) angle_gradient(t, *g, grad);
  for (const auto& t : field.distance_13) distance_gradient(x, t, grad);
  for (const auto& t : field.distance_long) distance_gradient(x, t, grad);
  return grad;
}

namespace {

// Every term but distance_long, in the order of energy().
double short_range_energy_and_gradient(std::span<const double> x, const Etkdg3dForceField& field,
                                       std::span<double> grad) {
  double e = 0.0;
  for (const auto& t : field.torsions)
    if (const auto g = torsion_geometry(x, t)) {
      e += torsion_energy(t, g->cos_phi);
      torsion_gradient(t, *g, grad);
    }
  for (const auto& t : field.inversions)
    if (const auto g = inversion_geometry(x, t)) {
      e += inversion_energy(t, g->cos_y);
      inversion_gradient(t, *g, grad);
    }
  for (const auto& t : field.distance_12) e += distance_energy_and_gradient(x, t, grad);
  for (const auto& t : field.angles)
    if (const auto g = angle_geometry(x, t)) {
      e += t.force_constant * g->excess_degrees * g->excess_degrees;
      angle_gradient(t, *g, grad);
    }
  for (const auto& t : field.distance_13) e += distance_energy_and_gradient(x, t, grad);
  return e;
}

}  // namespace

double energy_and_gradient_of_checked(std::span<const double> x, const Etkdg3dForceField& field,
                                      std::span<double> grad) {
  double e = short_range_energy_and_gradient(x, field, grad);
  for (const auto& t : field.distance_long) e += distance_energy_and_gradient(x, t, grad);
  return e;
}

// A skipped term would have added +0.0 to the energy and nothing to the
// gradient, and the sum, begun at +0.0, is never −0.0: leaving it out keeps
// every bit.
double energy_and_gradient_of_checked(std::span<const double> x, const Etkdg3dForceField& field,
                                      std::span<double> grad, LongRangeScreen& screen) {
  double e = short_range_energy_and_gradient(x, field, grad);
  if (!screen_fits(x, field, screen) || !relist_drifted_atoms(x, screen))
    return add_long_range_relisting(e, x, field, grad, screen);
  for (size_t w = 0; w < screen.listed.size(); ++w)
    for (uint64_t bits = screen.listed[w]; bits != 0; bits &= bits - 1)
      e += distance_energy_and_gradient(x, field.distance_long[w * kListedBits + static_cast<size_t>(std::countr_zero(bits))], grad);
  return e;
}

}  // namespace detail

double energy(std::span<const double> x, const Etkdg3dForceField& field) {
  check_atoms(x, field);
  return detail::energy_of_checked(x, field);
}

std::vector<double> gradient(std::span<const double> x, const Etkdg3dForceField& field, size_t n) {
  if (x.size() != 3 * n) throw std::logic_error("etkdg_3d::gradient: coordinates are not 3n long");
  check_atoms(x, field);
  return detail::gradient_of_checked(x, field, n);
}

}  // namespace tessanor::geometry::distgeom::etkdg_3d
