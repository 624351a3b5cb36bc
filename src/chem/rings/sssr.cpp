#include "chem/rings/sssr.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <set>
#include <utility>

#include "base/platform/interrupt.hpp"
#include "chem/graph/cycle.hpp"

namespace tessanor::chem::rings {
namespace sssr {
namespace {

using Ring = std::vector<size_t>;
using BondPair = std::pair<size_t, size_t>;

struct Topology {
  std::vector<std::vector<size_t>> neighbors;  // ascending, distinct
  std::vector<BondPair> bonds;                 // (low, high), ascending, distinct
};

Topology build_topology(const MolGraph& g) {
  Topology t;
  t.neighbors.resize(g.atom_count());
  t.bonds.reserve(g.bond_count());
  for (size_t e = 0; e < g.bond_count(); ++e) {
    const auto [a, b] = g.endpoints(e);
    t.neighbors[a].push_back(b);
    if (a != b) t.neighbors[b].push_back(a);
    t.bonds.emplace_back(std::min(a, b), std::max(a, b));
  }
  for (auto& n : t.neighbors) {
    std::sort(n.begin(), n.end());
    n.erase(std::unique(n.begin(), n.end()), n.end());
  }
  std::sort(t.bonds.begin(), t.bonds.end());
  t.bonds.erase(std::unique(t.bonds.begin(), t.bonds.end()), t.bonds.end());
  return t;
}

size_t count_components(const Topology& t) {
  const size_t n = t.neighbors.size();
  std::vector<uint8_t> seen(n, 0);
  std::vector<size_t> queue;
  size_t c = 0;
  for (size_t s = 0; s < n; ++s) {
    if (seen[s]) continue;
    ++c;
    seen[s] = 1;
    queue.assign(1, s);
    for (size_t head = 0; head < queue.size(); ++head)
      for (const size_t y : t.neighbors[queue[head]])
        if (!seen[y]) {
          seen[y] = 1;
          queue.push_back(y);
        }
  }
  return c;
}

constexpr size_t kNone = SIZE_MAX;

// The two-edge-connected component of each atom (Tarjan's bridge search, one
// iterative depth-first pass). Every ring lies inside one component, and a
// bond joining two components (a bridge) lies on none, so ring searches stay
// inside a component and a chain costs linear time.
std::vector<size_t> ring_components(const Topology& t) {
  const size_t n = t.neighbors.size();
  std::vector<size_t> disc(n, kNone), low(n, 0), component(n, kNone), open;
  struct Frame {
    size_t atom, parent, next;
  };
  std::vector<Frame> frames;
  size_t clock = 0, count = 0;
  for (size_t root = 0; root < n; ++root) {
    if (disc[root] != kNone) continue;
    disc[root] = low[root] = clock++;
    open.push_back(root);
    frames.push_back({root, kNone, 0});
    while (!frames.empty()) {
      Frame& f = frames.back();
      const size_t v = f.atom;
      if (f.next < t.neighbors[v].size()) {
        const size_t y = t.neighbors[v][f.next++];
        if (y == v || y == f.parent) continue;
        if (disc[y] == kNone) {
          disc[y] = low[y] = clock++;
          open.push_back(y);
          frames.push_back({y, v, 0});
        } else {
          low[v] = std::min(low[v], disc[y]);
        }
        continue;
      }
      const size_t parent = f.parent;
      frames.pop_back();
      if (parent != kNone) low[parent] = std::min(low[parent], low[v]);
      if (low[v] != disc[v]) continue;
      size_t w = kNone;
      do {
        w = open.back();
        open.pop_back();
        component[w] = count;
      } while (w != v);
      ++count;
    }
  }
  return component;
}

// The shortest path a … b that avoids the bond a–b (ties: the path found first
// with neighbours in ascending order), or an empty ring when there is none.
// The search never crosses a bridge: no path back to b leads through one.
Ring shortest_ring_through(const Topology& t, const std::vector<size_t>& component, size_t a, size_t b,
                           std::vector<size_t>& parent, std::vector<uint8_t>& visited, std::vector<size_t>& queue) {
  queue.assign(1, a);
  visited[a] = 1;
  bool reached = false;
  for (size_t head = 0; head < queue.size() && !reached; ++head) {
    const size_t x = queue[head];
    for (const size_t y : t.neighbors[x]) {
      if ((x == a && y == b) || (x == b && y == a) || visited[y] || component[y] != component[a]) continue;
      visited[y] = 1;
      parent[y] = x;
      if (y == b) {
        reached = true;
        break;
      }
      queue.push_back(y);
    }
  }
  // Only the atoms touched are cleared, so each search costs its component.
  for (const size_t x : queue) visited[x] = 0;
  visited[b] = 0;
  if (!reached) return {};
  Ring path;
  for (size_t y = b; y != a; y = parent[y]) path.push_back(y);
  path.push_back(a);
  std::reverse(path.begin(), path.end());
  if (path.size() < 3) return {};
  return path;
}


// Distinct shortest rings through the bonds, in order of their first
// producing bond, then stably by size.
std::vector<Ring> candidate_rings(const Topology& t, const std::vector<size_t>& component) {
  const size_t n = t.neighbors.size();
  std::vector<size_t> parent(n, 0), queue;
  std::vector<uint8_t> visited(n, 0);
  std::set<Ring> seen;
  std::vector<Ring> rings;
  // A component with as many bonds as atoms is one plain ring: every bond
  // gives the same ring, so only its first bond is searched (a macrocycle
  // would otherwise cost its size squared).
  const size_t n_components = n == 0 ? 0 : *std::max_element(component.begin(), component.end()) + 1;
  std::vector<size_t> atoms_in(n_components, 0), bonds_in(n_components, 0);
  for (const size_t c : component) ++atoms_in[c];
  for (const auto& [a, b] : t.bonds)
    if (a != b && component[a] == component[b]) ++bonds_in[component[a]];
  std::vector<uint8_t> plain_ring_done(n_components, 0);
  for (const auto& [a, b] : t.bonds) {
    base::platform::check_interrupt();
    if (a == b || component[a] != component[b]) continue;
    const size_t c = component[a];
    if (bonds_in[c] == atoms_in[c]) {
      if (plain_ring_done[c]) continue;
      plain_ring_done[c] = 1;
    }
    Ring ring = shortest_ring_through(t, component, a, b, parent, visited, queue);
    if (ring.empty()) continue;
    if (seen.insert(graph::canonical_cycle(ring)).second) rings.push_back(std::move(ring));
  }
  std::stable_sort(rings.begin(), rings.end(), [](const Ring& x, const Ring& y) { return x.size() < y.size(); });
  return rings;
}

size_t bond_index(const Topology& t, size_t a, size_t b) {
  const BondPair key{std::min(a, b), std::max(a, b)};
  return static_cast<size_t>(std::lower_bound(t.bonds.begin(), t.bonds.end(), key) - t.bonds.begin());
}

// Independence over GF(2) by elimination on sparse vectors (ascending bond
// indices): each basis vector is kept under its highest bond, and a ring is
// reduced by the vector owning its current highest bond until that bond has
// no owner (independent) or nothing is left (dependent). Vectors stay about
// as short as rings, so a polymer of many rings costs linear time, where dense
// bit rows would cost rings × bonds.
class CycleBasis {
 public:
  explicit CycleBasis(size_t bonds) : owner_(bonds) {}

  bool add_if_independent(std::vector<size_t> v) {
    std::vector<size_t> reduced;
    while (!v.empty()) {
      const size_t top = v.back();
      const std::vector<size_t>& owner = owner_[top];
      if (owner.empty()) {
        owner_[top] = std::move(v);
        return true;
      }
      reduced.clear();
      std::set_symmetric_difference(v.begin(), v.end(), owner.begin(), owner.end(), std::back_inserter(reduced));
      v.swap(reduced);
    }
    return false;
  }

 private:
  std::vector<std::vector<size_t>> owner_;
};

bool is_aromatic(const MolGraph& g, const Ring& ring) {
  int electrons = 0;
  for (const size_t a : ring) {
    const Atom& atom = g.atom(a);
    const uint8_t z = atom.element;
    if (z != 6 && z != 7 && z != 8 && z != 16) return false;
    bool aromatic_bond = false, hydrogen = false;
    g.for_each_incident(static_cast<MolGraph::Index>(a), [&](size_t e, MolGraph::Index other) {
      aromatic_bond = aromatic_bond || g.bond(e).order == BondOrder::Aromatic;
      hydrogen = hydrogen || g.atom(other).element == 1;
    });
    if (!aromatic_bond && atom.hybridization != Hybridization::SP2) return false;
    // Pyrrole-type N (with its H) and ring O and S give a lone pair.
    electrons += (z == 8 || z == 16 || (z == 7 && hydrogen)) ? 2 : 1;
  }
  return electrons >= 2 && electrons % 4 == 2;
}

}  // namespace

SssrResult find_sssr(const MolGraph& g) {
  const size_t n = g.atom_count(), m = g.bond_count();
  SssrResult r;
  r.atom_ring_count.assign(n, 0);
  r.atom_ring_sizes.assign(n, {});
  if (n == 0 || m == 0) return r;

  const Topology t = build_topology(g);
  const size_t components = count_components(t);
  const size_t target = (m > n ? m - n : 0) + std::max<size_t>(components, 1);

  const std::vector<size_t> component = ring_components(t);
  CycleBasis basis(t.bonds.size());
  for (Ring& ring : candidate_rings(t, component)) {
    if (r.rings.size() >= target) break;
    base::platform::check_interrupt();
    std::vector<size_t> v(ring.size());
    for (size_t i = 0; i < ring.size(); ++i) v[i] = bond_index(t, ring[i], ring[(i + 1) % ring.size()]);
    std::sort(v.begin(), v.end());
    if (!basis.add_if_independent(std::move(v))) continue;
    const bool aromatic = is_aromatic(g, ring);
    const size_t size = ring.size();
    r.rings.push_back({std::move(ring), size, aromatic});
  }

  size_t largest = 0;
  for (const RingInfo& ring : r.rings) {
    largest = std::max(largest, ring.size);
    for (const size_t a : ring.atoms) {
      ++r.atom_ring_count[a];
      r.atom_ring_sizes[a].push_back(ring.size);
    }
  }
  r.ring_size_histogram.assign(largest + 1, 0);
  for (const RingInfo& ring : r.rings) ++r.ring_size_histogram[ring.size];
  return r;
}

}  // namespace sssr

std::expected<SssrResult, std::string> sssr_from_smiles(std::string_view smiles) {
  auto m = Molecule::from_smiles(smiles);
  if (!m) return std::unexpected(std::move(m.error()));
  return sssr::find_sssr(m->graph);
}

}  // namespace tessanor::chem::rings
