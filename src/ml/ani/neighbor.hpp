#pragma once
// Cell-list neighbour search of the ANI potential: every pair of atoms closer
// than the cutoff, once, in a fixed order.
#include <cstddef>
#include <span>
#include <vector>

#include "base/platform/types.hpp"

namespace tessanor::ml::ani {

struct AtomPair {
  size_t i = 0;  // i < j
  size_t j = 0;
  double d2 = 0.0;  // squared distance, Å²
};

struct Neighbor {
  size_t index = 0;
  double r = 0.0;  // Å
};

namespace neighbor {

// Every pair with d² < cutoff², as (smaller index, larger index, d²). Cells of
// edge `cutoff` are visited in increasing linear index (x slowest, z fastest),
// each with its own pairs first and then the 13 forward neighbour cells. Only
// occupied cells are stored, so the memory stays linear in the atom count
// however far apart the atoms are.
std::vector<AtomPair> find_pairs(std::span<const Vec3> positions, double cutoff);

// One list per atom of (neighbour, distance), in pair-list order.
std::vector<std::vector<Neighbor>> neighbor_lists(std::span<const AtomPair> pairs, size_t n);

}  // namespace neighbor
}  // namespace tessanor::ml::ani
