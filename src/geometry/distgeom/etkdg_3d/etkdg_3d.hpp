#pragma once
// The ETKDG 3D refinement force field (Riniker & Landrum, J. Chem. Inf. Model.
// 55, 2562 (2015); Wang, Witek, Landrum & Riniker, J. Chem. Inf. Model. 60,
// 2044 (2020)): experimental and basic-knowledge torsion terms, out-of-plane
// terms that keep sp2 centres flat, and distance and angle constraints that
// hold the distance-geometry geometry near its bounds.
//
// Terms (energies in kcal/mol, angle constraints in degrees):
//   torsion     Σₖ Vₖ (1 + sₖ cos kφ), k = 1…6, from cos φ by Chebyshev forms;
//   inversion   K (C0 + C1 sin Y + C2 cos 2W), Y the angle of j→l to the normal
//               of the i–j–k plane, cos 2W = 2 sin²Y − 1;
//   distance    ½ k (d − bound)² outside [lower, upper];
//   angle       k Δ² with Δ the excess of the angle outside [min, max] (no ½).
// Degenerate geometry makes a term contribute nothing: |t1| or |t2| < 1e-10 for
// torsions, lengths or |m| < 1e-8 for inversions and angles.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "chem/graph/molecule.hpp"
#include "chem/group_rules/group_rules.hpp"
#include "geometry/distgeom/bounds/bounds.hpp"
#include "geometry/distgeom/bounds/pair_screen.hpp"

namespace tessanor::geometry::distgeom::etkdg_3d {

struct Etkdg3dDistance {
  size_t i = 0, j = 0;
  double lower = 0.0, upper = 0.0;
  double force_constant = 0.0;
};

struct Etkdg3dAngle {
  size_t i = 0, j = 0, k = 0;  // j is the vertex
  double min_degrees = 0.0, max_degrees = 0.0;
  double force_constant = 0.0;
};

// A six-term torsion on the dihedral a–b–c–d (b–c the central bond); also the
// record of a torsion preference found for a molecule.
struct Etkdg3dTorsion {
  std::array<double, 6> signs{};            // s1 … s6
  std::array<double, 6> force_constants{};  // V1 … V6
  size_t a = 0, b = 0, c = 0, d = 0;
};

// Out-of-plane term at centre j with neighbours i, k, l; l is the atom whose
// height over the i–j–k plane is measured.
struct Etkdg3dInversion {
  size_t i = 0, j = 0, k = 0, l = 0;
  double force_constant = 0.0;
  double c0 = 0.0, c1 = 0.0, c2 = 0.0;
};

struct Etkdg3dForceField {
  std::vector<Etkdg3dDistance> distance_12;    // one per bond
  std::vector<Etkdg3dDistance> distance_13;    // pairs two bonds apart
  std::vector<Etkdg3dDistance> distance_long;  // every other pair with an upper bound
  std::vector<Etkdg3dAngle> angles;            // linear centres
  std::vector<Etkdg3dTorsion> torsions;
  std::vector<Etkdg3dInversion> inversions;
  // Two-coordinate N ends of double bonds whose one angle is held among
  // `angles`: the planarity check allows each what it allows a planar centre.
  size_t held_imine_nitrogens = 0;
  // Double bonds outside rings whose two ends are trigonal (planar centres or
  // two-coordinate N), as (end, end): planar on either side, which the twist
  // check holds each of them to. A ring's double bonds are left to the ring's
  // terms and the planarity check, since a strained ring twists its own
  // (trans-cyclooctene, a bridgehead alkene), and so is a tetrasubstituted
  // one, whose crowding may twist it.
  std::vector<std::array<size_t, 2>> planar_double_bonds;
  // The centres the planarity check holds each to its own limit, ascending:
  // those with inversions or held angles outside rings, but for the ends of
  // a tetrasubstituted double bond. A ring's centres, and those ends, are
  // judged by the sum over all centres alone: a strained ring or a crowded
  // double bond may bend them out of plane (an amidine C of a triazole cage
  // 30 deg, bianthrone's C=C ends 30 deg).
  std::vector<size_t> own_limit_centres;
};

// The terms of a molecule at the coordinates `coords` (n × 3, atom-major),
// with `preferences` (possibly empty) replacing the basic-knowledge torsions.
// `held_by_window` is empty or has one flag per atom: a flagged centre whose
// angles would be held by their 1–3 distances where `coords` has them holds
// them by the windows of its 1–3 bounds instead. Never fails; atom indices
// of the preferences must be atoms of the graph.
Etkdg3dForceField build_terms(const MolGraph& graph, std::span<const double> coords,
                              const distgeom::bounds::BoundsMatrix& bounds,
                              std::span<const Etkdg3dTorsion> preferences,
                              std::span<const uint8_t> held_by_window = {});
// The same with the group angle and length rows already matched (bounds::geometry::
// group_rows of the graph), for a caller that builds the terms again
// and again.
Etkdg3dForceField build_terms(const MolGraph& graph, std::span<const double> coords,
                              const distgeom::bounds::BoundsMatrix& bounds,
                              const chem::group_rules::GroupMatches& group_rows,
                              std::span<const Etkdg3dTorsion> preferences,
                              std::span<const uint8_t> held_by_window = {});

// Total energy at x (3n, atom-major): torsions, inversions, distance_12, angles,
// distance_13, distance_long, each list in order.
double energy(std::span<const double> x, const Etkdg3dForceField& field);

// A new 3n vector with the derivative of every term, in the order of energy().
std::vector<double> gradient(std::span<const double> x, const Etkdg3dForceField& field, size_t n);

// Throws std::logic_error unless x holds whole atoms and every term names an
// atom of x. energy() and gradient() run it on every call.
void check_atoms(std::span<const double> x, const Etkdg3dForceField& field);

namespace detail {
// energy() and gradient() without the check, for a minimiser that evaluates
// one field hundreds of times on coordinates of one length: it runs
// check_atoms once before (the check cost as much as a tenth of the
// refinement's energy and gradient time).
double energy_of_checked(std::span<const double> x, const Etkdg3dForceField& field);
std::vector<double> gradient_of_checked(std::span<const double> x, const Etkdg3dForceField& field, size_t n);
// Both in one pass over the terms, with the bits of each: returns the energy
// and adds the gradient into grad (3n, zeroed by the caller).
double energy_and_gradient_of_checked(std::span<const double> x, const Etkdg3dForceField& field,
                                      std::span<double> grad);
}  // namespace detail

// The distance_long terms that may be non-zero near a reference point per
// atom (bounds/pair_screen.hpp); the sweep over every pair had been half of
// the refinement's time. An atom that has moved beyond the reach of its
// reference takes its position as its new reference and only its own pairs
// are examined again: a refinement of a polyene of 50 marks (208 atoms, 20908
// such pairs) had swept every pair afresh about 60 times a seed, whenever any
// one atom had moved 1 Å. With re-examining that cheap, a skin of 1 Å pays:
// there 2300 pairs are listed on average against 3500 with 2 Å, and seeds 1-3
// take 6.5 % fewer instructions (1.5 % with 2 Å, 4.0 % with 1.5 Å) in about
// the time they took before.
struct LongRangeScreen {
  double skin_angstrom = 1.0;
  std::vector<double> reference;    // 3n, each atom where its pairs were last examined; empty: not yet
  size_t term_count = 0;            // distance_long's size when listed
  // Bit k % 64 of word k / 64: term k is listed. The listed terms are
  // evaluated by running through the bits, in ascending order; a sorted list
  // of them, kept up to date by insertion, had cost the polyene 4 % of its
  // time in moving memory.
  std::vector<uint64_t> listed;
  // Each atom's distance_long terms, its own ones side by side so that its
  // pairs are examined in one run through memory: atom a's are
  // atom_pairs[pair_offsets[a] .. pair_offsets[a + 1]), ascending in term.
  struct AtomPair {
    size_t term = 0, partner = 0;
    double lower = 0.0, upper = 0.0;
  };
  std::vector<size_t> pair_offsets;  // n + 1
  std::vector<AtomPair> atom_pairs;
};

namespace detail {
// energy_and_gradient_of_checked with the distance_long terms screened by
// `screen`: the same energy and gradient, bit for bit. It examines again the
// pairs of the atoms that have left their references' reach, and lists every
// pair afresh (in the same sweep that evaluates them) on its first call, for a
// screen made for a field of another size, or when a coordinate is NaN or
// beyond the rule's reach.
double energy_and_gradient_of_checked(std::span<const double> x, const Etkdg3dForceField& field,
                                      std::span<double> grad, LongRangeScreen& screen);
}  // namespace detail

}  // namespace tessanor::geometry::distgeom::etkdg_3d
