#include "rings/sssr.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>

#include "graph/cycle.hpp"
#include "platform/interrupt.hpp"

namespace tessanor::rings {
namespace sssr {
namespace {

using Ring = std::vector<size_t>;
using Bits = std::vector<uint64_t>;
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
  for (const auto& [a, b] : t.bonds) {
    platform::check_interrupt();
    if (a == b || component[a] != component[b]) continue;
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

// Highest set bit, or -1 for the zero vector.
long pivot(const Bits& v) {
  for (size_t w = v.size(); w-- > 0;)
    if (v[w] != 0) return static_cast<long>(w * 64 + 63 - static_cast<size_t>(std::countl_zero(v[w])));
  return -1;
}

bool test_bit(const Bits& v, long bit) { return (v[static_cast<size_t>(bit) / 64] >> (bit % 64)) & 1u; }

void xor_into(Bits& into, const Bits& v) {
  for (size_t w = 0; w < into.size(); ++w) into[w] ^= v[w];
}

// Independence over GF(2) against a reduced basis kept sorted by pivot,
// descending, each pivot present in exactly one basis vector.
class CycleBasis {
 public:
  explicit CycleBasis(size_t bonds) : words_((bonds + 63) / 64) {}

  bool add_if_independent(Bits v) {
    for (const auto& [p, b] : basis_)
      if (test_bit(v, p)) xor_into(v, b);
    const long p = pivot(v);
    if (p < 0) return false;
    for (auto& [q, b] : basis_)
      if (test_bit(b, p)) xor_into(b, v);
    const auto at = std::find_if(basis_.begin(), basis_.end(), [&](const auto& e) { return e.first < p; });
    basis_.insert(at, {p, std::move(v)});
    return true;
  }
  size_t words() const { return words_; }

 private:
  size_t words_;
  std::vector<std::pair<long, Bits>> basis_;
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
  // Rings of different components share no bond, so each component keeps its
  // own basis over its own bonds: a ring is independent of all the others
  // exactly when it is independent of its component's, and the vectors stay
  // as short as the component.
  const size_t n_components = n == 0 ? 0 : *std::max_element(component.begin(), component.end()) + 1;
  std::vector<size_t> local_bond(t.bonds.size(), kNone), bonds_in(n_components, 0);
  for (size_t k = 0; k < t.bonds.size(); ++k) {
    const auto [a, b] = t.bonds[k];
    if (a != b && component[a] == component[b]) local_bond[k] = bonds_in[component[a]]++;
  }
  std::vector<std::optional<CycleBasis>> bases(n_components);

  for (Ring& ring : candidate_rings(t, component)) {
    if (r.rings.size() >= target) break;
    auto& basis = bases[component[ring.front()]];
    if (!basis) basis.emplace(bonds_in[component[ring.front()]]);
    Bits v(basis->words(), 0);
    for (size_t i = 0; i < ring.size(); ++i) {
      const size_t k = local_bond[bond_index(t, ring[i], ring[(i + 1) % ring.size()])];
      v[k / 64] |= uint64_t{1} << (k % 64);
    }
    if (!basis->add_if_independent(std::move(v))) continue;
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

}  // namespace tessanor::rings
