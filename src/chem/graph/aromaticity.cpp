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
// Sets of fused rings are tried smallest first; a ring system with a ring that
// never turns aromatic (a carbonyl carbon) tries every connected set, so the
// number of sets tried in one molecule is capped: a pathological SMILES cannot
// make reading combinatorial.
constexpr size_t kMaxCombinations = 20000;
// Working arrays above this many atoms or bonds are freed after use.
constexpr size_t kKeptScratchAtoms = 4096;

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

// Working arrays of one perception, kept per thread between molecules: most
// of the cost of a small molecule would otherwise be allocation.
struct Scratch {
  std::vector<uint8_t> flag;  // per atom, kRing | kAromatic | kCandidate
  std::vector<Donor> donor;
  std::vector<uint32_t> core_degree;
  std::vector<Index> stack;
  // breadth-first search
  std::vector<Index> via, from, queue, path_atoms, path_bonds;
  std::vector<uint32_t> depth;
  std::vector<uint8_t> covered;  // per bond
  // rings, flat: atoms and sorted bonds of ring r from *_start[r] to *_start[r + 1]
  std::vector<Index> ring_atoms, ring_bonds;
  std::vector<uint32_t> atom_start, bond_start;
  // fused systems and their Hückel sets
  std::vector<uint32_t> ring_parent, system, pick, atom_stamp;
  std::vector<uint8_t> adjacent, reached, bond_seen, aromatic_atom, aromatic_bond;
  uint32_t stamp = 0;
};

constexpr uint8_t kRing = 1, kAromatic = 2, kCandidate = 4;

size_t ring_count(const Scratch& w) { return w.atom_start.size() - 1; }
std::span<const Index> ring_atoms(const Scratch& w, size_t r) {
  return {w.ring_atoms.data() + w.atom_start[r], w.atom_start[r + 1] - w.atom_start[r]};
}
std::span<const Index> ring_bonds(const Scratch& w, size_t r) {
  return {w.ring_bonds.data() + w.bond_start[r], w.bond_start[r + 1] - w.bond_start[r]};
}

// Candidates that lie on no cycle of candidates cannot be in an aromatic ring:
// peel off those with fewer than two candidate ring neighbours until none is
// left. Returns whether an atom not yet aromatic survives.
bool peel_to_candidate_core(const MolGraph& g, std::span<const uint8_t> in_ring, Scratch& w) {
  const size_t n = g.atom_count();
  w.core_degree.assign(n, 0);
  for (size_t e = 0; e < g.bond_count(); ++e) {
    const auto [a, b] = g.endpoints(e);
    if (!in_ring[e] || a == b || !(w.flag[a] & kCandidate) || !(w.flag[b] & kCandidate)) continue;
    ++w.core_degree[a];
    ++w.core_degree[b];
  }
  w.stack.clear();
  for (size_t i = 0; i < n; ++i)
    if ((w.flag[i] & kCandidate) && w.core_degree[i] < 2) w.stack.push_back(static_cast<Index>(i));
  while (!w.stack.empty()) {
    const Index x = w.stack.back();
    w.stack.pop_back();
    if (!(w.flag[x] & kCandidate)) continue;
    w.flag[x] &= static_cast<uint8_t>(~kCandidate);
    g.for_each_incident(x, [&](Index e, Index y) {
      if (!in_ring[e] || y == x || !(w.flag[y] & kCandidate)) return;
      if (--w.core_degree[y] < 2) w.stack.push_back(y);
    });
  }
  for (size_t i = 0; i < n; ++i)
    if ((w.flag[i] & kCandidate) && !(w.flag[i] & kAromatic)) return true;
  return false;
}

// Breadth-first search for the shortest path a → b that avoids bond `skip`,
// at most `max_atoms` atoms long, through candidate atoms only when asked.
// Leaves the ring's atoms (b … a) and bonds (`skip`, then the path's) in
// path_atoms and path_bonds; false when there is none.
bool shortest_ring(const MolGraph& g, std::span<const uint8_t> in_ring, Index skip, Index a, Index b, size_t max_atoms,
                   bool candidates_only, Scratch& w) {
  w.path_atoms.clear();
  w.path_bonds.clear();
  w.queue.assign(1, a);
  w.via[a] = skip;
  w.depth[a] = 1;
  bool found = false;
  for (size_t head = 0; head < w.queue.size() && !found; ++head) {
    const Index x = w.queue[head];
    if (w.depth[x] >= max_atoms) break;
    g.for_each_incident(x, [&](Index e, Index y) {
      if (found || e == skip || !in_ring[e] || w.via[y] != MolGraph::kNone ||
          (candidates_only && !(w.flag[y] & kCandidate)))
        return;
      w.via[y] = e;
      w.from[y] = x;
      w.depth[y] = w.depth[x] + 1;
      w.queue.push_back(y);
      found = y == b;
    });
  }
  if (found) {
    w.path_bonds.push_back(skip);
    for (Index x = b; x != a; x = w.from[x]) {
      w.path_atoms.push_back(x);
      w.path_bonds.push_back(w.via[x]);
    }
    w.path_atoms.push_back(a);
  }
  for (const Index x : w.queue) w.via[x] = MolGraph::kNone;
  return found;
}

// The rings a π system can use: for each ring bond between candidates, the
// shortest ring through it, kept when all its atoms are candidates; when the
// shortest ring holds a non-candidate, an all-candidate ring of the same size
// stands in for it. A longer all-candidate ring is no smallest ring (the
// perimeter of a bridged annulene) and is not used. A bond already on a found
// ring seeds no search of its own.
void find_candidate_rings(const MolGraph& g, std::span<const uint8_t> in_ring, Scratch& w) {
  const size_t n = g.atom_count(), m = g.bond_count();
  w.via.assign(n, MolGraph::kNone);
  w.from.resize(n);
  w.depth.resize(n);
  w.covered.assign(m, 0);
  w.ring_atoms.clear();
  w.ring_bonds.clear();
  w.atom_start.assign(1, 0);
  w.bond_start.assign(1, 0);
  const auto candidate = [&](Index x) { return (w.flag[x] & kCandidate) != 0; };
  for (size_t e = 0; e < m; ++e) {
    const auto [a, b] = g.endpoints(e);
    if (!in_ring[e] || w.covered[e] || a == b || !candidate(a) || !candidate(b)) continue;
    const auto skip = static_cast<Index>(e);
    if (!shortest_ring(g, in_ring, skip, a, b, kMaxRingAtoms, false, w)) continue;
    if (!std::all_of(w.path_atoms.begin(), w.path_atoms.end(), candidate) &&
        !shortest_ring(g, in_ring, skip, a, b, w.path_atoms.size(), true, w))
      continue;
    if (w.path_atoms.size() < 3) continue;
    std::sort(w.path_bonds.begin(), w.path_bonds.end());
    for (const Index f : w.path_bonds) w.covered[f] = 1;
    bool seen = false;
    for (size_t r = 0; r < ring_count(w) && !seen; ++r) {
      const auto bonds = ring_bonds(w, r);
      seen = std::equal(bonds.begin(), bonds.end(), w.path_bonds.begin(), w.path_bonds.end());
    }
    if (seen) continue;
    w.ring_atoms.insert(w.ring_atoms.end(), w.path_atoms.begin(), w.path_atoms.end());
    w.ring_bonds.insert(w.ring_bonds.end(), w.path_bonds.begin(), w.path_bonds.end());
    w.atom_start.push_back(static_cast<uint32_t>(w.ring_atoms.size()));
    w.bond_start.push_back(static_cast<uint32_t>(w.ring_bonds.size()));
  }
}

// Two rings (sorted bond lists) are fused when they share exactly one bond.
bool fused(std::span<const Index> x, std::span<const Index> y) {
  size_t shared = 0;
  for (size_t i = 0, j = 0; i < x.size() && j < y.size();) {
    if (x[i] == y[j]) {
      ++shared;
      ++i;
      ++j;
    } else {
      x[i] < y[j] ? ++i : ++j;
    }
  }
  return shared == 1;
}

uint32_t ring_root(std::vector<uint32_t>& parent, uint32_t x) {
  while (parent[x] != x) x = parent[x] = parent[parent[x]];
  return x;
}

// Rings sharing exactly one bond are fused and form one system (RDKit's
// reading: the pyrroles of a porphyrin share two bonds with the macrocycle and
// count alone); ring_parent ends as each ring's system root (the smallest ring
// index of the system).
void join_fused_rings(Scratch& w) {
  const auto rings = static_cast<uint32_t>(ring_count(w));
  w.ring_parent.resize(rings);
  std::iota(w.ring_parent.begin(), w.ring_parent.end(), 0u);
  for (uint32_t r = 0; r < rings; ++r)
    for (uint32_t s = r + 1; s < rings; ++s) {
      if (!fused(ring_bonds(w, r), ring_bonds(w, s))) continue;
      const uint32_t x = ring_root(w.ring_parent, r), y = ring_root(w.ring_parent, s);
      if (x != y) w.ring_parent[std::max(x, y)] = std::min(x, y);
    }
  for (uint32_t r = 0; r < rings; ++r) w.ring_parent[r] = ring_root(w.ring_parent, r);
}

bool huckel(int pi_electrons) { return pi_electrons == 2 || (pi_electrons >= 6 && (pi_electrons - 2) % 4 == 0); }


// Advances `pick` (ascending indices below k) to the next combination of its
// size in lexicographic order; false after the last.
bool next_combination(std::vector<uint32_t>& pick, size_t k) {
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

bool connected(const std::vector<uint32_t>& pick, size_t k, Scratch& w) {
  w.reached.assign(pick.size(), 0);
  w.reached[0] = 1;
  size_t count = 1;
  for (bool grew = true; grew;) {
    grew = false;
    for (size_t i = 0; i < pick.size(); ++i) {
      if (w.reached[i]) continue;
      for (size_t j = 0; j < pick.size(); ++j)
        if (w.reached[j] && w.adjacent[pick[i] * k + pick[j]]) {
          w.reached[i] = 1;
          ++count;
          grew = true;
          break;
        }
    }
  }
  return count == pick.size();
}

// One set of rings of a system: when its atoms hold 4n + 2 π electrons, they
// turn aromatic with the bonds on exactly one of its rings: the bond two rings
// share is aromatic only when a ring holding it passes alone (naphthalene),
// not when only their union does (azulene).
void try_ring_set(const std::vector<uint32_t>& pick, Scratch& w) {
  ++w.stamp;
  int pi = 0;
  for (const uint32_t i : pick)
    for (const Index a : ring_atoms(w, w.system[i]))
      if (w.atom_stamp[a] != w.stamp) {
        w.atom_stamp[a] = w.stamp;
        pi += electrons(w.donor[a]);
      }
  if (!huckel(pi)) return;
  for (const uint32_t i : pick) {
    for (const Index a : ring_atoms(w, w.system[i])) w.aromatic_atom[a] = 1;
    for (const Index e : ring_bonds(w, w.system[i])) ++w.bond_seen[e];
  }
  for (const uint32_t i : pick)
    for (const Index e : ring_bonds(w, w.system[i])) {
      if (w.bond_seen[e] == 1) w.aromatic_bond[e] = 1;
    }
  for (const uint32_t i : pick)
    for (const Index e : ring_bonds(w, w.system[i])) w.bond_seen[e] = 0;
}

bool system_aromatic(const Scratch& w) {
  for (const uint32_t r : w.system)
    for (const Index e : ring_bonds(w, r))
      if (!w.aromatic_bond[e]) return false;
  return true;
}

// Single rings first, then fused pairs, triples … up to the whole system
// (w.system), until every bond of it is aromatic: a ring whose atoms all lie
// on aromatic rings still turns aromatic when a larger set holding it passes
// (the five-membered rings between the naphthalenes and the thiophene of a
// dinaphthothiophene).
void apply_huckel(Scratch& w, size_t& tried) {
  const size_t k = w.system.size();
  w.adjacent.assign(k * k, 0);
  for (size_t i = 0; i < k; ++i)
    for (size_t j = i + 1; j < k; ++j)
      w.adjacent[i * k + j] = w.adjacent[j * k + i] = fused(ring_bonds(w, w.system[i]), ring_bonds(w, w.system[j]));
  for (size_t size = 1; size <= k; ++size) {
    if (system_aromatic(w)) return;
    w.pick.resize(size);
    std::iota(w.pick.begin(), w.pick.end(), 0u);
    do {
      if (++tried > kMaxCombinations) return;
      if (size > 1 && !connected(w.pick, k, w)) continue;
      try_ring_set(w.pick, w);
    } while (next_combination(w.pick, k));
  }
}

}  // namespace

bool perceive_aromaticity(MolGraph& g, std::span<const int> hydrogens, std::span<const uint8_t> in_ring) {
  thread_local Scratch scratch;
  Scratch& w = scratch;
  const size_t n = g.atom_count(), m = g.bond_count();
  // Cheap exits first: perception runs on every molecule read, and most have
  // no ring a Kekulé spelling could make aromatic.
  w.flag.assign(n, 0);
  bool any_ring = false;
  for (size_t e = 0; e < m; ++e) {
    const auto [a, b] = g.endpoints(e);
    if (g.bond(e).order == BondOrder::Aromatic) {
      w.flag[a] |= kAromatic;
      w.flag[b] |= kAromatic;
    }
    if (!in_ring[e]) continue;
    w.flag[a] |= kRing;
    w.flag[b] |= kRing;
    any_ring = true;
  }
  if (!any_ring) return false;
  w.donor.assign(n, Donor::None);
  for (size_t i = 0; i < n; ++i) {
    if (!(w.flag[i] & kRing)) continue;
    w.donor[i] = donor_of(g, static_cast<Index>(i), hydrogens[i], in_ring);
    if (w.donor[i] != Donor::None) w.flag[i] |= kCandidate;
  }
  if (!peel_to_candidate_core(g, in_ring, w)) return false;

  find_candidate_rings(g, in_ring, w);
  const size_t rings = ring_count(w);
  if (rings == 0) return false;
  join_fused_rings(w);
  w.atom_stamp.assign(n, 0);
  w.stamp = 0;
  w.bond_seen.assign(m, 0);
  w.aromatic_atom.assign(n, 0);
  w.aromatic_bond.assign(m, 0);
  size_t tried = 0;
  for (uint32_t root = 0; root < rings; ++root) {
    if (w.ring_parent[root] != root) continue;
    w.system.clear();
    for (uint32_t r = root; r < rings; ++r)
      if (w.ring_parent[r] == root) w.system.push_back(r);
    apply_huckel(w, tried);
  }

  bool changed = false;
  for (size_t e = 0; e < m; ++e) {
    if (!w.aromatic_bond[e] || g.bond(e).order == BondOrder::Aromatic) continue;
    g.bond(e).order = BondOrder::Aromatic;
    changed = true;
  }
  // A very large molecule does not pin its working memory to the thread.
  if (n > kKeptScratchAtoms || m > kKeptScratchAtoms) scratch = Scratch{};
  return changed;
}

}  // namespace tessanor::chem::graph
