#pragma once
// The canonical form of a cycle of atom indices, shared by the ring finders.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace tessanor::chem::graph {

// Rotated to start at the smallest atom and read in the direction whose second
// atom is smaller (the lexicographically smaller of the two directions).
inline std::vector<size_t> canonical_cycle(const std::vector<size_t>& cycle) {
  const size_t k = cycle.size();
  if (k == 0) return {};
  const size_t at = static_cast<size_t>(std::min_element(cycle.begin(), cycle.end()) - cycle.begin());
  std::vector<size_t> forward(k), backward(k);
  for (size_t i = 0; i < k; ++i) {
    forward[i] = cycle[(at + i) % k];
    backward[i] = cycle[(at + k - i) % k];
  }
  return std::min(forward, backward);
}

}  // namespace tessanor::chem::graph
