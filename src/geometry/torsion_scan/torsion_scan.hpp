#pragma once
// Rotatable bonds of a molecule and the two geometric operations needed to
// twist a conformer about them. Coordinates are single precision, one row per
// atom (x, y, z in Å).
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <Eigen/Core>

#include "chem/graph/molecule.hpp"

namespace tessanor::geometry::torsion_scan {

using Coords = Eigen::Matrix<float, Eigen::Dynamic, 3, Eigen::RowMajor>;

struct RotatableTorsion {
  // Dihedral w–x–y–z; x–y is the rotatable bond.
  std::array<uint64_t, 4> atoms{};
  // Atoms reachable from y without passing x (x and y excluded), breadth first.
  std::vector<uint64_t> moving_atoms;
  // Dihedral values (radians) worth trying, ascending.
  std::vector<float> candidate_angles;
};

// Single, non-terminal bonds outside rings of up to eight atoms, in bond
// order. The smaller side moves (the second endpoint's side on a tie).
std::vector<RotatableTorsion> find_rotatable_torsions(const Molecule& molecule);

// By the hybridizations of the bond atoms: SP2–SP2 {0, π}, SP3–SP3
// {π/3, π, 5π/3}, SP2–SP3 multiples of π/3, otherwise multiples of π/6.
std::vector<float> candidate_angles(std::span<const Atom> atoms, uint64_t b, uint64_t c);

// Dihedral a–b–c–d in [−π, π]; NaN for collinear atoms.
float dihedral_angle(const Coords& x, uint64_t a, uint64_t b, uint64_t c, uint64_t d);

// Right-handed rotation of `moving` by `angle` about the axis from atom
// `from` to atom `to`. Turning the y side of w–x–y–z by +θ changes the
// dihedral by −θ. Tiny angles and degenerate axes leave x unchanged.
void rotate_moving_atoms(Coords& x, std::span<const uint64_t> moving, uint64_t from, uint64_t to, float angle);

}  // namespace tessanor::geometry::torsion_scan
