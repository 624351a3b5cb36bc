#include "chem/graph/aromaticity.hpp"

#include <algorithm>
#include <numeric>
#include <vector>

#include "base/elements/elements.hpp"
#include "base/platform/interrupt.hpp"
#include "chem/graph/scratch.hpp"

namespace tessanor::chem::graph {
namespace {

using Index = MolGraph::Index;

// Wildcard: a `*` with no double bond in its ring lends two electrons, as
// RDKit reads it (`*1C=CC=C1` is aromatic, `*1C=CC=CC=C1` is not); a set with
// two such atoms is no aromatic ring.
enum class Donor : uint8_t { None, Vacant, One, Two, Wildcard };

// Loops over atoms, bonds or rings look for a stop request this often: a
// poll costs little beside that much work, and a read of many thousand ring
// systems still stops within a fraction of a second.
constexpr size_t kPollEvery = 4096;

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

int electrons(Donor d) { return d == Donor::Two || d == Donor::Wildcard ? 2 : d == Donor::One ? 1 : 0; }

// What a ring atom can lend to a π system, or None when it cannot join one.
// An atom already read as aromatic counts as in its Kekulé structure: it
// carries a ring double bond exactly when its bonds (aromatic ones as single)
// and hydrogens leave it short of its valence.
Donor donor_of(const MolGraph& g, Index a, int hydrogens, std::span<const uint8_t> in_ring) {
  const Atom& atom = g.atom(a);
  const int z = atom.element, q = atom.formal_charge;
  if (z == 1 || (z > 18 && z != 34 && z != 52)) return Donor::None;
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
  const int degree = bonds + hydrogens;
  if (self || degree > 3) return Donor::None;
  if (z == 0) {
    if (multiple > 1) return Donor::None;
    return ring_multiple ? Donor::One : Donor::Wildcard;
  }
  const int dv = usual_valence(z);
  if (dv <= 1) return Donor::None;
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
  // No electron and no multiple bond (the B of borazine): nothing to lend and
  // no p orbital in a π bond, so no part of a π system, as in RDKit.
  if (nelec == 0) {
    if (exo_partner >= 0) return Donor::Vacant;
    return ring_multiple ? Donor::One : Donor::None;
  }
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
  // fused pairs: rings of each bond (CSR), pairs sharing a bond, ring adjacency
  std::vector<uint32_t> bond_ring_start, bond_rings, fill, ring_adjacency_start, ring_adjacency;
  std::vector<uint64_t> pairs, fused_pairs;
  // fused systems and their Hückel sets
  std::vector<uint32_t> system, set, extension, atom_stamp, atom_rings;
  std::vector<Index> touched;
  std::vector<uint32_t> bond_system;
  std::vector<uint8_t> in_set, ring_done, bond_seen, aromatic_bond;
  size_t open_bonds = 0;
  uint32_t stamp = 0, system_stamp = 0;
};

constexpr uint8_t kRing = 1, kAromatic = 2, kCandidate = 4;

// The thread's working arrays, reached through a call the compiler cannot see
// into: it then keeps their address instead of looking the thread's copy up
// again at each use (a library call in a shared module, hundreds per molecule).
[[gnu::noinline]] Scratch& thread_scratch() {
  thread_local Scratch scratch;
  return scratch;
}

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
    // Counted without a branch: which bonds join two candidates follows no
    // pattern a predictor learns.
    const uint32_t core = (in_ring[e] != 0) & (a != b) & ((w.flag[a] & w.flag[b] & kCandidate) != 0);
    w.core_degree[a] += core;
    w.core_degree[b] += core;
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
    if ((e + 1) % kPollEvery == 0) base::platform::check_interrupt();
    const auto [a, b] = g.endpoints(e);
    if (!in_ring[e] || w.covered[e] || a == b || !candidate(a) || !candidate(b)) continue;
    const auto skip = static_cast<Index>(e);
    if (!shortest_ring(g, in_ring, skip, a, b, n, false, w)) continue;
    if (!std::all_of(w.path_atoms.begin(), w.path_atoms.end(), candidate) &&
        !shortest_ring(g, in_ring, skip, a, b, w.path_atoms.size(), true, w))
      continue;
    if (w.path_atoms.size() < 3) continue;
    // The ring holds its seed bond, which no ring found so far holds (their
    // bonds are all covered), so it is a new ring.
    std::sort(w.path_bonds.begin(), w.path_bonds.end());
    for (const Index f : w.path_bonds) w.covered[f] = 1;
    w.ring_atoms.insert(w.ring_atoms.end(), w.path_atoms.begin(), w.path_atoms.end());
    w.ring_bonds.insert(w.ring_bonds.end(), w.path_bonds.begin(), w.path_bonds.end());
    w.atom_start.push_back(static_cast<uint32_t>(w.ring_atoms.size()));
    w.bond_start.push_back(static_cast<uint32_t>(w.ring_bonds.size()));
  }
}

// At most this many rings are counted together, as RDKit does: a 7-ring acene
// whose end rings pass only with all seven leaves them non-aromatic there too.
constexpr size_t kMaxRingsPerSet = 6;
// Connected sets of at most kMaxRingsPerSet rings grow with the system's size
// (about a thousand per ring of a benzenoid flake), so only a pathological
// system reaches this cap; it bounds that one system's search, and rings
// already found aromatic in it stay so.
constexpr size_t kMaxSetsPerSystem = size_t{1} << 22;

// Bonds two rings (sorted bond lists) share.
size_t shared_bonds(std::span<const Index> x, std::span<const Index> y) {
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
  return shared;
}

uint64_t ring_pair(uint32_t r, uint32_t s) { return (uint64_t{std::min(r, s)} << 32) | std::max(r, s); }

// Below this many rings, comparing every pair costs less than indexing rings by
// bond (the common molecule has one to four).
constexpr uint32_t kFewRings = 16;

// Pairs of rings that share exactly one bond are fused (RDKit's reading: the
// pyrroles of a porphyrin share two bonds with the macrocycle and count
// alone); rings above kMaxFusedRingAtoms fuse with none. Fills ring_adjacency
// (CSR over ring_adjacency_start), for many rings from the rings of each bond, so
// the cost follows the bonds, not the square of the ring count.
void find_fused_pairs(size_t bonds, Scratch& w) {
  const auto rings = static_cast<uint32_t>(ring_count(w));
  const auto fusable = [&](uint32_t r) { return ring_bonds(w, r).size() <= kMaxFusedRingAtoms; };
  w.fused_pairs.clear();
  if (rings <= kFewRings) {
    for (uint32_t r = 0; r < rings; ++r)
      for (uint32_t s = r + 1; s < rings; ++s)
        if (fusable(r) && fusable(s) && shared_bonds(ring_bonds(w, r), ring_bonds(w, s)) == 1)
          w.fused_pairs.push_back(ring_pair(r, s));
  } else {
    w.bond_ring_start.assign(bonds + 1, 0);
    for (uint32_t r = 0; r < rings; ++r)
      for (const Index e : ring_bonds(w, r)) ++w.bond_ring_start[e + 1];
    for (size_t e = 0; e < bonds; ++e) w.bond_ring_start[e + 1] += w.bond_ring_start[e];
    w.bond_rings.resize(w.bond_ring_start[bonds]);
    w.fill.assign(w.bond_ring_start.begin(), w.bond_ring_start.end() - 1);
    for (uint32_t r = 0; r < rings; ++r)
      for (const Index e : ring_bonds(w, r)) w.bond_rings[w.fill[e]++] = r;
    // one entry per shared bond; a pair listed once shares exactly one
    w.pairs.clear();
    for (size_t e = 0; e < bonds; ++e)
      for (uint32_t i = w.bond_ring_start[e]; i < w.bond_ring_start[e + 1]; ++i)
        for (uint32_t j = i + 1; j < w.bond_ring_start[e + 1]; ++j)
          if (fusable(w.bond_rings[i]) && fusable(w.bond_rings[j]))
            w.pairs.push_back(ring_pair(w.bond_rings[i], w.bond_rings[j]));
    std::sort(w.pairs.begin(), w.pairs.end());
    for (size_t i = 0; i < w.pairs.size();) {
      size_t j = i + 1;
      while (j < w.pairs.size() && w.pairs[j] == w.pairs[i]) ++j;
      if (j - i == 1) w.fused_pairs.push_back(w.pairs[i]);
      i = j;
    }
  }
  w.ring_adjacency_start.assign(rings + 1, 0);
  for (const uint64_t p : w.fused_pairs) {
    ++w.ring_adjacency_start[(p >> 32) + 1];
    ++w.ring_adjacency_start[(p & 0xffffffffu) + 1];
  }
  for (uint32_t r = 0; r < rings; ++r) w.ring_adjacency_start[r + 1] += w.ring_adjacency_start[r];
  w.ring_adjacency.resize(w.ring_adjacency_start[rings]);
  w.fill.assign(w.ring_adjacency_start.begin(), w.ring_adjacency_start.end() - 1);
  for (const uint64_t p : w.fused_pairs) {
    const auto r = static_cast<uint32_t>(p >> 32), s = static_cast<uint32_t>(p & 0xffffffffu);
    w.ring_adjacency[w.fill[r]++] = s;
    w.ring_adjacency[w.fill[s]++] = r;
  }
}

std::span<const uint32_t> fused_with(const Scratch& w, uint32_t r) {
  return {w.ring_adjacency.data() + w.ring_adjacency_start[r], w.ring_adjacency_start[r + 1] - w.ring_adjacency_start[r]};
}

bool huckel(int pi_electrons) { return pi_electrons == 2 || (pi_electrons >= 6 && (pi_electrons - 2) % 4 == 0); }

// One set of rings of a system. Its π electrons are those of atoms on one or
// two of its rings; an atom inside three (the centre of phenalene, of a
// perylene's naphthalene halves) lends none to the set, as in RDKit. When
// they are 4n + 2, the bonds on exactly one of its rings turn aromatic: the
// bond two rings share is aromatic only when a ring holding it passes alone
// (naphthalene), not when only their union does (azulene).
void try_ring_set(std::span<const uint32_t> set, Scratch& w) {
  if (++w.stamp == 0) {
    std::fill(w.atom_stamp.begin(), w.atom_stamp.end(), 0u);
    w.stamp = 1;
  }
  w.touched.clear();
  for (const uint32_t r : set)
    for (const Index a : ring_atoms(w, r)) {
      if (w.atom_stamp[a] != w.stamp) {
        w.atom_stamp[a] = w.stamp;
        w.atom_rings[a] = 0;
        w.touched.push_back(a);
      }
      ++w.atom_rings[a];
    }
  int pi = 0, wildcards = 0;
  for (const Index a : w.touched) {
    if (w.atom_rings[a] <= 2) pi += electrons(w.donor[a]);
    wildcards += w.donor[a] == Donor::Wildcard;
  }
  if (wildcards > 1 || !huckel(pi)) return;
  for (const uint32_t r : set)
    for (const Index e : ring_bonds(w, r)) ++w.bond_seen[e];
  for (const uint32_t r : set)
    for (const Index e : ring_bonds(w, r))
      if (w.bond_seen[e] == 1 && !w.aromatic_bond[e]) {
        w.aromatic_bond[e] = 1;
        --w.open_bonds;  // every bond of the set is one of its system's
      }
  for (const uint32_t r : set)
    for (const Index e : ring_bonds(w, r)) w.bond_seen[e] = 0;
}

// Whether a set holding ring r could still turn a bond aromatic.
bool ring_open(const Scratch& w, uint32_t r) {
  const auto bonds = ring_bonds(w, r);
  return std::any_of(bonds.begin(), bonds.end(), [&](Index e) { return !w.aromatic_bond[e]; });
}

// Every connected set of `size` rings whose smallest ring index is the root
// (set[0]), once each, by Wernicke's ESU enumeration: the extension set of
// the current set is extension[lo, end); a ring joins it only when it borders
// no ring of the set before the last one added. Returns false when the
// system's cap ends the search.
bool extend_sets(size_t size, size_t lo, Scratch& w, size_t& tried) {
  if (w.set.size() == size) {
    if (++tried > kMaxSetsPerSystem) return false;
    if (tried % kPollEvery == 0) base::platform::check_interrupt();  // a large flake takes a noticeable time
    if (std::any_of(w.set.begin(), w.set.end(), [&](uint32_t r) { return ring_open(w, r); })) try_ring_set(w.set, w);
    return true;
  }
  const uint32_t root = w.set[0];
  for (size_t hi = w.extension.size(); hi > lo && w.open_bonds > 0;) {
    const uint32_t v = w.extension[--hi];
    const size_t child = w.extension.size();
    for (size_t i = lo; i < hi; ++i) {
      const uint32_t kept = w.extension[i];
      w.extension.push_back(kept);
    }
    for (const uint32_t u : fused_with(w, v)) {
      if (u <= root || w.in_set[u]) continue;
      const auto around = fused_with(w, u);
      if (std::none_of(around.begin(), around.end(), [&](uint32_t x) { return w.in_set[x] != 0; }))
        w.extension.push_back(u);
    }
    w.set.push_back(v);
    w.in_set[v] = 1;
    const bool go_on = extend_sets(size, child, w, tried);
    w.in_set[v] = 0;
    w.set.pop_back();
    w.extension.resize(child);
    if (!go_on) return false;
  }
  return true;
}

// Single rings first, then connected sets of two, three … up to
// kMaxRingsPerSet rings, until every bond of the system (w.system) is
// aromatic: a ring whose atoms all lie on aromatic rings still turns aromatic
// when a larger set holding it passes (the five-membered rings between the
// naphthalenes and the thiophene of a dinaphthothiophene). The union of the
// passing sets does not depend on the order they are tried in.
void apply_huckel(Scratch& w) {
  // A bond may lie in two systems (a porphyrin's pyrrole and macrocycle
  // share two bonds, so they do not fuse): each counts its own open bonds.
  w.open_bonds = 0;
  ++w.system_stamp;
  for (const uint32_t r : w.system)
    for (const Index e : ring_bonds(w, r))
      if (w.bond_system[e] != w.system_stamp) {
        w.bond_system[e] = w.system_stamp;
        w.open_bonds += !w.aromatic_bond[e];
      }
  size_t tried = 0;
  for (size_t size = 1; size <= kMaxRingsPerSet && size <= w.system.size() && w.open_bonds > 0; ++size)
    for (const uint32_t root : w.system) {
      if (w.open_bonds == 0) break;
      w.set.assign(1, root);
      w.in_set[root] = 1;
      w.extension.clear();
      if (size > 1)
        for (const uint32_t u : fused_with(w, root))
          if (u > root) w.extension.push_back(u);
      const bool go_on = extend_sets(size, 0, w, tried);
      w.in_set[root] = 0;
      if (!go_on) return;
    }
}

// The bonds the perception makes aromatic, in w.aromatic_bond, from the
// candidates w.flag marks and their donors: the rings they can use, then
// each fused system's Hückel sets. False when they hold no ring.
bool mark_aromatic_bonds(const MolGraph& g, std::span<const uint8_t> in_ring, Scratch& w) {
  const size_t n = g.atom_count(), m = g.bond_count();
  find_candidate_rings(g, in_ring, w);
  const auto rings = static_cast<uint32_t>(ring_count(w));
  if (rings == 0) return false;
  find_fused_pairs(m, w);
  w.atom_stamp.assign(n, 0);
  w.atom_rings.resize(n);
  w.stamp = 0;
  w.bond_seen.assign(m, 0);
  w.bond_system.assign(m, 0);
  w.system_stamp = 0;
  w.aromatic_bond.assign(m, 0);
  w.in_set.assign(rings, 0);
  w.ring_done.assign(rings, 0);
  // Each fused system on its own: what one finds never depends on another.
  for (uint32_t first = 0; first < rings; ++first) {
    if ((first + 1) % kPollEvery == 0) base::platform::check_interrupt();
    if (w.ring_done[first]) continue;
    w.system.assign(1, first);
    w.ring_done[first] = 1;
    for (size_t i = 0; i < w.system.size(); ++i)
      for (const uint32_t s : fused_with(w, w.system[i]))
        if (!w.ring_done[s]) {
          w.ring_done[s] = 1;
          w.system.push_back(s);
        }
    std::sort(w.system.begin(), w.system.end());
    apply_huckel(w);
  }
  return true;
}

// Marks ring atoms (kRing) and atoms with an aromatic bond (kAromatic);
// false when no bond lies on a ring.
bool flag_ring_atoms(const MolGraph& g, std::span<const uint8_t> in_ring, Scratch& w) {
  w.flag.assign(g.atom_count(), 0);
  bool any_ring = false;
  for (size_t e = 0; e < g.bond_count(); ++e) {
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
  return any_ring;
}

bool write_aromatic_bonds(MolGraph& g, const Scratch& w) {
  bool changed = false;
  for (size_t e = 0; e < g.bond_count(); ++e) {
    if (!w.aromatic_bond[e] || g.bond(e).order == BondOrder::Aromatic) continue;
    g.bond(e).order = BondOrder::Aromatic;
    changed = true;
  }
  return changed;
}

}  // namespace

bool perceive_aromaticity(MolGraph& g, std::span<const int> hydrogens, std::span<const uint8_t> in_ring) {
  Scratch& w = thread_scratch();
  const size_t n = g.atom_count(), m = g.bond_count();
  const ScratchRelease release(w, std::max(n, m));
  // Cheap exits first: perception runs on every molecule read, and most have
  // no ring a Kekulé spelling could make aromatic.
  if (!flag_ring_atoms(g, in_ring, w)) return false;
  // Atoms already aromatic are first taken as candidates without their donor
  // being worked out: when no other atom survives the peeling even so, none
  // would with fewer candidates, and most molecules read end here.
  w.donor.assign(n, Donor::None);
  bool any_aromatic = false;
  for (size_t i = 0; i < n; ++i) {
    if (!(w.flag[i] & kRing)) continue;
    if (w.flag[i] & kAromatic) {
      w.flag[i] |= kCandidate;
      any_aromatic = true;
      continue;
    }
    w.donor[i] = donor_of(g, static_cast<Index>(i), hydrogens[i], in_ring);
    if (w.donor[i] != Donor::None) w.flag[i] |= kCandidate;
  }
  if (!peel_to_candidate_core(g, in_ring, w)) return false;
  if (any_aromatic) {
    for (size_t i = 0; i < n; ++i) {
      if (!(w.flag[i] & kRing)) continue;
      w.flag[i] &= static_cast<uint8_t>(~kCandidate);
      if (w.flag[i] & kAromatic) w.donor[i] = donor_of(g, static_cast<Index>(i), hydrogens[i], in_ring);
      if (w.donor[i] != Donor::None) w.flag[i] |= kCandidate;
    }
    if (!peel_to_candidate_core(g, in_ring, w)) return false;
  }
  return mark_aromatic_bonds(g, in_ring, w) && write_aromatic_bonds(g, w);
}

KeptAromatic perceive_keeping_aromatic(MolGraph& g, std::span<const int> hydrogens, std::span<const uint8_t> in_ring) {
  Scratch& w = thread_scratch();
  const size_t n = g.atom_count(), m = g.bond_count();
  const ScratchRelease release(w, std::max(n, m));
  if (!flag_ring_atoms(g, in_ring, w)) return {false, false};
  // Every donor is needed here, the aromatic atoms' included: the shortcut
  // of perceive_aromaticity would leave their rings unchecked.
  w.donor.assign(n, Donor::None);
  for (size_t i = 0; i < n; ++i) {
    if (!(w.flag[i] & kRing)) continue;
    w.donor[i] = donor_of(g, static_cast<Index>(i), hydrogens[i], in_ring);
    if (w.donor[i] != Donor::None) w.flag[i] |= kCandidate;
  }
  peel_to_candidate_core(g, in_ring, w);
  if (!mark_aromatic_bonds(g, in_ring, w)) return {false, false};
  for (size_t e = 0; e < m; ++e)
    if (g.bond(e).order == BondOrder::Aromatic && !w.aromatic_bond[e]) return {false, false};
  return {true, write_aromatic_bonds(g, w)};
}

}  // namespace tessanor::chem::graph
