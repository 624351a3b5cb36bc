#include "chem/graph/aromaticity.hpp"

#include <algorithm>
#include <numeric>
#include <vector>

#include "base/elements/elements.hpp"

namespace tessanor::chem::graph {
namespace {

using Index = MolGraph::Index;

enum class Donor : uint8_t { None, Vacant, One, Two };

constexpr size_t kMaxRingAtoms = 24;
constexpr size_t kMaxFusedRings = 6;
// Fused sets are tried smallest first; a ring system that never settles (many
// rings with a carbonyl carbon that never turns aromatic) stops here, so a
// pathological SMILES cannot make reading combinatorial.
constexpr size_t kMaxCombinations = 20000;

// The usual valence of RDKit's periodic table (first entry of its list); -1
// where it allows any.
int usual_valence(int z) {
  switch (z) {
    case 1: case 3: case 9: case 11: case 17: case 19: case 35: case 53: return 1;
    case 4: case 8: case 12: case 16: case 20: case 34: case 52: return 2;
    case 5: case 7: case 13: case 15: case 31: case 33: case 49: case 51: return 3;
    case 6: case 14: case 32: case 50: return 4;
    case 2: case 10: case 18: case 36: case 54: return 0;
    default: return -1;
  }
}

int outer_electrons(int z) {
  return z >= 1 && z <= 255 ? static_cast<int>(base::elements::valence_electrons(static_cast<uint8_t>(z))) : 0;
}

// RDKit's ranking: more valence electrons, then the lighter element.
bool more_electronegative(int a, int b) {
  const int na = outer_electrons(a), nb = outer_electrons(b);
  return na > nb || (na == nb && a < b);
}

int electrons(Donor d) { return d == Donor::Two ? 2 : d == Donor::One ? 1 : 0; }

// What a ring atom can lend to a π system, or None when it cannot join one.
// An atom already read as aromatic counts as in its Kekulé structure: it
// carries a ring double bond exactly when its bonds (aromatic ones as single)
// and hydrogens leave it short of its valence.
Donor donor_of(const MolGraph& g, Index a, int hydrogens, std::span<const uint8_t> in_ring) {
  const Atom& atom = g.atom(a);
  const int z = atom.element, q = atom.formal_charge;
  if (z < 2 || (z > 18 && z != 34 && z != 52)) return Donor::None;
  int bonds = 0, order_sum = 0, aromatic = 0, multiple = 0, exo_partner = -1;
  bool ring_multiple = false, self = false;
  g.for_each_incident(a, [&](Index e, Index other) {
    if (other == a) {
      self = true;
      return;
    }
    ++bonds;
    const BondOrder order = g.bond(e).order;
    if (order == BondOrder::Double || order == BondOrder::Triple) {
      order_sum += order == BondOrder::Double ? 2 : 3;
      ++multiple;
      if (in_ring[e])
        ring_multiple = true;
      else if (exo_partner < 0)
        exo_partner = g.atom(other).element;
      return;
    }
    ++order_sum;
    aromatic += order == BondOrder::Aromatic;
  });
  const int dv = usual_valence(z);
  const int degree = bonds + hydrogens;
  if (self || dv <= 1 || degree > 3) return Donor::None;
  // Valence of the isoelectronic neutral element: N+ as C, C- as N, C+ as B.
  const int target = usual_valence(z - q);
  if (aromatic > 0 && order_sum + hydrogens < target) {
    ++order_sum;
    ++multiple;
    ring_multiple = true;
  }
  if (multiple > 1 || order_sum + hydrogens > target) return Donor::None;

  const int lone = std::max(outer_electrons(z) - dv - q, 0);
  int nelec = dv - degree + lone;
  if (nelec > 1 && order_sum + atom.hydrogen_count - bonds > 1) nelec = 1;  // a triple bond lends one
  if (nelec < 0) return Donor::None;
  const bool stolen = exo_partner >= 0 && more_electronegative(exo_partner, z);
  if (nelec == 0) return exo_partner < 0 && ring_multiple ? Donor::One : Donor::Vacant;
  if (nelec == 1) {
    if (exo_partner >= 0) return stolen ? Donor::Vacant : Donor::One;
    if (multiple > 0) return Donor::One;
    return q == 1 ? Donor::Vacant : Donor::None;
  }
  if (stolen) --nelec;
  return nelec % 2 == 1 ? Donor::One : Donor::Two;
}

// Ring bonds in compressed adjacency: offsets per atom, then (bond, other).
struct RingAdjacency {
  std::vector<Index> offset;
  std::vector<std::pair<Index, Index>> incident;
};

RingAdjacency ring_adjacency(const MolGraph& g, std::span<const uint8_t> in_ring) {
  const size_t n = g.atom_count();
  RingAdjacency r;
  r.offset.assign(n + 1, 0);
  for (size_t e = 0; e < g.bond_count(); ++e) {
    const auto [a, b] = g.endpoints(e);
    if (!in_ring[e] || a == b) continue;
    ++r.offset[a + 1];
    ++r.offset[b + 1];
  }
  for (size_t i = 0; i < n; ++i) r.offset[i + 1] += r.offset[i];
  r.incident.resize(r.offset[n]);
  std::vector<Index> fill(r.offset.begin(), r.offset.end() - 1);
  for (size_t e = 0; e < g.bond_count(); ++e) {
    const auto [a, b] = g.endpoints(e);
    if (!in_ring[e] || a == b) continue;
    r.incident[fill[a]++] = {static_cast<Index>(e), b};
    r.incident[fill[b]++] = {static_cast<Index>(e), a};
  }
  return r;
}

// Breadth-first search for the shortest path a → b that avoids bond `skip`,
// at most `max_atoms` atoms long, optionally through candidate atoms only.
// Returns the bonds of the closed ring (the path plus `skip`), empty when none.
class RingSearch {
 public:
  RingSearch(const RingAdjacency& adj, size_t n) : adj_(adj), via_(n, MolGraph::kNone), from_(n), depth_(n, 0) {}

  std::vector<Index> shortest(Index skip, Index a, Index b, size_t max_atoms, const std::vector<uint8_t>* allowed,
                              std::vector<Index>& atoms) {
    std::vector<Index> ring;
    atoms.clear();
    queue_.assign(1, a);
    via_[a] = skip;
    depth_[a] = 1;
    bool found = false;
    for (size_t head = 0; head < queue_.size() && !found; ++head) {
      const Index x = queue_[head];
      if (depth_[x] >= max_atoms) break;
      for (Index k = adj_.offset[x]; k < adj_.offset[x + 1]; ++k) {
        const auto [e, y] = adj_.incident[k];
        if (e == skip || via_[y] != MolGraph::kNone || (allowed && !(*allowed)[y])) continue;
        via_[y] = e;
        from_[y] = x;
        depth_[y] = depth_[x] + 1;
        queue_.push_back(y);
        if (y == b) {
          found = true;
          break;
        }
      }
    }
    if (found) {
      ring.push_back(skip);
      for (Index x = b; x != a; x = from_[x]) {
        atoms.push_back(x);
        ring.push_back(via_[x]);
      }
      atoms.push_back(a);
    }
    for (const Index x : queue_) via_[x] = MolGraph::kNone;
    return ring;
  }


 private:
  const RingAdjacency& adj_;
  std::vector<Index> via_;
  std::vector<Index> from_;
  std::vector<size_t> depth_;
  std::vector<Index> queue_;
};

struct Ring {
  std::vector<Index> atoms;
  std::vector<Index> bonds;  // sorted
};

// The rings a π system can use: for each ring bond between candidates, the
// shortest ring through it, kept when all its atoms are candidates; when the
// shortest ring holds a non-candidate, an all-candidate ring of the same size
// stands in for it. A longer all-candidate ring is no smallest ring (the
// perimeter of a bridged annulene) and is not used. A bond already on a found
// ring seeds no search of its own.
std::vector<Ring> candidate_rings(const MolGraph& g, std::span<const uint8_t> in_ring,
                                  const std::vector<uint8_t>& candidate) {
  const RingAdjacency adj = ring_adjacency(g, in_ring);
  RingSearch search(adj, g.atom_count());
  std::vector<uint8_t> covered(g.bond_count(), 0);
  std::vector<Ring> rings;
  std::vector<Index> atoms;
  for (size_t e = 0; e < g.bond_count(); ++e) {
    const auto [a, b] = g.endpoints(e);
    if (!in_ring[e] || covered[e] || a == b || !candidate[a] || !candidate[b]) continue;
    const auto skip = static_cast<Index>(e);
    std::vector<Index> bonds = search.shortest(skip, a, b, kMaxRingAtoms, nullptr, atoms);
    if (bonds.empty()) continue;
    if (!std::all_of(atoms.begin(), atoms.end(), [&](Index x) { return candidate[x] != 0; }))
      bonds = search.shortest(skip, a, b, atoms.size(), &candidate, atoms);
    if (bonds.size() < 3) continue;
    std::sort(bonds.begin(), bonds.end());
    for (const Index f : bonds) covered[f] = 1;
    if (std::any_of(rings.begin(), rings.end(), [&](const Ring& r) { return r.bonds == bonds; })) continue;
    rings.push_back({atoms, std::move(bonds)});
  }
  return rings;
}

// Rings sharing a bond form one fused system; systems listed by first ring.
std::vector<std::vector<size_t>> fused_systems(const std::vector<Ring>& rings, size_t bond_count) {
  std::vector<size_t> parent(rings.size());
  std::iota(parent.begin(), parent.end(), size_t{0});
  const auto root = [&](size_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  std::vector<size_t> owner(bond_count, rings.size());
  for (size_t r = 0; r < rings.size(); ++r)
    for (const Index e : rings[r].bonds) {
      if (owner[e] == rings.size()) {
        owner[e] = r;
        continue;
      }
      const size_t x = root(owner[e]), y = root(r);
      if (x != y) parent[std::max(x, y)] = std::min(x, y);
    }
  std::vector<std::vector<size_t>> systems;
  std::vector<size_t> slot(rings.size(), rings.size());
  for (size_t r = 0; r < rings.size(); ++r) {
    const size_t x = root(r);
    if (slot[x] == rings.size()) {
      slot[x] = systems.size();
      systems.emplace_back();
    }
    systems[slot[x]].push_back(r);
  }
  return systems;
}

bool huckel(int pi_electrons) { return pi_electrons == 2 || (pi_electrons >= 6 && (pi_electrons - 2) % 4 == 0); }

bool share_bond(const Ring& x, const Ring& y) {
  for (size_t i = 0, j = 0; i < x.bonds.size() && j < y.bonds.size();) {
    if (x.bonds[i] == y.bonds[j]) return true;
    x.bonds[i] < y.bonds[j] ? ++i : ++j;
  }
  return false;
}

// Advances `pick` (ascending indices below k) to the next combination of its
// size in lexicographic order; false after the last.
bool next_combination(std::vector<size_t>& pick, size_t k) {
  const size_t s = pick.size();
  for (size_t i = s; i-- > 0;) {
    if (pick[i] < k - s + i) {
      ++pick[i];
      for (size_t j = i + 1; j < s; ++j) pick[j] = pick[j - 1] + 1;
      return true;
    }
  }
  return false;
}

class FusedHuckel {
 public:
  std::vector<uint8_t> aromatic_atom;
  std::vector<uint8_t> aromatic_bond;

  FusedHuckel(const MolGraph& g, const std::vector<Ring>& rings, const std::vector<Donor>& donor)
      : aromatic_atom(g.atom_count(), 0), aromatic_bond(g.bond_count(), 0), rings_(rings), donor_(donor),
        atom_stamp_(g.atom_count(), 0), bond_seen_(g.bond_count(), 0) {}

  // Single rings first, then fused pairs, triples … up to kMaxFusedRings,
  // until every atom of the system is aromatic. A passing set marks its atoms
  // and the bonds that lie on exactly one of its rings: the bond two rings
  // share is aromatic only when a ring holding it passes alone (naphthalene),
  // not when only their union does (azulene).
  void apply(const std::vector<size_t>& system) {
    const size_t k = system.size();
    adjacent_.assign(k * k, 0);
    for (size_t i = 0; i < k; ++i)
      for (size_t j = i + 1; j < k; ++j)
        adjacent_[i * k + j] = adjacent_[j * k + i] = share_bond(rings_[system[i]], rings_[system[j]]);
    for (size_t size = 1; size <= std::min(k, kMaxFusedRings); ++size) {
      if (all_aromatic(system)) return;
      std::vector<size_t> pick(size);
      std::iota(pick.begin(), pick.end(), size_t{0});
      do {
        if (++tried_ > kMaxCombinations) return;
        if (size > 1 && !connected(pick, k)) continue;
        try_set(system, pick);
      } while (next_combination(pick, k));
    }
  }


 private:
  bool all_aromatic(const std::vector<size_t>& system) const {
    for (const size_t r : system)
      for (const Index a : rings_[r].atoms)
        if (!aromatic_atom[a]) return false;
    return true;
  }

  bool connected(const std::vector<size_t>& pick, size_t k) {
    reached_.assign(pick.size(), 0);
    reached_[0] = 1;
    size_t count = 1;
    for (bool grew = true; grew;) {
      grew = false;
      for (size_t i = 0; i < pick.size(); ++i) {
        if (reached_[i]) continue;
        for (size_t j = 0; j < pick.size(); ++j)
          if (reached_[j] && adjacent_[pick[i] * k + pick[j]]) {
            reached_[i] = 1;
            ++count;
            grew = true;
            break;
          }
      }
    }
    return count == pick.size();
  }

  void try_set(const std::vector<size_t>& system, const std::vector<size_t>& pick) {
    ++stamp_;
    int pi = 0;
    for (const size_t i : pick)
      for (const Index a : rings_[system[i]].atoms)
        if (atom_stamp_[a] != stamp_) {
          atom_stamp_[a] = stamp_;
          pi += electrons(donor_[a]);
        }
    if (!huckel(pi)) return;
    for (const size_t i : pick) {
      for (const Index a : rings_[system[i]].atoms) aromatic_atom[a] = 1;
      for (const Index e : rings_[system[i]].bonds) ++bond_seen_[e];
    }
    for (const size_t i : pick)
      for (const Index e : rings_[system[i]].bonds) {
        if (bond_seen_[e] == 1) aromatic_bond[e] = 1;
      }
    for (const size_t i : pick)
      for (const Index e : rings_[system[i]].bonds) bond_seen_[e] = 0;
  }

  const std::vector<Ring>& rings_;
  const std::vector<Donor>& donor_;
  std::vector<uint32_t> atom_stamp_;
  std::vector<uint8_t> bond_seen_;
  std::vector<uint8_t> adjacent_;
  std::vector<uint8_t> reached_;
  uint32_t stamp_ = 0;
  size_t tried_ = 0;
};

}  // namespace

bool perceive_aromaticity(MolGraph& g, std::span<const int> hydrogens, std::span<const uint8_t> in_ring) {
  const size_t n = g.atom_count(), m = g.bond_count();
  // Cheap exits first: perception runs on every molecule read, and most have
  // no ring a Kekulé spelling could make aromatic.
  std::vector<uint8_t> ring_atom(n, 0), had_aromatic(n, 0);
  bool any_ring = false;
  for (size_t e = 0; e < m; ++e) {
    const auto [a, b] = g.endpoints(e);
    if (g.bond(e).order == BondOrder::Aromatic) had_aromatic[a] = had_aromatic[b] = 1;
    if (!in_ring[e]) continue;
    ring_atom[a] = ring_atom[b] = 1;
    any_ring = true;
  }
  if (!any_ring) return false;
  std::vector<Donor> donor(n, Donor::None);
  std::vector<uint8_t> candidate(n, 0);
  for (size_t i = 0; i < n; ++i) {
    if (!ring_atom[i]) continue;
    donor[i] = donor_of(g, static_cast<Index>(i), hydrogens[i], in_ring);
    candidate[i] = donor[i] != Donor::None;
  }
  bool open_question = false;
  for (size_t e = 0; e < m && !open_question; ++e) {
    const auto [a, b] = g.endpoints(e);
    open_question = in_ring[e] && candidate[a] && candidate[b] && (!had_aromatic[a] || !had_aromatic[b]);
  }
  if (!open_question) return false;

  const std::vector<Ring> rings = candidate_rings(g, in_ring, candidate);
  if (rings.empty()) return false;
  FusedHuckel fused(g, rings, donor);
  for (const auto& system : fused_systems(rings, m)) fused.apply(system);

  bool changed = false;
  for (size_t e = 0; e < m; ++e) {
    if (!fused.aromatic_bond[e] || g.bond(e).order == BondOrder::Aromatic) continue;
    g.bond(e).order = BondOrder::Aromatic;
    changed = true;
  }
  return changed;
}

}  // namespace tessanor::chem::graph
