#include "chem/rings/small_rings.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "chem/graph/cycle.hpp"

namespace tessanor::chem::rings {
namespace {

using Index = MolGraph::Index;
using Ring = std::vector<size_t>;
using BondSet = std::vector<std::pair<size_t, size_t>>;

constexpr Index kUnreached = MolGraph::kNone;

size_t count_components(const MolGraph& g) {
  const size_t n = g.atom_count();
  std::vector<uint8_t> seen(n, 0);
  std::vector<Index> queue;
  size_t c = 0;
  for (size_t s = 0; s < n; ++s) {
    if (seen[s]) continue;
    ++c;
    seen[s] = 1;
    queue.assign(1, static_cast<Index>(s));
    for (size_t head = 0; head < queue.size(); ++head)
      g.for_each_incident(queue[head], [&](Index, Index o) {
        if (!seen[o]) {
          seen[o] = 1;
          queue.push_back(o);
        }
      });
  }
  return c;
}


// Breadth-first tree from `root` down to the depth any ring of at most
// kLargestRing atoms can use: levels are completed in order, so distances and
// parents up to that depth are those of the unbounded search.
struct Tree {
  std::vector<Index> distance;
  std::vector<Index> parent;
  std::vector<Index> order;  // reached atoms in visiting order
};

void grow_tree(const MolGraph& g, Index root, Tree& t) {
  for (const Index x : t.order) t.distance[x] = t.parent[x] = kUnreached;
  t.order.assign(1, root);
  t.distance[root] = 0;
  for (size_t head = 0; head < t.order.size(); ++head) {
    const Index x = t.order[head];
    if (t.distance[x] + 1 >= kLargestRing) continue;
    g.for_each_incident(x, [&](Index, Index y) {
      if (t.distance[y] != kUnreached) return;
      t.distance[y] = t.distance[x] + 1;
      t.parent[y] = x;
      t.order.push_back(y);
    });
  }
}

void path_to_root(const Tree& t, Index x, Ring& out) {
  out.clear();
  for (Index y = x; y != kUnreached; y = t.parent[y]) out.push_back(y);
}

// The cycle root … u, v … closed by the bond u–v, or nothing when the two
// tree paths share more than the root.
void add_candidate(const Tree& t, Index u, Index v, Ring& pu, Ring& pv, std::vector<Ring>& candidates) {
  path_to_root(t, u, pu);  // u … root
  path_to_root(t, v, pv);  // v … root
  Ring cycle(pu.rbegin(), pu.rend());
  cycle.insert(cycle.end(), pv.begin(), pv.end() - 1);
  if (cycle.size() < kSmallestRing) return;
  Ring sorted = cycle;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return;
  candidates.push_back(graph::canonical_cycle(cycle));
}

std::vector<Ring> collect_candidates(const MolGraph& g) {
  const size_t n = g.atom_count();
  Tree t{std::vector<Index>(n, kUnreached), std::vector<Index>(n, kUnreached), {}};
  std::vector<Ring> candidates;
  Ring pu, pv;
  for (size_t root = 0; root < n; ++root) {
    grow_tree(g, static_cast<Index>(root), t);
    // Candidate order does not matter: they are sorted below.
    for (const Index u : t.order)
      g.for_each_incident(u, [&](Index, Index v) {
        if (u >= v || t.distance[v] == kUnreached) return;
        if (size_t{t.distance[u]} + t.distance[v] + 1 > kLargestRing) return;
        add_candidate(t, u, v, pu, pv, candidates);
      });
  }
  return candidates;
}

BondSet bond_set(const Ring& ring) {
  BondSet bonds;
  for (size_t i = 0; i < ring.size(); ++i) {
    const size_t a = ring[i], b = ring[(i + 1) % ring.size()];
    bonds.emplace_back(std::min(a, b), std::max(a, b));
  }
  std::sort(bonds.begin(), bonds.end());
  return bonds;
}

}  // namespace

std::vector<std::vector<size_t>> find_rings(const MolGraph& g) {
  const size_t n = g.atom_count();
  if (n == 0 || count_components(g) + g.bond_count() <= n) return {};

  std::vector<Ring> candidates = collect_candidates(g);
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Ring& x, const Ring& y) { return x.size() < y.size(); });

  std::vector<BondSet> bonds;
  bonds.reserve(candidates.size());
  for (const Ring& r : candidates) bonds.push_back(bond_set(r));

  // A ring that is the sum of two strictly smaller candidates (kept or not)
  // adds no new cycle of its own.
  std::vector<std::vector<size_t>> kept;
  BondSet sum;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const size_t size = candidates[i].size();
    bool composite = false;
    for (size_t j = 0; j < i && !composite && candidates[j].size() < size; ++j)
      for (size_t k = j + 1; k < i && !composite && candidates[k].size() < size; ++k) {
        sum.clear();
        std::set_symmetric_difference(bonds[j].begin(), bonds[j].end(), bonds[k].begin(), bonds[k].end(),
                                      std::back_inserter(sum));
        composite = sum == bonds[i];
      }
    if (!composite) kept.push_back(candidates[i]);
  }
  return kept;
}

}  // namespace tessanor::chem::rings
