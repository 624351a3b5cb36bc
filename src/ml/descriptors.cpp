#include "ml/descriptors.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <utility>

#include "base/platform/interrupt.hpp"
#include "chem/graph/molecule.hpp"
#include "chem/graph/ring_bonds.hpp"
#include "chem/rings/sssr.hpp"

namespace tessanor::ml::descriptors {

namespace {

struct ElementRow {
  uint8_t z;
  double mass;               // g/mol
  double electronegativity;  // Pauling
  double polarizability;     // Å³
};

// Standard atomic weights (IUPAC, abridged), Pauling electronegativities and
// atomic polarisabilities (CRC Handbook of Chemistry and Physics).
constexpr ElementRow kElements[] = {
    {1, 1.008, 2.2, 0.667},     {5, 10.81, 2.04, 3.03},    {6, 12.011, 2.55, 1.76},   {7, 14.007, 3.04, 1.1},
    {8, 15.999, 3.44, 0.802},   {9, 18.998, 3.98, 0.557},  {14, 28.086, 1.9, 5.38},   {15, 30.974, 2.19, 3.63},
    {16, 32.06, 2.58, 2.9},     {17, 35.45, 3.16, 2.18},   {35, 79.904, 2.96, 3.05},  {53, 126.904, 2.66, 5.35},
};

ElementRow row(uint8_t z) {
  for (const ElementRow& r : kElements)
    if (r.z == z) return r;
  return {z, 1.5 * z, 1.8, 2.0};
}

constexpr size_t kUnreached = std::numeric_limits<size_t>::max();

std::vector<std::pair<uint32_t, uint32_t>> bond_ends(std::span<const CodedBond> bonds) {
  std::vector<std::pair<uint32_t, uint32_t>> ends;
  ends.reserve(bonds.size());
  for (const auto& [a, b, code] : bonds) ends.emplace_back(a, b);
  return ends;
}

// A single bond on no ring between two atoms that each have another heavy
// neighbour, neither of them in a triple bond: terminal groups (methyl,
// hydroxyl, halogen) and alkyne axes do not make distinct conformers.
size_t count_rotatable(std::span<const uint8_t> elements, std::span<const CodedBond> bonds) {
  const size_t n = elements.size();
  std::vector<size_t> heavy_degree(n, 0);
  std::vector<uint8_t> in_triple(n, 0);
  for (const auto& [a, b, code] : bonds) {
    if (a >= n || b >= n || a == b) continue;
    if (elements[b] != 1) ++heavy_degree[a];
    if (elements[a] != 1) ++heavy_degree[b];
    if (code == kTripleCode) in_triple[a] = in_triple[b] = 1;
  }
  const std::vector<uint8_t> in_ring = chem::graph::ring_bond_flags(n, bond_ends(bonds));
  size_t count = 0;
  for (size_t e = 0; e < bonds.size(); ++e) {
    const auto& [a, b, code] = bonds[e];
    if (code != kSingleCode || in_ring[e] || a >= n || b >= n || a == b) continue;
    if (elements[a] == 1 || elements[b] == 1 || in_triple[a] || in_triple[b]) continue;
    if (heavy_degree[a] >= 2 && heavy_degree[b] >= 2) ++count;
  }
  return count;
}

// Rings of the smallest set of smallest rings whose bonds are all aromatic
// (the cycle rank of the aromatic bonds would also count a periphery around a
// non-aromatic ring). The rings are found per ring system — a connected set of
// ring bonds — so a long chain of small rings costs time in proportion to its
// length.
size_t count_aromatic_rings(size_t n, std::span<const CodedBond> bonds) {
  const auto ends = bond_ends(bonds);
  const std::vector<uint8_t> in_ring = chem::graph::ring_bond_flags(n, ends);
  std::vector<std::vector<size_t>> ring_bonds_of(n);  // ring bonds per atom
  bool any_aromatic = false;
  for (size_t e = 0; e < bonds.size(); ++e) {
    // An atom bonded to itself closes no ring of atoms.
    if (!in_ring[e] || ends[e].first >= n || ends[e].second >= n || ends[e].first == ends[e].second) continue;
    ring_bonds_of[ends[e].first].push_back(e);
    ring_bonds_of[ends[e].second].push_back(e);
    any_aromatic = any_aromatic || std::get<2>(bonds[e]) == kAromaticCode;
  }
  if (!any_aromatic) return 0;

  size_t count = 0;
  std::vector<uint32_t> local(n, std::numeric_limits<uint32_t>::max());
  std::vector<uint8_t> bond_seen(bonds.size(), 0);
  for (size_t root = 0; root < n; ++root) {
    if (root % 256 == 0) base::platform::check_interrupt();
    if (ring_bonds_of[root].empty() || local[root] != std::numeric_limits<uint32_t>::max()) continue;
    // Gather the ring system of `root` as its own graph.
    MolGraph system;
    std::vector<size_t> atoms{root};
    std::vector<size_t> system_bonds;
    local[root] = system.add_atom(Atom{});
    for (size_t head = 0; head < atoms.size(); ++head)
      for (const size_t e : ring_bonds_of[atoms[head]]) {
        if (bond_seen[e]) continue;
        bond_seen[e] = 1;
        system_bonds.push_back(e);
        for (const uint32_t x : {ends[e].first, ends[e].second})
          if (local[x] == std::numeric_limits<uint32_t>::max()) {
            local[x] = system.add_atom(Atom{});
            atoms.push_back(x);
          }
      }
    std::vector<std::pair<size_t, size_t>> aromatic_pairs;
    for (const size_t e : system_bonds) {
      const size_t a = local[ends[e].first], b = local[ends[e].second];
      Bond bond;
      bond.order = std::get<2>(bonds[e]) == kAromaticCode ? BondOrder::Aromatic : BondOrder::Single;
      system.add_bond(static_cast<MolGraph::Index>(a), static_cast<MolGraph::Index>(b), bond);
      if (bond.order == BondOrder::Aromatic) aromatic_pairs.emplace_back(std::min(a, b), std::max(a, b));
    }
    if (aromatic_pairs.empty()) continue;
    std::sort(aromatic_pairs.begin(), aromatic_pairs.end());
    const auto aromatic = [&](size_t a, size_t b) {
      const std::pair<size_t, size_t> key{std::min(a, b), std::max(a, b)};
      return std::binary_search(aromatic_pairs.begin(), aromatic_pairs.end(), key);
    };
    for (const chem::rings::RingInfo& ring : chem::rings::sssr::find_sssr(system).rings) {
      bool all = true;
      for (size_t k = 0; k < ring.atoms.size() && all; ++k)
        all = aromatic(ring.atoms[k], ring.atoms[(k + 1) % ring.atoms.size()]);
      count += all;
    }
  }
  return count;
}

// The Wiener index of a forest in linear time: the bond above atom v carries
// every path between v's subtree and the rest of its tree, size·(tree − size)
// of them. Nothing when the graph has a ring (more bonds than a forest).
std::optional<double> forest_wiener_index(const std::vector<std::vector<size_t>>& adjacency) {
  const size_t n = adjacency.size();
  size_t degree_sum = 0;
  for (const auto& list : adjacency) degree_sum += list.size();
  std::vector<size_t> parent(n, kUnreached), order, subtree(n, 1);
  order.reserve(n);
  size_t components = 0;
  for (size_t s = 0; s < n; ++s) {
    if (parent[s] != kUnreached) continue;
    ++components;
    parent[s] = s;
    order.push_back(s);
    for (size_t head = order.size() - 1; head < order.size(); ++head)
      for (const size_t v : adjacency[order[head]])
        if (parent[v] == kUnreached) {
          parent[v] = order[head];
          order.push_back(v);
        }
  }
  if (degree_sum / 2 + components != n || degree_sum % 2 != 0) return std::nullopt;
  // Subtree sizes leaf-first; the tree size is its root's subtree.
  for (size_t k = n; k-- > 0;)
    if (parent[order[k]] != order[k]) subtree[parent[order[k]]] += subtree[order[k]];
  std::vector<size_t> root(n);
  for (const size_t v : order) root[v] = parent[v] == v ? v : root[parent[v]];
  uint64_t total = 0;
  for (size_t v = 0; v < n; ++v)
    if (parent[v] != v) total += static_cast<uint64_t>(subtree[v]) * (subtree[root[v]] - subtree[v]);
  return static_cast<double>(total);
}

// Half the sum of all breadth-first distances: one search per source atom,
// for graphs with rings.
double search_wiener_index(const std::vector<std::vector<size_t>>& adjacency) {
  const size_t n = adjacency.size();
  double total = 0.0;
  std::vector<size_t> dist(n);
  std::deque<size_t> queue;
  for (size_t s = 0; s < n; ++s) {
    // O(n·(n + m)) in all: a huge molecule must stay stoppable.
    if (s % 256 == 0) base::platform::check_interrupt();
    std::fill(dist.begin(), dist.end(), kUnreached);
    dist[s] = 0;
    queue.assign(1, s);
    double part = -0.0;
    while (!queue.empty()) {
      const size_t u = queue.front();
      queue.pop_front();
      part += static_cast<double>(dist[u]);
      for (const size_t v : adjacency[u]) {
        if (dist[v] != kUnreached) continue;
        dist[v] = dist[u] + 1;
        queue.push_back(v);
      }
    }
    total += part;
  }
  return total * 0.5;
}

}  // namespace

MolecularDescriptors compute_descriptors(std::span<const uint8_t> elements, std::span<const CodedBond> bonds) {
  const size_t n = elements.size();
  const size_t m = bonds.size();
  MolecularDescriptors d;
  for (const uint8_t z : elements)
    if (z != 1) ++d.n_heavy_atoms;
  d.n_hydrogens = n - d.n_heavy_atoms;
  d.n_bonds = m;

  double mass = -0.0;
  for (const uint8_t z : elements) mass += row(z).mass;
  d.molecular_weight = mass;

  std::vector<std::vector<size_t>> adjacency(n);
  for (const auto& [a, b, code] : bonds) {
    if (a < n && b < n) {
      adjacency[a].push_back(b);
      adjacency[b].push_back(a);
    }
  }

  d.n_rotatable_bonds = count_rotatable(elements, bonds);

  size_t carbons = 0;
  size_t carbons_sp3 = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t z = elements[i];
    if (z == 7 || z == 8) {
      ++d.n_hba;
      for (const size_t j : adjacency[i]) {
        if (elements[j] == 1) {
          ++d.n_hbd;
          break;
        }
      }
    }
    if (z == 6) {
      ++carbons;
      if (adjacency[i].size() == 4) ++carbons_sp3;
    }
  }
  d.fsp3 = carbons == 0 ? 0.0 : static_cast<double>(carbons_sp3) / static_cast<double>(carbons);

  const auto forest = forest_wiener_index(adjacency);
  d.wiener_index = forest ? *forest : search_wiener_index(adjacency);

  // Connected components (the count does not depend on the search order).
  std::vector<char> visited(n, 0);
  std::vector<size_t> stack;
  size_t components = 0;
  for (size_t s = 0; s < n; ++s) {
    if (visited[s]) continue;
    ++components;
    visited[s] = 1;
    stack.assign(1, s);
    while (!stack.empty()) {
      const size_t u = stack.back();
      stack.pop_back();
      for (const size_t v : adjacency[u]) {
        if (!visited[v]) {
          visited[v] = 1;
          stack.push_back(v);
        }
      }
    }
  }
  // m + components − n, at least 0, without an unsigned wrap-around.
  d.n_rings = m + components > n ? m + components - n : 0;
  d.n_aromatic = count_aromatic_rings(n, bonds);

  double chi = -0.0;
  double alpha = -0.0;
  for (const uint8_t z : elements) chi += row(z).electronegativity;
  for (const uint8_t z : elements) alpha += row(z).polarizability;
  d.sum_electronegativity = chi;
  d.sum_polarizability = alpha;
  return d;
}

}  // namespace tessanor::ml::descriptors
