/*
 * Tells whether a screen's near list still covers x, rejecting it at the first atom that drifted
 * too far or is Unproven.
 */
#include "geometry/distgeom/bounds/pair_screen.hpp"

namespace tessanor::geometry::distgeom::bounds {

bool screen_holds(std::span<const double> x, size_t dim, size_t term_count, const PairScreen& screen) {
  // A zero dim would never advance the loop; an unlisted screen's empty reference fails for
  // non-empty x.
  if (dim == 0 || screen.reference.size() != x.size()) return false;
  // Indices ascend, so checking the last covers all.
  if (!screen.near_bounds.empty() && screen.near_bounds.back() >= term_count) return false;
  const std::span<const double> reference = screen.reference;
  for (size_t a = 0; a + dim <= x.size(); a += dim)
    if (atom_drift(x.subspan(a, dim), reference.subspan(a, dim), screen.skin_angstrom) != AtomDrift::Within)
      return false;
  return true;
}

}  // namespace tessanor::geometry::distgeom::bounds
