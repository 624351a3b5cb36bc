#pragma once
// Kabsch superposition: the proper rotation about the centroids that best
// maps one set of atomic positions onto another, and the RMSD after it. The
// single RMSD routine of the library (clustering and the conformer search use
// it too).
#include <array>
#include <span>
#include <vector>

#include "base/platform/types.hpp"

namespace tessanor::geometry::alignment {

struct AlignmentResult {
  // The mobile atoms after superposition, flat, Å, in input order.
  std::vector<double> aligned_coords;
  // Å; NaN when the two lists cannot be paired atom by atom.
  double rmsd = 0.0;
  // aligned_i = rotation · (p_i − c_p) + c_q, rows as in that product; det +1.
  std::array<Vec3, 3> rotation{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
  // c_q − c_p (the centroid difference, not the affine offset of the rotation).
  Vec3 translation{0.0, 0.0, 0.0};
};

// Superimposes `coords` (mobile) onto `reference`, atom i onto atom i, with
// equal weights. Lengths that differ or are not multiples of 3 give RMSD NaN
// and `coords` unchanged; two empty lists give RMSD 0. Never fails.
AlignmentResult kabsch_align(std::span<const double> coords, std::span<const double> reference);

}  // namespace tessanor::geometry::alignment
