#pragma once
// The small-ring finder behind SMARTS ring queries, the conformer driver and
// the geometry checks: rings of 3 to 8 atoms closing a shortest-path tree,
// minus those that are the bond-wise sum of two strictly smaller ones. (The
// SSSR of rings/sssr.hpp is a different ring set; the two are never mixed.)
#include <cstddef>
#include <vector>

#include "chem/graph/molecule.hpp"

namespace tessanor::chem::rings {

inline constexpr size_t kSmallestRing = 3;
inline constexpr size_t kLargestRing = 8;

// Every ring starts at its smallest atom and walks towards the smaller of that
// atom's two ring neighbours; consecutive atoms (and last–first) are bonded.
// Rings are distinct and ordered by size, then lexicographically. The hydrogens
// and every other atom of the graph take part.
std::vector<std::vector<size_t>> find_rings(const MolGraph& g);

}  // namespace tessanor::chem::rings
