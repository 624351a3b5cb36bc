// Ring data for the ring primitives. Ring-bond tests use the ring finder's
// list (rings of at most eight atoms); ring membership and ring sizes also
// take in larger rings, found per bond as the shortest detour around it.
#include <algorithm>

#include "chem/graph/paths.hpp"
#include "chem/rings/small_rings.hpp"
#include "chem/smarts/matcher.hpp"

namespace tessanor::chem::smarts::matcher {
namespace {

// Ring sizes up to 20 atoms come from the detour search.
constexpr size_t kDetourHopLimit = 19;

void add_size(std::vector<size_t>& sizes, size_t size) {
  if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) sizes.push_back(size);
}

bool some_ring_holds_both(const std::vector<std::vector<size_t>>& rings, size_t a, size_t b) {
  return std::any_of(rings.begin(), rings.end(), [&](const std::vector<size_t>& r) {
    return std::find(r.begin(), r.end(), a) != r.end() && std::find(r.begin(), r.end(), b) != r.end();
  });
}

}  // namespace

SmartsRingContext build_ring_context(const Molecule& mol) { return build_ring_context(mol.graph); }

SmartsRingContext build_ring_context(const MolGraph& g) {
  const size_t n = g.atom_count();
  SmartsRingContext ctx;
  ctx.rings = rings::find_rings(g);
  ctx.in_ring.assign(n, false);
  ctx.ring_sizes.assign(n, {});
  for (const auto& ring : ctx.rings) {
    for (size_t a : ring) {
      ctx.in_ring[a] = true;
      add_size(ctx.ring_sizes[a], ring.size());
    }
  }
  for (size_t e = 0; e < g.bond_count(); ++e) {
    const auto [a, b] = g.endpoints(e);
    if (some_ring_holds_both(ctx.rings, a, b)) continue;
    const auto hops = graph::shortest_path_avoiding_two(g, a, b, a, b, kDetourHopLimit);
    if (!hops) continue;
    ctx.in_ring[a] = true;
    ctx.in_ring[b] = true;
    add_size(ctx.ring_sizes[a], *hops + 1);
    add_size(ctx.ring_sizes[b], *hops + 1);
  }
  return ctx;
}

}  // namespace tessanor::chem::smarts::matcher
