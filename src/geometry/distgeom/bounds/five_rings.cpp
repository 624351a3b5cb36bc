#include "geometry/distgeom/bounds/five_rings.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "chem/rings/small_rings.hpp"

namespace tessanor::geometry::distgeom::bounds::five_rings {

std::vector<Ring> planar_five_rings(const MolGraph& g) {
  std::vector<Ring> out;
  const auto& atoms = g.atoms();
  const bool any = std::any_of(atoms.begin(), atoms.end(), [](const Atom& a) {
    return a.element >= 11 && a.hybridization == Hybridization::SP2;
  });
  if (!any) return out;  // the ring search is the costly part; most molecules need none
  for (const auto& ring : chem::rings::find_rings(g)) {
    if (ring.size() != 5) continue;
    const bool planar = std::all_of(ring.begin(), ring.end(), [&](size_t a) {
      return g.atom(a).hybridization == Hybridization::SP2;
    });
    const bool heavy = std::any_of(ring.begin(), ring.end(), [&](size_t a) { return g.atom(a).element >= 11; });
    if (!planar || !heavy) continue;
    Ring r{};
    for (size_t k = 0; k < 5; ++k) r[k] = static_cast<Index>(ring[k]);
    out.push_back(r);
  }
  return out;
}

std::array<double, 5> pentagon_angles(const std::array<double, 5>& sides) {
  constexpr double kPi = std::numbers::pi;
  std::array<double, 5> regular{};
  regular.fill(0.6 * kPi);
  const double longest = *std::max_element(sides.begin(), sides.end());
  if (!(std::all_of(sides.begin(), sides.end(), [](double d) { return d > 0.0 && std::isfinite(d); })))
    return regular;
  // Side d on a circle of radius R subtends 2·asin(d / 2R); the five central
  // angles fill the circle. Their sum falls as R grows, so bisect on R.
  const auto excess = [&](double radius) {
    double total = 0.0;
    for (const double d : sides) total += 2.0 * std::asin(std::min(1.0, d / (2.0 * radius)));
    return total - 2.0 * kPi;
  };
  double lo = 0.5 * longest, hi = 10.0 * longest;
  if (excess(lo) < 0.0) return regular;  // the centre would lie outside the ring
  for (int it = 0; it < 200 && hi - lo > 1e-15 * hi; ++it) {
    const double mid = 0.5 * (lo + hi);
    (excess(mid) > 0.0 ? lo : hi) = mid;
  }
  const double radius = 0.5 * (lo + hi);
  std::array<double, 5> central{};
  for (size_t k = 0; k < 5; ++k) central[k] = 2.0 * std::asin(std::min(1.0, sides[k] / (2.0 * radius)));
  std::array<double, 5> angles{};
  for (size_t k = 0; k < 5; ++k) angles[k] = kPi - 0.5 * (central[(k + 4) % 5] + central[k]);
  return angles;
}

}  // namespace tessanor::geometry::distgeom::bounds::five_rings
