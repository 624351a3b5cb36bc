#pragma once
// Which distance-window terms can be non-zero near a reference point, for the
// minimisers of molecules of more than 100 atoms (the bounds field and the 3D
// refinement). A term is zero while its pair's distance d lies in
// [lower, upper], and no atom's move of δ changes a distance by more than 2δ:
// a pair with lower + skin ≤ d ≤ upper − skin at the reference stays zero
// while every atom is within (skin − 1e-6 Å)/2 of it and every coordinate
// within 1e5 Å of the origin (the 1e-6 Å covers the rounding of d² and of the
// displacements many times over there). Those pairs are left out; every other
// pair is evaluated as before, in the same order, so the energy and gradient
// keep their bits. Beyond that reach, at a NaN, or with a list made for
// another field, every pair is evaluated and listed afresh.
#include <cstddef>
#include <span>
#include <vector>

namespace tessanor::geometry::distgeom::bounds {

struct PairScreen {
  double skin_angstrom = 2.0;
  std::vector<double> reference;    // where near_bounds was listed; empty: not yet
  std::vector<size_t> near_bounds;  // indices into the field's terms, ascending
};

// Whether x (`dim` coordinates an atom) lies within the screen's reach, as
// above, and its list names terms of a field of `term_count`.
bool screen_holds(std::span<const double> x, size_t dim, size_t term_count, const PairScreen& screen);

// Whether a term at distance d with window [lower, upper] goes on the list:
// it is not more than the skin inside its window.
inline bool near_window(const PairScreen& screen, double d, double lower, double upper) {
  return !(d >= lower + screen.skin_angstrom && d <= upper - screen.skin_angstrom);
}

}  // namespace tessanor::geometry::distgeom::bounds
