#pragma once
// Which distance-window terms can be non-zero near a reference point, for the
// limited-memory minimisers of the embedding (the bounds field and the 3D
// refinement). A term is zero while its pair's distance d lies in
// [lower, upper], and no atom's move of δ changes a distance by more than 2δ:
// a pair with lower + skin ≤ d ≤ upper − skin at the reference stays zero
// while every atom is within (skin − 1e-6 Å)/2 of it and every coordinate
// within 1e5 Å of the origin (the 1e-6 Å covers the rounding of d² and of the
// displacements many times over there). Those pairs are left out; every other
// pair is evaluated as before, in the same order, so the energy and gradient
// keep their bits. Beyond that reach, at a NaN, or with a list made for
// another field, every pair is evaluated and listed afresh.
//
// The rule holds just as well with a reference per atom: with r_i, r_j the
// references of a pair's atoms and h = (skin − 1e-6 Å)/2,
//   lower + skin ≤ |r_i − r_j| ≤ upper − skin,  |x_i − r_i| ≤ h,  |x_j − r_j| ≤ h
// give lower + 1e-6 Å ≤ |x_i − x_j| ≤ upper − 1e-6 Å. A screen that moves the
// reference of an atom gone beyond h to where the atom stands, and examines
// that atom's pairs again between the references, keeps the rule for every
// pair it leaves out while re-examining only the pairs of the atoms that moved.
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

namespace tessanor::geometry::distgeom::bounds {

struct PairScreen {
  double skin_angstrom = 2.0;
  std::vector<double> reference;    // where near_bounds was listed; empty: not yet
  std::vector<size_t> near_bounds;  // indices into the field's terms, ascending
};

// Where one atom (its coordinates x and its reference, of one length) stands
// against a screen of skin `skin_angstrom`: within (skin − 1e-6 Å)/2 of its
// reference, beyond that, or where the rule is not proven (a coordinate of
// either beyond 1e5 Å or NaN, or a skin not above the 1e-6 Å).
enum class AtomDrift { Within, Beyond, Unproven };
inline AtomDrift atom_drift(std::span<const double> x, std::span<const double> reference, double skin_angstrom) {
  // Slack for rounding in the screen's distances and displacements, in Å, and
  // the largest coordinate magnitude for which that slack is proven enough.
  constexpr double kScreenRounding = 1e-6;
  constexpr double kScreenReach = 1e5;
  const double reach = 0.5 * (skin_angstrom - kScreenRounding);
  if (!(reach > 0.0) || x.size() != reference.size()) return AtomDrift::Unproven;
  double d2 = 0.0;
  for (size_t p = 0; p < x.size(); ++p) {
    if (!(std::abs(x[p]) <= kScreenReach && std::abs(reference[p]) <= kScreenReach)) return AtomDrift::Unproven;
    const double delta = x[p] - reference[p];
    d2 += delta * delta;
  }
  return d2 <= reach * reach ? AtomDrift::Within : AtomDrift::Beyond;
}

// Whether x (`dim` coordinates an atom) lies within the screen's reach, as
// above, and its list names terms of a field of `term_count`.
bool screen_holds(std::span<const double> x, size_t dim, size_t term_count, const PairScreen& screen);

// Whether a term at distance d with window [lower, upper] goes on the list:
// it is not more than the skin inside its window.
inline bool near_window(double skin_angstrom, double d, double lower, double upper) {
  return !(d >= lower + skin_angstrom && d <= upper - skin_angstrom);
}
inline bool near_window(const PairScreen& screen, double d, double lower, double upper) {
  return near_window(screen.skin_angstrom, d, lower, upper);
}

}  // namespace tessanor::geometry::distgeom::bounds
