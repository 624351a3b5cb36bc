#include "chem/graph/ring_bonds.hpp"

#include <algorithm>
#include <limits>

namespace tessanor::chem::graph {

std::vector<uint8_t> ring_bond_flags(size_t atom_count, std::span<const std::pair<uint32_t, uint32_t>> bonds) {
  constexpr size_t kUnseen = std::numeric_limits<size_t>::max();
  const size_t m = bonds.size();
  // Incidence lists in compressed form: offsets per atom, then (bond, other).
  std::vector<size_t> offset(atom_count + 1, 0);
  for (const auto& [a, b] : bonds)
    if (a < atom_count && b < atom_count) {
      ++offset[a + 1];
      if (a != b) ++offset[b + 1];
    }
  for (size_t i = 0; i < atom_count; ++i) offset[i + 1] += offset[i];
  std::vector<std::pair<size_t, size_t>> incident(offset[atom_count]);
  std::vector<size_t> fill(offset.begin(), offset.end() - 1);
  for (size_t e = 0; e < m; ++e) {
    const auto [a, b] = bonds[e];
    if (a >= atom_count || b >= atom_count) continue;
    incident[fill[a]++] = {e, b};
    if (a != b) incident[fill[b]++] = {e, a};
  }

  std::vector<uint8_t> in_ring(m, 0);
  for (size_t e = 0; e < m; ++e)
    if (bonds[e].first == bonds[e].second && bonds[e].first < atom_count) in_ring[e] = 1;

  // Tarjan's bridge search: a tree bond (u, v) is a bridge when nothing below
  // v reaches back above it (low[v] > order[u]).
  std::vector<size_t> order(atom_count, kUnseen), low(atom_count, 0);
  struct Frame {
    size_t atom;
    size_t via;   // bond that discovered the atom, kUnseen for a root
    size_t next;  // next incidence entry to look at
  };
  std::vector<Frame> stack;
  std::vector<uint8_t> tree(m, 0);
  size_t counter = 0;
  for (size_t root = 0; root < atom_count; ++root) {
    if (order[root] != kUnseen) continue;
    order[root] = low[root] = counter++;
    stack.push_back({root, kUnseen, offset[root]});
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next < offset[f.atom + 1]) {
        const auto [e, other] = incident[f.next++];
        if (e == f.via || other == f.atom) continue;
        if (order[other] == kUnseen) {
          order[other] = low[other] = counter++;
          tree[e] = 1;
          stack.push_back({other, e, offset[other]});
        } else {
          low[f.atom] = std::min(low[f.atom], order[other]);
        }
        continue;
      }
      const Frame done = f;
      stack.pop_back();
      if (stack.empty()) break;
      const size_t parent = stack.back().atom;
      low[parent] = std::min(low[parent], low[done.atom]);
      if (low[done.atom] <= order[parent]) in_ring[done.via] = 1;
    }
  }
  // Every non-tree bond closes a cycle.
  for (size_t e = 0; e < m; ++e)
    if (!tree[e] && bonds[e].first < atom_count && bonds[e].second < atom_count) in_ring[e] = 1;
  return in_ring;
}

}  // namespace tessanor::chem::graph
