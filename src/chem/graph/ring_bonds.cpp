#include "chem/graph/ring_bonds.hpp"

#include <algorithm>
#include <limits>

#include "base/platform/interrupt.hpp"
#include "chem/graph/scratch.hpp"

namespace tessanor::chem::graph {
namespace {

struct Frame {
  size_t atom;
  size_t via;   // bond that discovered the atom, kUnseen for a root
  size_t next;  // next incidence entry to look at
};

struct Scratch {
  std::vector<size_t> offset, fill, order, low;
  std::vector<std::pair<size_t, size_t>> incident;
  std::vector<Frame> stack;
  std::vector<uint8_t> tree;
};

// Atoms discovered between two stop checks: a few milliseconds of the search.
constexpr size_t kPollMask = 0xFFFF;

// Working arrays stay with the thread between calls: every molecule read runs
// this, and for a small one allocation would be most of the cost. Reached
// through a call the compiler cannot see into, so it keeps the address instead
// of looking the thread's copy up again at each use (a library call in a
// shared module, and hundreds of them per molecule).
[[gnu::noinline]] Scratch& thread_scratch() {
  thread_local Scratch w;
  return w;
}

}  // namespace

std::vector<uint8_t> ring_bond_flags(size_t atom_count, std::span<const std::pair<uint32_t, uint32_t>> bonds) {
  constexpr size_t kUnseen = std::numeric_limits<size_t>::max();
  const size_t m = bonds.size();
  Scratch& w = thread_scratch();
  const ScratchRelease release(w, std::max(atom_count, m));
  // Building the incidence lists of a large graph takes a while itself.
  if (release.large()) base::platform::check_interrupt();
  // Incidence lists in compressed form: offsets per atom, then (bond, other).
  std::vector<size_t>& offset = w.offset;
  offset.assign(atom_count + 1, 0);
  for (const auto& [a, b] : bonds)
    if (a < atom_count && b < atom_count) {
      ++offset[a + 1];
      if (a != b) ++offset[b + 1];
    }
  for (size_t i = 0; i < atom_count; ++i) offset[i + 1] += offset[i];
  std::vector<std::pair<size_t, size_t>>& incident = w.incident;
  incident.resize(offset[atom_count]);
  std::vector<size_t>& fill = w.fill;
  fill.assign(offset.begin(), offset.end() - 1);
  for (size_t e = 0; e < m; ++e) {
    const auto [a, b] = bonds[e];
    if (a >= atom_count || b >= atom_count) continue;
    incident[fill[a]++] = {e, b};
    if (a != b) incident[fill[b]++] = {e, a};
  }

  if (release.large()) base::platform::check_interrupt();
  std::vector<uint8_t> in_ring(m, 0);
  for (size_t e = 0; e < m; ++e)
    if (bonds[e].first == bonds[e].second && bonds[e].first < atom_count) in_ring[e] = 1;

  // Tarjan's bridge search: a tree bond (u, v) is a bridge when nothing below
  // v reaches back above it (low[v] > order[u]).
  std::vector<size_t>& order = w.order;
  std::vector<size_t>& low = w.low;
  order.assign(atom_count, kUnseen);
  low.assign(atom_count, 0);
  std::vector<Frame>& stack = w.stack;
  stack.clear();
  std::vector<uint8_t>& tree = w.tree;
  tree.assign(m, 0);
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
          // One ring system of a million atoms is one search.
          if ((counter & kPollMask) == 0) base::platform::check_interrupt();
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
