/*
 * Describes a molecule by bond lengths, bends and torsions, and gives each of these a value, a
 * Cartesian derivative and a model stiffness. Bonds guessed from distances can be completed with
 * links between fragments, and the resulting list decides which coordinates build_internals
 * creates. The set belongs to the geometry it was built at: as atoms move, needs_rebuild tells
 * when a bend or torsion has left the range where its kind works. Positions are flat arrays in
 * bohr, angles are radians, and no state is kept between calls.
 */
#include "dynamics/optimize/internals.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "base/elements/elements.hpp"
#include "base/platform/units.hpp"
#include "base/platform/vec3.hpp"

namespace tessanor::dynamics::optimize {
namespace {

using vec3::add;
using vec3::at;
using vec3::cross;
using vec3::dot;
using vec3::norm;
using vec3::scale;
using vec3::sub;

// Lengths below this (bohr) are floored where a coordinate divides by them:
// coincident atoms give a large but finite derivative, never a NaN.
constexpr double kTiny = 1e-10;

// Slot is the atom's place within the coordinate (0 to 3), not its index in the molecule.
void put(std::array<double, 12>& out, size_t slot, const Vec3& v) {
  out[3 * slot] = v[0];
  out[3 * slot + 1] = v[1];
  out[3 * slot + 2] = v[2];
}

// atan2 of sine and cosine parts stays accurate near 0 and π, where acos loses digits. The result
// lies in [0, π], and coincident atoms give 0 rather than NaN.
double angle_at(std::span<const double> x, size_t i, size_t j, size_t k) {
  const Vec3 u = sub(at(x, i), at(x, j));
  const Vec3 v = sub(at(x, k), at(x, j));
  return std::atan2(norm(cross(u, v)), dot(u, v));
}

// Both arguments carry the same factor |b1×b2||b2×b3|, so nothing has to be normalised and the
// sign survives. The factor |b2| is what makes the sine part match the cosine part.
double dihedral_value(std::span<const double> x, const std::array<size_t, 4>& a) {
  const Vec3 b1 = sub(at(x, a[1]), at(x, a[0]));
  const Vec3 b2 = sub(at(x, a[2]), at(x, a[1]));
  const Vec3 b3 = sub(at(x, a[3]), at(x, a[2]));
  return std::atan2(norm(b2) * dot(b1, cross(b2, b3)), dot(cross(b1, b2), cross(b2, b3)));
}

// Periodic row for the Lindh parameters: 1 (H, He), 2 (Li–Ne), 3 beyond.
size_t lindh_row(uint8_t z) { return z <= 2 ? 0 : (z <= 10 ? 1 : 2); }

// Below this (radians, 160°) a linear bend is rebuilt as an angle.
constexpr double kBentAngle = 2.792526803190927;

// Lindh et al. (1995), Table 1: α_ij (bohr⁻²) and r_ref,ij (bohr) by row pair.
constexpr double kLindhAlpha[3][3] = {{1.0000, 0.3949, 0.3949}, {0.3949, 0.2800, 0.2800}, {0.3949, 0.2800, 0.2800}};
constexpr double kLindhRref[3][3] = {{1.35, 2.10, 2.53}, {2.10, 2.87, 3.40}, {2.53, 3.40, 3.40}};
constexpr double kLindhKr = 0.45;
constexpr double kLindhKphi = 0.15;
constexpr double kLindhKtau = 0.005;
// A model constant below this would let one soft coordinate take the whole
// first step; the BFGS update finds the true curvature from there.
constexpr double kMinForceConstant = 1e-3;
// geomeTRIC's model constant for the translations and rotations of a
// fragment (hartree/bohr²).
constexpr double kFragmentForceConstant = 0.05;

}  // namespace

double value(const Internal& q, std::span<const double> x) {
  const auto& a = q.atoms;
  switch (q.kind) {
    case InternalKind::Distance:
      return norm(sub(at(x, a[0]), at(x, a[1])));
    case InternalKind::Angle:
      return angle_at(x, a[0], a[1], a[2]);
    case InternalKind::LinearBend: {
      const Vec3 u = sub(at(x, a[0]), at(x, a[1]));
      const Vec3 w = sub(at(x, a[2]), at(x, a[1]));
      const Vec3 e{q.direction[0], q.direction[1], q.direction[2]};
      // The two unit arms cancel when the atoms are straight, giving 0. With the direction along
      // the bisector of a 170° angle, each arm projects sin 5°, so the value is about 0.174, close
      // to the 10° deviation in radians.
      return dot(u, e) / std::max(norm(u), kTiny) + dot(w, e) / std::max(norm(w), kTiny);
    }
    case InternalKind::Dihedral:
      return dihedral_value(x, a);
  }
  return 0.0;
}

std::array<double, 12> derivative(const Internal& q, std::span<const double> x) {
  // Three numbers per atom in the order of q.atoms; the slots a coordinate does not use stay zero.
  std::array<double, 12> out{};
  const auto& a = q.atoms;
  switch (q.kind) {
    case InternalKind::Distance: {
      const Vec3 d = sub(at(x, a[0]), at(x, a[1]));
      const Vec3 u = scale(d, 1.0 / std::max(norm(d), kTiny));
      put(out, 0, u);
      put(out, 1, scale(u, -1.0));
      break;
    }
    case InternalKind::Angle: {
      // Wilson's angle bend: dθ/dx_i = (cos θ û − v̂) / (|u| sin θ).
      const Vec3 u = sub(at(x, a[0]), at(x, a[1]));
      const Vec3 v = sub(at(x, a[2]), at(x, a[1]));
      const double lu = std::max(norm(u), kTiny), lv = std::max(norm(v), kTiny);
      const Vec3 uh = scale(u, 1.0 / lu), vh = scale(v, 1.0 / lv);
      const double c = std::clamp(dot(uh, vh), -1.0, 1.0);
      // At 0 or π the sine vanishes; the floor keeps the division below finite.
      const double s = std::max(std::sqrt(1.0 - c * c), 1e-8);
      const Vec3 di = scale(sub(scale(uh, c), vh), 1.0 / (lu * s));
      const Vec3 dk = scale(sub(scale(vh, c), uh), 1.0 / (lv * s));
      put(out, 0, di);
      // The middle atom takes minus the sum of the ends, so moving all three atoms together leaves
      // the angle unchanged.
      put(out, 1, scale(add(di, dk), -1.0));
      put(out, 2, dk);
      break;
    }
    case InternalKind::LinearBend: {
      const Vec3 u = sub(at(x, a[0]), at(x, a[1]));
      const Vec3 w = sub(at(x, a[2]), at(x, a[1]));
      const Vec3 e{q.direction[0], q.direction[1], q.direction[2]};
      const double lu = std::max(norm(u), kTiny), lw = std::max(norm(w), kTiny);
      const Vec3 uh = scale(u, 1.0 / lu), wh = scale(w, 1.0 / lw);
      // Only the part of the direction perpendicular to the arm counts, because stretching an arm
      // does not change its unit vector.
      const Vec3 di = scale(sub(e, scale(uh, dot(uh, e))), 1.0 / lu);
      const Vec3 dk = scale(sub(e, scale(wh, dot(wh, e))), 1.0 / lw);
      put(out, 0, di);
      put(out, 1, scale(add(di, dk), -1.0));
      put(out, 2, dk);
      break;
    }
    case InternalKind::Dihedral: {
      // Blondel and Karplus, J. Comput. Chem. 17, 1132 (1996), with n1 = b1 × b2
      // and n2 = b2 × b3 for b1 = x_j − x_i, b2 = x_k − x_j, b3 = x_l − x_k.
      const Vec3 b1 = sub(at(x, a[1]), at(x, a[0]));
      const Vec3 b2 = sub(at(x, a[2]), at(x, a[1]));
      const Vec3 b3 = sub(at(x, a[3]), at(x, a[2]));
      const Vec3 n1 = cross(b1, b2), n2 = cross(b2, b3);
      const double l2 = std::max(norm(b2), kTiny);
      // Here the floor acts on squared lengths, so it takes hold once a normal is shorter than
      // 1e-5. That happens as three consecutive atoms become collinear.
      const double n1sq = std::max(dot(n1, n1), kTiny), n2sq = std::max(dot(n2, n2), kTiny);
      const Vec3 di = scale(n1, -l2 / n1sq);
      const Vec3 dl = scale(n2, l2 / n2sq);
      const Vec3 t1 = scale(n1, dot(b1, b2) / (n1sq * l2));
      const Vec3 t2 = scale(n2, dot(b3, b2) / (n2sq * l2));
      put(out, 0, di);
      // This is −di + t1 + t2, and the next atom gets −dl − t1 − t2. The four vectors therefore
      // sum to zero, as a rigid translation requires.
      put(out, 1, add(sub(scale(di, -1.0), scale(t1, -1.0)), t2));
      put(out, 2, sub(sub(scale(dl, -1.0), t1), t2));
      put(out, 3, dl);
      break;
    }
  }
  return out;
}

double difference(const Internal& q, double a, double b) {
  double d = a - b;
  if (q.kind == InternalKind::Dihedral) {
    constexpr double two_pi = 2.0 * std::numbers::pi;
    // Takes the short way round the circle: 3.1 minus −3.1 is 6.2, which becomes about −0.083. The
    // next line moves −π to π, so a half turn has a single sign.
    d = std::remainder(d, two_pi);
    if (d <= -std::numbers::pi) d += two_pi;
  }
  return d;
}

std::vector<Internal> build_internals(size_t n_atoms, std::span<const std::pair<size_t, size_t>> bonds,
                                      std::span<const double> x) {
  std::vector<std::vector<size_t>> neighbours(n_atoms);
  std::vector<Internal> out;
  for (const auto& [i, j] : bonds) {
    // Skips self-bonds and repeats. Both neighbour lists are filled for each bond, so a repeat
    // given in reverse order is caught as well. Atom indices must be below n_atoms.
    if (i == j || std::find(neighbours[i].begin(), neighbours[i].end(), j) != neighbours[i].end()) continue;
    neighbours[i].push_back(j);
    neighbours[j].push_back(i);
    out.push_back({InternalKind::Distance, {std::min(i, j), std::max(i, j), 0, 0}});
  }
  // Sorted lists make i < k in every bend below, and make the order of the coordinates around an
  // atom independent of the order of its bonds.
  for (auto& list : neighbours) std::sort(list.begin(), list.end());
  for (size_t j = 0; j < n_atoms; ++j) {
    const auto& nb = neighbours[j];
    for (size_t p = 0; p < nb.size(); ++p)
      for (size_t r = p + 1; r < nb.size(); ++r) {
        const size_t i = nb[p], k = nb[r];
        if (angle_at(x, i, j, k) < kLinearAngle) {
          out.push_back({InternalKind::Angle, {i, j, k, 0}});
          continue;
        }
        // Two directions perpendicular to the i–k axis: the coordinate axis
        // least aligned with it, orthogonalised, and their cross product.
        const Vec3 axis = sub(at(x, k), at(x, i));
        const Vec3 ah = scale(axis, 1.0 / std::max(norm(axis), kTiny));
        size_t pick = 0;
        // The smallest component of a unit vector is at most 1/√3, so at least √(2/3) ≈ 0.82 of
        // the chosen axis remains after the projection and normalising e1 is well conditioned.
        for (size_t c = 1; c < 3; ++c)
          if (std::fabs(ah[c]) < std::fabs(ah[pick])) pick = c;
        Vec3 e1{0.0, 0.0, 0.0};
        e1[pick] = 1.0;
        e1 = sub(e1, scale(ah, dot(e1, ah)));
        e1 = scale(e1, 1.0 / norm(e1));
        const Vec3 e2 = cross(ah, e1);
        // The directions are stored with the coordinate and do not turn with the molecule, so
        // values taken at later geometries remain comparable until the set is rebuilt.
        out.push_back({InternalKind::LinearBend, {i, j, k, 0}, e1});
        out.push_back({InternalKind::LinearBend, {i, j, k, 0}, e2});
      }
  }
  for (const auto& [bi, bk] : bonds) {
    if (bi == bk) continue;
    // Ordering the central bond gives each torsion one spelling, so comparing atom arrays below
    // also finds repeats from a bond listed twice or reversed.
    const size_t j = std::min(bi, bk), k = std::max(bi, bk);
    for (const size_t i : neighbours[j]) {
      // A torsion next to a nearly straight angle has no stable value and is left out.
      if (i == k || angle_at(x, i, j, k) >= kLinearAngle) continue;
      for (const size_t l : neighbours[k]) {
        // The test l == i drops three-membered rings, where both ends would be the same atom.
        if (l == j || l == i || angle_at(x, j, k, l) >= kLinearAngle) continue;
        const Internal d{InternalKind::Dihedral, {i, j, k, l}};
        const bool seen = std::any_of(out.begin(), out.end(), [&](const Internal& o) {
          return o.kind == InternalKind::Dihedral && o.atoms == d.atoms;
        });
        if (!seen) out.push_back(d);
      }
    }
  }
  // A trigonal centre c with neighbours a, b, d: the dihedral a–c–b–d is 0 or π
  // when it is planar and moves with its pyramidalisation, which no bond or
  // angle of the set sees when c's neighbours have no other bonds.
  for (size_t c = 0; c < n_atoms; ++c) {
    const auto& nb = neighbours[c];
    if (nb.size() != 3) continue;
    // These are the two inner angles of the torsion a–c–b–d. Its last step, b to d, joins two
    // neighbours of the centre and need not be a bond.
    if (angle_at(x, nb[0], c, nb[1]) >= kLinearAngle || angle_at(x, c, nb[1], nb[2]) >= kLinearAngle) continue;
    out.push_back({InternalKind::Dihedral, {nb[0], c, nb[1], nb[2]}});
  }
  return out;
}

std::vector<std::pair<size_t, size_t>> distance_bonds(std::span<const uint8_t> elements, std::span<const double> x) {
  std::vector<std::pair<size_t, size_t>> out;
  const double to_bohr = base::platform::units::kAngstromToBohr;
  for (size_t i = 0; i < elements.size(); ++i)
    for (size_t j = i + 1; j < elements.size(); ++j) {
      // Radii are in Å and positions in bohr. Radii adding up to 1.5 Å give a limit of 1.8 Å,
      // about 3.40 bohr.
      const double limit = 1.2 * to_bohr *
                           (base::elements::covalent_radius(elements[i]) + base::elements::covalent_radius(elements[j]));
      if (norm(sub(at(x, i), at(x, j))) < limit) out.emplace_back(i, j);
    }
  return out;
}

std::vector<std::pair<size_t, size_t>> connect_fragments(size_t n_atoms, std::vector<std::pair<size_t, size_t>> bonds,
                                                          std::span<const double> x) {
  std::vector<size_t> parent(n_atoms);
  std::iota(parent.begin(), parent.end(), size_t{0});
  // Union-find lookup that shortens the parent chain as it walks, so repeated lookups stay cheap.
  auto root = [&](size_t a) {
    while (parent[a] != a) a = parent[a] = parent[parent[a]];
    return a;
  };
  size_t components = n_atoms;
  for (const auto& [i, j] : bonds) {
    const size_t ri = root(i), rj = root(j);
    if (ri != rj) {
      parent[ri] = rj;
      --components;
    }
  }
  // Also covers zero atoms and one atom, where there is nothing to join.
  if (components <= 1) return bonds;
  struct Pair {
    double r;
    size_t i, j;
  };
  std::vector<Pair> pairs;
  for (size_t i = 0; i < n_atoms; ++i)
    for (size_t j = i + 1; j < n_atoms; ++j)
      if (root(i) != root(j)) pairs.push_back({norm(sub(at(x, i), at(x, j))), i, j});
  // Shortest gaps come first, and the stable sort settles ties by atom index, so the same geometry
  // gives the same links.
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.r < b.r; });
  for (const auto& p : pairs) {
    const size_t ri = root(p.i), rj = root(p.j);
    // A shorter link has already joined these two. Three fragments with closest gaps of 4, 5 and 6
    // bohr get the links of 4 and 5 only.
    if (ri == rj) continue;
    parent[ri] = rj;
    // New links go after the given bonds, which keep their order.
    bonds.emplace_back(p.i, p.j);
    if (--components == 1) break;
  }
  return bonds;
}

bool needs_rebuild(std::span<const Internal> internals, std::span<const double> x) {
  for (const auto& q : internals) {
    const auto& a = q.atoms;
    // Uses the same limit as build_internals, so a fresh set checked at its own geometry does not
    // trip the angle or torsion tests.
    if (q.kind == InternalKind::Angle && angle_at(x, a[0], a[1], a[2]) >= kLinearAngle) return true;
    // A linear bend measures a straight angle well only while it stays near
    // straight; bent far off it, the angle and its dihedrals take over.
    if (q.kind == InternalKind::LinearBend && angle_at(x, a[0], a[1], a[2]) < kBentAngle) return true;
    if (q.kind == InternalKind::Dihedral &&
        (angle_at(x, a[0], a[1], a[2]) >= kLinearAngle || angle_at(x, a[1], a[2], a[3]) >= kLinearAngle))
      return true;
  }
  return false;
}

std::vector<double> lindh_force_constants(std::span<const Internal> internals, std::span<const uint8_t> elements,
                                          std::span<const double> x,
                                          std::span<const std::pair<size_t, size_t>> links) {
  auto rho = [&](size_t i, size_t j) {
    const size_t a = lindh_row(elements[i]), b = lindh_row(elements[j]);
    const double r = norm(sub(at(x, i), at(x, j)));
    // Equals 1 at the reference distance and falls off quickly beyond it. Two hydrogens 1.4 bohr
    // apart give exp(1.8225 − 1.96) ≈ 0.87, hence a stretch constant of about 0.39.
    return std::exp(kLindhAlpha[a][b] * (kLindhRref[a][b] * kLindhRref[a][b] - r * r));
  };
  std::vector<double> k(internals.size());
  for (size_t n = 0; n < internals.size(); ++n) {
    const auto& a = internals[n].atoms;
    double v = 0.0;
    switch (internals[n].kind) {
      case InternalKind::Distance:
        v = kLindhKr * rho(a[0], a[1]);
        break;
      case InternalKind::Angle:
      case InternalKind::LinearBend:
        v = kLindhKphi * rho(a[0], a[1]) * rho(a[1], a[2]);
        break;
      case InternalKind::Dihedral:
        v = kLindhKtau * rho(a[0], a[1]) * rho(a[1], a[2]) * rho(a[2], a[3]);
        break;
    }
    // A torsion reaches this floor once the product of its three factors drops below 0.2, since
    // 0.005 × 0.2 = 0.001.
    k[n] = std::max(v, kMinForceConstant);
    // The longest link between consecutive atoms of the coordinate.
    const size_t count = internals[n].kind == InternalKind::Distance ? 2
                         : internals[n].kind == InternalKind::Dihedral ? 4
                                                                        : 3;
    double lever = 0.0;
    bool linked = false;
    // Stops at the atoms the kind really uses; the padding zeros in the array would otherwise read
    // as atom 0 and could match a link.
    for (size_t s = 0; s + 1 < count; ++s)
      for (const auto& [i, j] : links)
        if ((a[s] == i && a[s + 1] == j) || (a[s] == j && a[s + 1] == i)) {
          linked = true;
          lever = std::max(lever, norm(sub(at(x, i), at(x, j))));
        }
    // Across a link the distance factors can be almost nothing, so the constant is raised, never
    // lowered. Bends and torsions are per radian squared and need a length squared: a 6 bohr link
    // gives 0.05 × 36 = 1.8.
    if (linked)
      k[n] = std::max(k[n], internals[n].kind == InternalKind::Distance ? kFragmentForceConstant
                                                                          : kFragmentForceConstant * lever * lever);
  }
  return k;
}

}  // namespace tessanor::dynamics::optimize
