#pragma once
// Redundant internal coordinates of the geometry optimiser: bond lengths,
// angles, linear bends, dihedrals and out-of-plane dihedrals, their values and
// Wilson B-matrix rows, the set built from a bond graph, and the Lindh model
// force constants (R. Lindh, A. Bernhardsson, G. Karlström, P.-Å. Malmqvist,
// Chem. Phys. Lett. 241, 423 (1995)). Everything is in bohr and radians.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace tessanor::dynamics::optimize {

enum class InternalKind : uint8_t { Distance, Angle, LinearBend, Dihedral };

struct Internal {
  InternalKind kind;
  std::array<size_t, 4> atoms;  // Distance uses two, Angle and LinearBend three
  // LinearBend: the fixed direction (unit, perpendicular to the i–k axis when
  // the coordinate was made) its value is measured along.
  std::array<double, 3> direction = {0.0, 0.0, 0.0};
};

// The value at flat coordinates `x` (bohr): the distance, the angle i–j–k in
// [0, π], the dihedral i–j–k–l in (−π, π] (IUPAC sign), or for a linear bend
// (û_ji + û_jk)·e, zero when i–j–k is straight.
double value(const Internal& q, std::span<const double> x);

// dq/dx of the internal's atoms, three values per atom in `atoms` order.
std::array<double, 12> derivative(const Internal& q, std::span<const double> x);

// The non-zero entries of the internals' Wilson B matrix at `x`, row by row
// and atom by atom in `atoms` order, with the columns of `fixed` atoms left
// out: visit(row, column, dq/dx). The dense and the sparse builders share it,
// so both see the same entries in the same order.
template <class Visit>
void wilson_b_entries(std::span<const Internal> internals, std::span<const double> x, const std::vector<bool>& fixed,
                      Visit&& visit) {
  for (size_t n = 0; n < internals.size(); ++n) {
    const auto d = derivative(internals[n], x);
    const size_t count = internals[n].kind == InternalKind::Distance ? 2
                         : internals[n].kind == InternalKind::Dihedral ? 4
                                                                        : 3;
    for (size_t slot = 0; slot < count; ++slot) {
      const size_t a = internals[n].atoms[slot];
      if (fixed[a]) continue;
      for (size_t c = 0; c < 3; ++c) visit(n, 3 * a + c, d[3 * slot + c]);
    }
  }
}

// a − b, wrapped into (−π, π] for a dihedral.
double difference(const Internal& q, double a, double b);

// Angles past this (radians, 175°) are measured as two linear bends, and a
// dihedral is not made across them.
inline constexpr double kLinearAngle = 3.0543261909900767;

// The coordinate set of a connected bond graph (`bonds` index pairs) at `x`:
// every bond; every angle between two bonds of an atom, as two linear bends
// when it is near straight; every dihedral across a bond whose two flanking
// angles are not near straight; one out-of-plane dihedral per atom with
// exactly three bonds. Duplicates are never made.
std::vector<Internal> build_internals(size_t n_atoms, std::span<const std::pair<size_t, size_t>> bonds,
                                      std::span<const double> x);

// The bond pairs of a geometry without a bond graph: atoms closer than 1.2
// times the sum of their covalent radii.
std::vector<std::pair<size_t, size_t>> distance_bonds(std::span<const uint8_t> elements, std::span<const double> x);

// `bonds` plus the shortest pair joining each further fragment (Kruskal on
// the inter-fragment distances), so the set spans every relative motion.
std::vector<std::pair<size_t, size_t>> connect_fragments(size_t n_atoms, std::vector<std::pair<size_t, size_t>> bonds,
                                                          std::span<const double> x);

// Whether a coordinate set made at `x` would differ in kind: an angle or a
// dihedral's flanking angle has become near straight, or a linear bend has
// bent below 160°.
bool needs_rebuild(std::span<const Internal> internals, std::span<const double> x);

// Lindh model force constants (hartree per bohr² or per rad²), one per
// internal, at `x`: k_r ρ_ij for a bond, k_φ ρ_ij ρ_jk for an angle or linear
// bend, k_τ ρ_ij ρ_jk ρ_kl for a dihedral, with ρ_ij = exp(α_ij (r_ref,ij² −
// r_ij²)) from the periodic rows of the two atoms (rows past the third use
// the third's).
//
// `links` are the pairs `connect_fragments` added between fragments. Lindh's
// constants vanish across them, and an angle or dihedral through a link of
// length L moves its far atom by L per radian, so a tiny torque would swing a
// distant fragment round. A coordinate through a link therefore takes at
// least geomeTRIC's model constant for a fragment's translation and rotation,
// 0.05 hartree/bohr², as curvature along its atoms' motion: 0.05 for the
// link's distance, 0.05 L² for an angle or dihedral across it. Separate
// molecules then stay where they are unless their forces move them.
std::vector<double> lindh_force_constants(std::span<const Internal> internals, std::span<const uint8_t> elements,
                                          std::span<const double> x,
                                          std::span<const std::pair<size_t, size_t>> links = {});

}  // namespace tessanor::dynamics::optimize
