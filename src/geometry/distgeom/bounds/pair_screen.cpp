#include "geometry/distgeom/bounds/pair_screen.hpp"

#include <cmath>

namespace tessanor::geometry::distgeom::bounds {

namespace {

// Slack for rounding in the screen's distances and displacements, in Å, and
// the largest coordinate magnitude for which that slack is proven enough.
constexpr double kScreenRounding = 1e-6;
constexpr double kScreenReach = 1e5;

}  // namespace

bool screen_holds(std::span<const double> x, size_t dim, size_t term_count, const PairScreen& screen) {
  if (dim == 0 || screen.reference.size() != x.size()) return false;
  if (!screen.near_bounds.empty() && screen.near_bounds.back() >= term_count) return false;
  const double reach = 0.5 * (screen.skin_angstrom - kScreenRounding);
  if (!(reach > 0.0)) return false;
  for (size_t a = 0; a + dim <= x.size(); a += dim) {
    double d2 = 0.0;
    for (size_t p = a; p < a + dim; ++p) {
      if (!(std::abs(x[p]) <= kScreenReach && std::abs(screen.reference[p]) <= kScreenReach)) return false;
      const double delta = x[p] - screen.reference[p];
      d2 += delta * delta;
    }
    if (!(d2 <= reach * reach)) return false;
  }
  return true;
}

}  // namespace tessanor::geometry::distgeom::bounds
