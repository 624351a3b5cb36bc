// Molecule::from_smiles: parse, make off-ring aromatic bonds single, assign
// hybridization and hydrogens, perceive aromatic rings written in Kekulé form,
// add the implicit hydrogens as atoms, keep the largest fragment.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "base/elements/elements.hpp"
#include "base/platform/interrupt.hpp"
#include "chem/graph/aromaticity.hpp"
#include "chem/graph/kekule.hpp"
#include "chem/graph/molecule.hpp"
#include "chem/graph/paths.hpp"
#include "chem/graph/ring_bonds.hpp"
#include "chem/graph/scratch.hpp"
#include "chem/smiles/parser.hpp"

namespace tessanor {
namespace {

using Index = MolGraph::Index;

// Loops over the atoms of a text look for a stop request this often: a text
// of many thousand ring systems still stops within a fraction of a second,
// and a drug-sized one never polls.
constexpr size_t kPollEvery = 4096;

// Bond tallies of one atom: valence sum V, aromatic A, double D, triple T.
struct BondTally {
  int valence = 0;
  int aromatic = 0;
  int doubles = 0;
  int triples = 0;
};

std::vector<BondTally> tally_bonds(const MolGraph& g) {
  std::vector<BondTally> t(g.atom_count());
  for (size_t e = 0; e < g.bond_count(); ++e) {
    const auto [a, b] = g.endpoints(e);
    const BondOrder order = g.bond(e).order;
    const int v = order == BondOrder::Double ? 2 : order == BondOrder::Triple ? 3 : 1;
    // A self-bond is one incident bond of its atom, counted once.
    for (const Index x : {a, b}) {
      t[x].valence += v;
      t[x].aromatic += order == BondOrder::Aromatic;
      t[x].doubles += order == BondOrder::Double;
      t[x].triples += order == BondOrder::Triple;
      if (a == b) break;
    }
  }
  return t;
}

constexpr int default_valence(uint8_t element, int charge) {
  switch (element) {
    case 5: case 15: case 33: case 51: return 3;
    case 6: case 14: case 32: case 50: return 4;
    case 7: return charge == 1 ? 4 : 3;
    case 8: return charge == 1 ? 3 : 2;
    case 9: case 17: case 35: case 53: return 1;
    case 16: case 34: case 52: return 2;
    default: return 0;
  }
}

// Neighbours the text gives an atom before implicit hydrogens are added:
// distinct bonded atoms (the atom itself excluded) plus a bracket H count.
int written_neighbours(const MolGraph& g, Index a) {
  int distinct = 0;
  g.for_each_incident(a, [&](Index e, Index other) {
    if (other == a) return;
    // counted unless an earlier bond of `a` already reached `other`
    bool repeated = false;
    g.for_each_incident(a, [&](Index f, Index earlier) { repeated = repeated || (f > e && earlier == other); });
    distinct += !repeated;
  });
  return distinct + g.atom(a).hydrogen_count;
}

// Whether a main-group atom keeps a lone pair beside bonds of total order
// `valence`: its outer electrons, less those it shares and its charge.
bool keeps_lone_pair(const Atom& atom, int valence) {
  const uint8_t z = atom.element;
  const bool p_block = (z >= 5 && z <= 10) || (z >= 13 && z <= 18) || (z >= 31 && z <= 36) ||
                       (z >= 49 && z <= 54) || (z >= 81 && z <= 86);
  if (!p_block) return false;
  const int outer = static_cast<int>(base::elements::valence_electrons(z));
  return outer - valence - atom.formal_charge >= 2;
}

// Double bonds alone do not make a centre linear or planar: a sulfonyl S or a
// phosphate P has four neighbours and must be tetrahedral, a sulfoxide S or a
// phosphine P=O keeps its lone pair and is pyramidal. Two double bonds make a
// centre linear only when nothing else sits on it: CO2, an allene, a ketene
// or an azide's N+ hold no lone pair, while the S of SO2, R-N=S=O or N=S=N
// keeps one and is bent.
Hybridization double_bond_hybridization(const MolGraph& g, Index a, const BondTally& t) {
  const int k = written_neighbours(g, a);
  const Atom& atom = g.atom(a);
  const uint8_t z = atom.element;
  if (t.doubles >= 2) {
    if (k <= 2) return keeps_lone_pair(atom, t.valence) ? Hybridization::SP2 : Hybridization::SP;
    return k == 3 ? Hybridization::SP2 : Hybridization::SP3;
  }
  if (k >= 4 || (k == 3 && (z == 15 || z == 16))) return Hybridization::SP3;
  return Hybridization::SP2;
}

Hybridization hybridization_of(const MolGraph& g, Index a, const std::vector<BondTally>& tally,
                               std::span<const uint8_t> in_ring) {
  const BondTally& t = tally[a];
  if (t.aromatic >= 1) return Hybridization::SP2;
  if (t.triples >= 1) return Hybridization::SP;
  if (t.doubles >= 1) return double_bond_hybridization(g, a, t);
  // An ammonium N holds four σ bonds and no lone pair, so it has nothing to
  // give a neighbouring π system: anilinium, aryl trialkylammonium, vinyl and
  // acyl ammonium N are tetrahedral.
  if (g.atom(a).element == 7 && g.atom(a).formal_charge == 1 && written_neighbours(g, a) == 4)
    return Hybridization::SP3;
  // An N or O next to a π system is taken as conjugated (amide N, enol and
  // ester O). An aziridine N is not, whatever its substituent: the ring holds
  // its C–N–C angle near 60°, its lone pair keeps s character and does not
  // turn into the π system, and the N stays pyramidal (N-acyl, N-sulfonyl,
  // N-phosphoryl and N-aryl aziridines alike). Nor is the bridgehead N of a
  // small bicycle: its three bonds point into the cage's three rings, which
  // cannot close around a planar N, so it stays pyramidal beside a double bond
  // (C-N-C 107.9-112.5 deg in the MMFF94 minimum of a
  // 2-benzylidenequinuclidin-3-one, 108.4-110.0 in its GFN2-xTB minimum;
  // quinuclidine 108.7 and 109.8; 2-quinuclidone, Tani and Stoltz, Nature
  // 2006, 441, 731, keeps a pyramidal amide N).
  const uint8_t z = g.atom(a).element;
  if (z == 8 || z == 7) {
    bool conjugated = false;
    g.for_each_incident(a, [&](Index, Index other) {
      conjugated = conjugated || tally[other].doubles + tally[other].aromatic > 0;
    });
    // The ring searches only for an N that has a pi neighbour, and two ring
    // bonds: a three-ring holds two of its bonds on a cycle, and a cage all
    // three (a neighbour over a bond on no cycle reaches no other neighbour
    // but through the N).
    const auto held_pyramidal = [&] {
      if (z != 7) return false;
      int ring_bonds = 0;
      g.for_each_incident(a, [&](Index e, Index) { ring_bonds += in_ring[e]; });
      return ring_bonds >= 2 && (chem::graph::in_three_membered_ring(g, a) ||
                                 (ring_bonds >= 3 && chem::graph::is_cage_bridgehead(g, a)));
    };
    if (conjugated && !held_pyramidal()) return Hybridization::SP2;
  }
  // A carbanion C beside a π system gives its pair to it and is planar: the
  // stabilised sulfonium ylide [S+]-[CH-]-C(=O)R (GFN2-xTB angle sum at the C
  // 359.9-360.0 deg, C-C(=O) 1.40 Å), as the same molecule written
  // R2S=CH-C(=O)R is read. The neighbour counts as π when its own bonds make
  // it SP or SP2, so a sulfoxonium S ([S+](=O)) or a phosphonium P is none.
  if (z == 6 && g.atom(a).formal_charge == -1 && written_neighbours(g, a) == 3) {
    bool conjugated = false;
    g.for_each_incident(a, [&](Index, Index other) {
      const BondTally& u = tally[other];
      if (conjugated || other == a || u.doubles + u.aromatic + u.triples == 0) return;
      const Hybridization h = hybridization_of(g, other, tally, in_ring);
      conjugated = h == Hybridization::SP || h == Hybridization::SP2;
    });
    if (conjugated) return Hybridization::SP2;
  }
  // A neutral boron with three neighbours has an empty p orbital and no lone
  // pair: trigonal planar (boronic acids, boroxines, BF3); a borate's fourth
  // neighbour makes it tetrahedral.
  if (z == 5 && g.atom(a).formal_charge == 0 && written_neighbours(g, a) <= 3) return Hybridization::SP2;
  return Hybridization::SP3;
}

// Aromatic bonds are still there only on a settled lowercase spelling (see
// lowercase_settled), where a carbon's count of them and an n's tell its
// hydrogens as its Kekulé structure would. Two or three aromatic bonds make a
// carbon SP2, so the count alone decides, before hybridization is assigned.
int implicit_hydrogens(const Atom& atom, const BondTally& t) {
  const int charge = atom.formal_charge;
  int implicit = default_valence(atom.element, charge) - (t.valence + std::abs(charge));
  if (atom.element == 6) {
    if (t.aromatic == 3) implicit = 0;
    if (t.aromatic == 2) implicit = 3 - t.valence;
  }
  const int written = atom.hydrogen_count;
  if (atom.element == 7 && t.aromatic >= 1 && written == 0) implicit = 0;
  return std::max(implicit - written, 0) + written;
}

// default_valence of each neutral element, read without a branch: the quick
// test asks needs_double_bond of every aromatic atom.
constexpr auto kNeutralValence = [] {
  std::array<int8_t, 128> v{};
  for (size_t z = 1; z <= 118; ++z) v[z] = static_cast<int8_t>(default_valence(static_cast<uint8_t>(z), 0));
  return v;
}();

// Whether an atom with aromatic bonds still lacks its double bond: no multiple
// bond written and fewer bonds (aromatic ones as single) and written hydrogens
// than the valence of the neutral element with its electron count (N+ as C,
// C- as N, O+ as N), so a pyridine n, a phosphinine p and a borinine b need
// one, a pyrrole [nH] and a furan o do not.
bool needs_double_bond(const Atom& atom, const BondTally& t) {
  const int isoelectronic = atom.element - atom.formal_charge;
  const bool known = (isoelectronic >= 1) & (isoelectronic <= 118);
  const int target = kNeutralValence[known ? static_cast<size_t>(isoelectronic) : 0];
  return known & (t.doubles == 0) & (t.triples == 0) & (target - (t.valence + atom.hydrogen_count) >= 1);
}

// An aromatic bond (a lowercase pair, or ':') says that one of its atoms'
// aromatic bonds is double without saying which. Every such bond is given its
// order in a Kekulé structure that keeps the written double bonds and the
// explicit '-' single bonds: a matching pairs each atom that needs a double
// bond with a neighbour over an aromatic bond, or over a ring bond to a `*`,
// which may take a double bond or stay without. The atoms then read exactly as
// the same molecule written in Kekulé form: hydrogens from that valence, and
// aromatic only where the perception finds an aromatic ring. So a lowercase
// ring that is no aromatic ring (pentalene) is not aromatic, a '-' written
// inside an aromatic ring turns aromatic with it, as in RDKit; a group with no
// Kekulé structure is refused, however large and wherever its fault sits.
struct KekulePlan {
  std::vector<uint8_t> pairable;
  std::vector<Index> partner;
};

std::expected<KekulePlan, std::string> plan_kekule(const MolGraph& g, const std::vector<BondTally>& tally,
                                                   std::span<const uint8_t> in_ring) {
  const size_t n = g.atom_count();
  std::vector<chem::graph::PiRole> role(n, chem::graph::PiRole::None);
  for (size_t i = 0; i < n; ++i)
    if (tally[i].aromatic > 0 && g.atom(i).element >= 2 && needs_double_bond(g.atom(i), tally[i]))
      role[i] = chem::graph::PiRole::Needs;
  const auto free_wildcard = [&](Index x) {
    return g.atom(x).element == 0 && tally[x].doubles == 0 && tally[x].triples == 0;
  };
  std::vector<uint8_t> pairable(g.bond_count(), 0);
  for (size_t e = 0; e < g.bond_count(); ++e) {
    const auto [a, b] = g.endpoints(e);
    if (a == b) continue;
    const BondOrder order = g.bond(e).order;
    if (order == BondOrder::Aromatic) {
      pairable[e] = 1;
    } else if (order == BondOrder::Single && in_ring[e]) {
      const bool a_joins = tally[a].aromatic > 0 && free_wildcard(b);
      const bool b_joins = tally[b].aromatic > 0 && free_wildcard(a);
      pairable[e] = a_joins || b_joins;
    }
    if (!pairable[e]) continue;
    for (const Index x : {a, b})
      if (free_wildcard(x)) role[x] = chem::graph::PiRole::May;
  }
  auto partners = chem::graph::kekule_partners(g, role, pairable);
  if (!partners)
    return std::unexpected(fmt::format("Aromatic ring cannot be kekulized: no double bond for atom {}", partners.error()));
  return KekulePlan{std::move(pairable), std::move(*partners)};
}

// Sets the pairable bonds' orders and counts them in `tally` as tally_bonds
// would count the new orders: an aromatic bond counted as single turns single
// or double, and a pairable single bond to a `*` may turn double.
void apply_kekule(MolGraph& g, const KekulePlan& plan, std::vector<BondTally>& tally) {
  for (size_t e = 0; e < g.bond_count(); ++e) {
    if (!plan.pairable[e]) continue;
    const auto [a, b] = g.endpoints(e);
    const bool was_aromatic = g.bond(e).order == BondOrder::Aromatic;
    const bool double_bond = plan.partner[a] == b;
    g.bond(e).order = double_bond ? BondOrder::Double : BondOrder::Single;
    for (const Index x : {a, b}) {
      tally[x].aromatic -= was_aromatic;
      tally[x].valence += double_bond;
      tally[x].doubles += double_bond;
    }
  }
}

// π electrons a settled lowercase atom lends its ring, as the perception
// counts them on its Kekulé structure: one with a double bond in the ring, two
// for a lone pair (pyrrole [nH], furan o, thiophene s, a carbanion), none or
// one beside an exocyclic C=O/N/S or C=C; -1 where the count is not so plain.
int pi_electrons(const MolGraph& g, Index a, const BondTally& t, bool needs) {
  if (needs) return 1;
  const Atom& atom = g.atom(a);
  const uint8_t z = atom.element;
  if (t.doubles == 0 && t.triples == 0) {
    if (atom.formal_charge == 0 && (z == 7 || z == 8 || z == 16)) return 2;
    return z == 6 && atom.formal_charge == -1 ? 2 : -1;
  }
  if (z != 6 || t.doubles != 1 || t.triples != 0) return -1;
  int electrons = -1;
  g.for_each_incident(a, [&](Index e, Index other) {
    if (g.bond(e).order != BondOrder::Double) return;
    const uint8_t x = g.atom(other).element;
    electrons = x == 6 ? 1 : x == 7 || x == 8 || x == 16 ? 0 : -1;
  });
  return electrons;
}

bool huckel(int electrons) { return electrons == 2 || (electrons >= 6 && (electrons - 2) % 4 == 0); }

// Rings of more atoms than this are left to the perception.
constexpr size_t kMaxQuickRingAtoms = 8;

// Working arrays of group_rings_each_aromatic, sized once per molecule
// (`ready`): groups never share a bond, and each search clears what it
// marked. Kept per thread between molecules, reached as the perception's are.
struct RingSearch {
  std::vector<Index> bonds, via, from, queue;
  std::vector<uint32_t> depth;
  std::vector<uint8_t> covered;
  bool ready = false;
};

[[gnu::noinline]] RingSearch& thread_ring_search() {
  thread_local RingSearch w;
  return w;
}

// Whether each ring the perception would find in a group of three or more
// fused lowercase rings holds 4n + 2 π electrons alone, so that every bond of
// the group turns aromatic there. Only when no other ring bond touches the
// group's atoms (group_meets_other_ring): the perception's search for the
// shortest ring through each of the group's bonds then runs over the group's
// bonds alone, and this repeats it (bonds in index order, the same
// breadth-first search, a bond on a found ring seeding none).

bool group_rings_each_aromatic(const MolGraph& g, std::span<const Index> group, const auto& electrons_of,
                               RingSearch& w) {
  if (!w.ready) {
    w.covered.assign(g.bond_count(), 0);
    w.via.assign(g.atom_count(), MolGraph::kNone);
    w.from.resize(g.atom_count());
    w.depth.resize(g.atom_count());
    w.ready = true;
  }
  auto& [bonds, via, from, queue, depth, covered, ready] = w;
  bonds.clear();
  for (const Index x : group)
    g.for_each_incident(x, [&](Index e, Index) {
      if (g.bond(e).order == BondOrder::Aromatic) bonds.push_back(e);
    });
  std::sort(bonds.begin(), bonds.end());
  bonds.erase(std::unique(bonds.begin(), bonds.end()), bonds.end());
  for (const Index skip : bonds) {
    if (covered[skip]) continue;
    const auto [a, b] = g.endpoints(skip);
    if (a == b) return false;
    queue.assign(1, a);
    via[a] = skip;
    depth[a] = 1;
    bool found = false;
    for (size_t head = 0; head < queue.size() && !found; ++head) {
      const Index x = queue[head];
      if (depth[x] >= kMaxQuickRingAtoms) break;
      g.for_each_incident(x, [&](Index e, Index y) {
        if (found | (e == skip) | (g.bond(e).order != BondOrder::Aromatic) | (via[y] != MolGraph::kNone)) return;
        via[y] = e;
        from[y] = x;
        depth[y] = depth[x] + 1;
        queue.push_back(y);
        found = y == b;
      });
    }
    int electrons = 0;
    size_t atoms = 0;
    if (found) {
      covered[skip] = 1;
      for (Index x = b; x != a; x = from[x]) {
        covered[via[x]] = 1;
        electrons += electrons_of(x);
        ++atoms;
      }
      electrons += electrons_of(a);
      ++atoms;
    }
    for (const Index x : queue) via[x] = MolGraph::kNone;
    if (!found || atoms < 3 || !huckel(electrons)) return false;
  }
  return true;
}

// Whether a ring bond that is no aromatic bond touches an atom of the group:
// a ring the perception finds through the group's bonds could then leave it.
bool group_meets_other_ring(const MolGraph& g, std::span<const Index> group, std::span<const uint8_t> in_ring) {
  bool meets = false;
  for (const Index x : group)
    g.for_each_incident(x, [&](Index e, Index) {
      meets = meets || (in_ring[e] && g.bond(e).order != BondOrder::Aromatic);
    });
  return meets;
}

// Whether every bond of each group of lowercase atoms joined by aromatic bonds
// is surely in an aromatic ring, so the perception would keep them all: a
// single ring of 4n + 2 π electrons, or two rings fused through one bond of
// which each holds 4n + 2 alone (naphthalene, indole, purine) or one does and
// their union too, or, where no other ring touches the group, more fused
// rings each of which holds 4n + 2 alone (anthracene, carbazole). Any other
// group (pentalene, azulene, a macrocycle) is left to the perception.
bool lowercase_rings_aromatic(const MolGraph& g, const std::vector<BondTally>& tally, std::span<const uint8_t> needs,
                              std::span<const uint8_t> in_ring, std::span<Index> queue, std::span<uint8_t> seen) {
  const size_t n = g.atom_count();
  std::fill(seen.begin(), seen.end(), 0);
  const auto electrons_of = [&](Index x) { return pi_electrons(g, x, tally[x], needs[x] != 0); };
  RingSearch& search = thread_ring_search();
  search.ready = false;
  const chem::graph::ScratchRelease release(search, std::max(n, g.bond_count()));
  for (size_t start = 0; start < n; ++start) {
    if ((start + 1) % kPollEvery == 0) base::platform::check_interrupt();
    if (tally[start].aromatic == 0 || seen[start]) continue;
    size_t size = 0, ends = 0;
    int electrons = 0;
    Index fused[2] = {MolGraph::kNone, MolGraph::kNone};
    size_t fused_count = 0;
    bool bridge_pair = false;
    queue[size++] = static_cast<Index>(start);
    seen[start] = 1;
    for (size_t head = 0; head < size; ++head) {
      const Index x = queue[head];
      const int e = electrons_of(x);
      if (e < 0) return false;
      electrons += e;
      bridge_pair |= (tally[x].aromatic == 3) & (e == 2);
      ends += static_cast<size_t>(tally[x].aromatic);
      if (tally[x].aromatic == 3 && fused_count++ < 2) fused[fused_count - 1] = x;
      g.for_each_incident(x, [&](Index b, Index y) {
        if ((g.bond(b).order == BondOrder::Aromatic) & !seen[y]) {
          seen[y] = 1;
          queue[size++] = y;
        }
      });
    }
    const size_t bonds = ends / 2;
    if (bonds == size) {
      if (!huckel(electrons)) return false;
      continue;
    }
    if (bonds > size + 1 || fused_count > 2) {
      // A fused atom lending a pair (the N of indolizine) leaves a six-ring
      // through it an odd count unless a C=O stands in that ring too, so
      // such a group of three or more rings almost never has every ring
      // pass alone: it is left to the perception without the search.
      if (bridge_pair) return false;
      const std::span<const Index> group = queue.first(size);
      if (group_meets_other_ring(g, group, in_ring) || !group_rings_each_aromatic(g, group, electrons_of, search))
        return false;
      continue;
    }
    if (bonds != size + 1 || fused_count != 2 || g.find_bond(fused[0], fused[1]) == MolGraph::kNone) return false;
    // Walk each ring from the first fused atom round to the second.
    const Index a = fused[0], b = fused[1];
    bool closed = true;
    size_t rings = 0, passing = 0, largest = 0;
    g.for_each_incident(a, [&](Index e0, Index first) {
      if (!closed || first == b || g.bond(e0).order != BondOrder::Aromatic) return;
      int ring = electrons_of(a) + electrons_of(b);
      size_t atoms = 2;
      Index previous = a, x = first;
      for (size_t steps = 0; x != b && steps < size; ++steps) {
        ring += electrons_of(x);
        ++atoms;
        Index next = MolGraph::kNone;
        g.for_each_incident(x, [&](Index f, Index y) {
          if (y != previous && g.bond(f).order == BondOrder::Aromatic) next = y;
        });
        previous = x;
        x = next;
        if (x == MolGraph::kNone) break;
      }
      closed = x == b;
      ++rings;
      passing += huckel(ring);
      largest = std::max(largest, atoms);
    });
    if (!closed || rings != 2) return false;
    // Both rings pass alone; or one does, and with it their union, which the
    // perception counts when the two fuse (each of at most
    // kMaxFusedRingAtoms atoms): it turns the other ring's own bonds
    // aromatic, and the passing ring the bond they share. So the bicycles
    // with a bridgehead aromatic N (imidazo[1,2-a]pyridine, whose six-ring
    // alone holds 7 electrons) read as the perception reads them.
    if (passing == 0 || (passing == 1 && (largest > chem::graph::kMaxFusedRingAtoms || !huckel(electrons)))) return false;
  }
  return true;
}

// Pairs `a`, which has no partner, along an alternating path a - x = y - ...
// - z to an atom z without one, of at most `steps` pairs, each atom on it
// once (`on_path` marks them, `a` already marked); the pairs along it shift
// by one. Only the existence of a Kekulé structure is asked of the pairing,
// and any such path keeps it a pairing. A path this search misses (an odd
// ring can hide one from it) leaves the question to the full pairing.
bool shift_pairs(const MolGraph& g, Index a, int steps, std::span<Index> partner, std::span<uint8_t> on_path,
                 const auto& candidate) {
  bool done = false;
  g.for_each_incident(a, [&](Index e, Index x) {
    if (done || on_path[x] || partner[x] != MolGraph::kNone || !candidate(e, x)) return;
    partner[a] = x;
    partner[x] = a;
    done = true;
  });
  if (done || steps == 0) return done;
  g.for_each_incident(a, [&](Index e, Index x) {
    if (done || on_path[x] || partner[x] == MolGraph::kNone || !candidate(e, x)) return;
    const Index y = partner[x];
    if (on_path[y]) return;
    on_path[x] = on_path[y] = 1;
    if (shift_pairs(g, y, steps - 1, partner, on_path, candidate)) {
      partner[a] = x;
      partner[x] = a;
      done = true;
    }
    on_path[x] = on_path[y] = 0;
  });
  return done;
}

// Pairs an alternating path may shift: the misses of the greedy start and its
// one-step mend are short (a fused five-ring's N beside the shared atom, as in
// benzofurazan or a triazolopyridazine), and the full pairing settles the rest.
constexpr int kShiftedPairs = 6;

// Whether a lowercase spelling reads the same without its Kekulé structure
// being built: the way RDKit writes an aromatic molecule, and the common case,
// kept fast. Its atoms are lowercase C, N, O or S with two or three aromatic
// bonds each; no '-' is written inside a ring between two of them, no `*` or
// ':' stands among them, their rings are surely aromatic
// (lowercase_rings_aromatic), and a greedy pairing, mended along short
// alternating paths (shift_pairs), already gives every atom that needs a
// double bond one, so a Kekulé structure exists. Anything else (a
// phosphinine, a wildcard, a mixed spelling) is kekulized and perceived; a
// settled spelling whose pairing is not found so only has its Kekulé
// structure's existence checked.
// `Whole`: settled, and every ring bond is aromatic, so there is no ring
// left for the perception to find.
// `Perceive`: settled but for its rings, which this test cannot tell
// aromatic (a bridgehead N in three fused rings, pentalene, a ring split by
// '-'): the perception
// counts them on the lowercase bonds, whose electrons read as in the Kekulé
// structure, and the Kekulé structure is built only when it leaves one of
// them non-aromatic. `PerceiveIfKekule`: the same, the pairing not found
// that way.
enum class Settled : uint8_t { NoAromaticBond, No, Yes, Whole, IfKekule, Perceive, PerceiveIfKekule };

Settled lowercase_settled(const MolGraph& g, const std::vector<BondTally>& tally, std::span<const uint8_t> in_ring) {
  const size_t n = g.atom_count();
  // A small molecule's working arrays stay on the stack: this runs on every read.
  constexpr size_t kOnStack = 96;
  std::array<Index, 2 * kOnStack> index_local;
  std::array<uint8_t, 2 * kOnStack> flag_local;
  std::vector<Index> index_heap;
  std::vector<uint8_t> flag_heap;
  std::span<Index> indices(index_local.data(), 2 * std::min(n, kOnStack));
  std::span<uint8_t> flags(flag_local.data(), 2 * std::min(n, kOnStack));
  if (n > kOnStack) {
    index_heap.resize(2 * n);
    flag_heap.resize(2 * n);
    indices = index_heap;
    flags = flag_heap;
  }
  const std::span<Index> partner = indices.first(n), queue = indices.last(n);
  const std::span<uint8_t> needs = flags.first(n), seen = flags.last(n);
  // An aromatic atom's tests, and a bond's, join with bitwise operators:
  // which one fails follows no pattern a predictor learns, and only a
  // refusal, rare, takes a branch. The atoms that need a double bond are
  // listed in `queue` for the pairing, which the ring test refills only
  // after it.
  bool any = false;
  size_t needing = 0;
  for (size_t i = 0; i < n; ++i) {
    const BondTally& t = tally[i];
    partner[i] = MolGraph::kNone;
    needs[i] = 0;
    if (t.aromatic == 0) continue;
    any = true;
    const Atom& atom = g.atom(i);
    const uint8_t z = atom.element;
    const bool usual = ((t.aromatic == 2) | (t.aromatic == 3)) & (atom.hybridization == Hybridization::SP2) &
                       ((z == 6) | (z == 7) | (z == 8) | (z == 16));
    if (!usual) [[unlikely]]
      return Settled::No;
    needs[i] = needs_double_bond(atom, t);
    queue[needing] = static_cast<Index>(i);
    needing += needs[i];
  }
  if (!any) return Settled::NoAromaticBond;
  bool ring_left = false, split = false;
  for (size_t e = 0; e < g.bond_count(); ++e) {
    const auto [a, b] = g.endpoints(e);
    if (g.bond(e).order == BondOrder::Aromatic) continue;
    const bool a_ring = tally[a].aromatic > 0, b_ring = tally[b].aromatic > 0, ring = in_ring[e] != 0;
    if ((a_ring & (g.atom(b).element == 0)) | (b_ring & (g.atom(a).element == 0))) [[unlikely]]
      return Settled::No;
    split |= a_ring & b_ring & ring;
    ring_left |= ring;
  }
  // A '-' inside a ring (the link of fluorene, a split ring) may turn
  // aromatic with the ring around it, which only the perception tells.
  const auto rings_aromatic = [&] {
    return !split && lowercase_rings_aromatic(g, tally, needs, in_ring, queue, seen);
  };
  const auto candidate = [&](Index e, Index x) { return needs[x] && g.bond(e).order == BondOrder::Aromatic; };
  bool marks_clear = false;
  for (size_t k = 0; k < needing; ++k) {
    if ((k + 1) % kPollEvery == 0) base::platform::check_interrupt();
    const Index a = queue[k];
    if (partner[a] != MolGraph::kNone) continue;
    bool paired = false;
    g.for_each_incident(a, [&](Index e, Index x) {
      if (paired || partner[x] != MolGraph::kNone || !candidate(e, x)) return;
      partner[a] = x;
      partner[x] = a;
      paired = true;
    });
    // One step of an augmenting path, a - x = y - z, mends the common miss
    // (furan written from the carbon beside O pairs it with the wrong one).
    g.for_each_incident(a, [&](Index e, Index x) {
      if (paired || partner[x] == MolGraph::kNone || !candidate(e, x)) return;
      const Index y = partner[x];
      g.for_each_incident(y, [&](Index f, Index z) {
        if (paired || z == a || partner[z] != MolGraph::kNone || !candidate(f, z)) return;
        partner[a] = x;
        partner[x] = a;
        partner[y] = z;
        partner[z] = y;
        paired = true;
      });
    });
    if (!paired) {
      // `seen` serves as the path's marks until the ring test fills it,
      // cleared once: each search clears what it marked.
      if (!marks_clear) std::fill(seen.begin(), seen.end(), 0);
      marks_clear = true;
      seen[a] = 1;
      paired = shift_pairs(g, a, kShiftedPairs, partner, seen, candidate);
      seen[a] = 0;
    }
    if (!paired) return rings_aromatic() ? Settled::IfKekule : Settled::PerceiveIfKekule;
  }
  if (!rings_aromatic()) return Settled::Perceive;
  return ring_left ? Settled::Yes : Settled::Whole;
}

// Perception only turns bonds aromatic: the atoms that gained one count it
// in their tally, which otherwise counts the bonds of the Kekulé structure.
void count_perceived(const MolGraph& g, std::vector<BondTally>& tally) {
  for (BondTally& t : tally) t.aromatic = 0;
  for (size_t e = 0; e < g.bond_count(); ++e) {
    if (g.bond(e).order != BondOrder::Aromatic) continue;
    const auto [a, b] = g.endpoints(e);
    ++tally[a].aromatic;
    if (a != b) ++tally[b].aromatic;
  }
}

// Slots of the hydrogen owner list written per atom whatever its count.
constexpr size_t kOwnerSlots = 4;

// Hybridization and hydrogens of every atom the text wrote; hydrogens of atom
// i are added as consecutive atoms after all written atoms, in atom order.
// Aromatic bonds are first given their Kekulé orders, unless the spelling is
// settled (lowercase_settled) or the perception keeps them all aromatic;
// hydrogen counts follow those, and rings perceived aromatic afterwards
// change the bonds, and with them the hybridizations, which are therefore
// assigned last. An atom's hybridization reads its own bonds and, for an N,
// O or carbanion C, whether a neighbour has a multiple or aromatic bond;
// perception turns a Kekulé ring bond aromatic, so an atom it touches is SP2
// whichever structure is read, and every other atom reads what it would have
// read before.
// Returns the first added hydrogen of every written atom (and one past the
// last), so the written-neighbour lists can name them.
std::expected<std::vector<Index>, std::string> complete_atoms(MolGraph& g, std::span<const uint8_t> in_ring) {
  const size_t written = g.atom_count();
  std::vector<BondTally> tally = tally_bonds(g);
  const Settled settled = lowercase_settled(g, tally, in_ring);
  // The plan is found once, from the bonds as written: up front where the
  // quick pairing left its existence open, else when it is first applied.
  std::optional<KekulePlan> plan;
  const auto find_plan = [&]() -> std::expected<void, std::string> {
    if (plan) return {};
    auto found = plan_kekule(g, tally, in_ring);
    if (!found) return std::unexpected(std::move(found.error()));
    plan = std::move(*found);
    return {};
  };
  const auto kekulize = [&]() -> std::expected<void, std::string> {
    if (auto r = find_plan(); !r) return r;
    apply_kekule(g, *plan, tally);
    return {};
  };
  if (settled == Settled::IfKekule || settled == Settled::PerceiveIfKekule)
    if (auto r = find_plan(); !r) return std::unexpected(std::move(r.error()));
  if (settled == Settled::No)
    if (auto r = kekulize(); !r) return std::unexpected(std::move(r.error()));
  std::vector<int> hydrogens(written, 0);
  size_t total = 0;
  const auto count_hydrogens = [&] {
    total = 0;
    for (size_t i = 0; i < written; ++i) {
      if ((i + 1) % kPollEvery == 0) base::platform::check_interrupt();
      const Atom& atom = g.atom(i);
      if (atom.element < 2) continue;
      hydrogens[i] = implicit_hydrogens(atom, tally[i]);
      total += static_cast<size_t>(hydrogens[i]);
    }
  };
  count_hydrogens();
  bool perceived = false;
  if (settled == Settled::Perceive || settled == Settled::PerceiveIfKekule) {
    const chem::graph::KeptAromatic kept = chem::graph::perceive_keeping_aromatic(g, hydrogens, in_ring);
    perceived = kept.changed;
    if (!kept.kept) {
      if (auto r = kekulize(); !r) return std::unexpected(std::move(r.error()));
      count_hydrogens();
      perceived = chem::graph::perceive_aromaticity(g, hydrogens, in_ring);
    }
  } else if (settled != Settled::Whole && !in_ring.empty()) {
    perceived = chem::graph::perceive_aromaticity(g, hydrogens, in_ring);
  }
  if (perceived) count_perceived(g, tally);
  for (size_t i = 0; i < written; ++i) {
    if ((i + 1) % kPollEvery == 0) base::platform::check_interrupt();
    if (g.atom(i).element >= 2) g.atom(i).hybridization = hybridization_of(g, static_cast<Index>(i), tally, in_ring);
  }
  g.reserve(written + total, g.bond_count() + total);
  std::vector<Index> first_h(written + 1);
  // The owner of each hydrogen in order, written a few slots at a time past
  // the end and overwritten by the next atom's: a loop of zero to three
  // turns per atom is a branch no predictor learns.
  std::vector<Index> owner(total + kOwnerSlots);
  size_t at = 0;
  for (size_t i = 0; i < written; ++i) {
    first_h[i] = static_cast<Index>(written + at);
    const auto count = static_cast<size_t>(hydrogens[i]);
    if (count > kOwnerSlots) [[unlikely]] {
      std::fill_n(owner.begin() + static_cast<std::ptrdiff_t>(at), count, static_cast<Index>(i));
    } else {
      for (size_t k = 0; k < kOwnerSlots; ++k) owner[at + k] = static_cast<Index>(i);
    }
    at += count;
  }
  first_h[written] = static_cast<Index>(written + total);
  Atom hydrogen;
  hydrogen.element = 1;
  hydrogen.hybridization = Hybridization::Unknown;
  for (size_t k = 0; k < total; ++k) {
    const Index h = g.add_atom(hydrogen);
    g.add_bond(owner[k], h, Bond{});
  }
  return first_h;
}

// Hydrogens stand right after the preceding atom (first when there is none).
// An atom with three neighbours and no hydrogen (a sulfoxide S, a phosphine P,
// a bridgehead N) gets its lone pair, entered as the atom itself, right after
// its first written neighbour, preceding or not: so "[S@](C)(=O)c1ccccc1" is
// the configuration of "C[S@](=O)c1ccccc1", as RDKit reads both.
void insert_hydrogens(chem::smiles::ParserState& s, const std::vector<Index>& first_h) {
  for (size_t k = 0; k < s.written.size(); ++k) {
    auto& w = s.written[k];
    const Index count = first_h[w.atom + 1] - first_h[w.atom];
    if (count == 0 && w.neighbors.size() == 3) {
      w.neighbors.insert(w.neighbors.begin() + 1, w.atom);
      continue;
    }
    const auto at = w.neighbors.insert(w.neighbors.begin() + (s.preceded[k] ? 1 : 0), count, Index{0});
    std::iota(at, at + count, first_h[w.atom]);
  }
}

// Which bonds of the written graph lie on a cycle (empty without bonds).
std::vector<uint8_t> written_ring_bonds(const MolGraph& g) {
  if (g.bond_count() == 0) return {};
  std::vector<std::pair<uint32_t, uint32_t>> ends;
  ends.reserve(g.bond_count());
  for (size_t e = 0; e < g.bond_count(); ++e) ends.push_back(g.endpoints(e));
  return chem::graph::ring_bond_flags(g.atom_count(), ends);
}

// Aromaticity belongs to rings: an aromatic bond on no ring (a biaryl link
// written without a symbol) is single, as the bonding says.
void single_bonds_off_rings(MolGraph& g, std::span<const uint8_t> in_ring) {
  for (size_t e = 0; e < g.bond_count(); ++e) {
    BondOrder& order = g.bond(e).order;
    order = (order == BondOrder::Aromatic) & !in_ring[e] ? BondOrder::Single : order;
  }
}

Index find_root(std::vector<Index>& parent, Index x) {
  while (parent[x] != x) {
    parent[x] = parent[parent[x]];
    x = parent[x];
  }
  return x;
}

size_t count_components(const MolGraph& g) {
  const size_t n = g.atom_count();
  std::vector<Index> parent(n);
  std::vector<uint8_t> rank(n, 0);
  std::iota(parent.begin(), parent.end(), Index{0});
  size_t components = n;
  for (size_t e = 0; e < g.bond_count(); ++e) {
    auto [a, b] = g.endpoints(e);
    a = find_root(parent, a);
    b = find_root(parent, b);
    if (a == b) continue;
    if (rank[a] < rank[b]) std::swap(a, b);
    parent[b] = a;
    if (rank[a] == rank[b]) ++rank[a];
    --components;
  }
  return components;
}

// Atom → component number, components numbered in order of their smallest atom.
std::vector<Index> number_components(const MolGraph& g, size_t& count) {
  const size_t n = g.atom_count();
  std::vector<Index> component(n, MolGraph::kNone);
  std::vector<Index> queue;
  queue.reserve(n);
  count = 0;
  for (size_t start = 0; start < n; ++start) {
    if (component[start] != MolGraph::kNone) continue;
    const auto c = static_cast<Index>(count++);
    component[start] = c;
    queue.assign(1, static_cast<Index>(start));
    for (size_t head = 0; head < queue.size(); ++head)
      g.for_each_incident(queue[head], [&](Index, Index other) {
        if (component[other] == MolGraph::kNone) {
          component[other] = c;
          queue.push_back(other);
        }
      });
  }
  return component;
}

// Rebuilds the graph from the largest fragment (ties: the one whose smallest
// atom index is largest), keeping atom and bond order; returns old → new
// index (kNone for dropped atoms).
std::vector<Index> keep_largest_fragment(MolGraph& g) {
  size_t count = 0;
  const std::vector<Index> component = number_components(g, count);
  std::vector<size_t> sizes(count, 0);
  for (const Index c : component) ++sizes[c];
  size_t best = 0;
  for (size_t c = 1; c < count; ++c)
    if (sizes[c] >= sizes[best]) best = c;

  std::vector<Index> renumber(g.atom_count(), MolGraph::kNone);
  MolGraph kept;
  kept.reserve(sizes[best], g.bond_count());
  for (size_t i = 0; i < g.atom_count(); ++i)
    if (component[i] == best) renumber[i] = kept.add_atom(g.atom(i));
  for (size_t e = 0; e < g.bond_count(); ++e) {
    const auto [a, b] = g.endpoints(e);
    if (renumber[a] != MolGraph::kNone && renumber[b] != MolGraph::kNone)
      kept.add_bond(renumber[a], renumber[b], g.bond(e));
  }
  g = std::move(kept);
  return renumber;
}

void renumber_written(std::vector<WrittenNeighbors>& written, const std::vector<Index>& renumber) {
  std::vector<WrittenNeighbors> kept;
  for (auto& w : written) {
    if (renumber[w.atom] == MolGraph::kNone) continue;
    w.atom = renumber[w.atom];
    for (Index& n : w.neighbors) n = renumber[n];
    kept.push_back(std::move(w));
  }
  written = std::move(kept);
}

}  // namespace

std::expected<Molecule, std::string> Molecule::from_smiles(std::string_view smiles) {
  chem::smiles::ParserState state;
  state.text = smiles;
  // Heavy atoms never outnumber the bytes; hydrogens at most triple them.
  state.graph.reserve(smiles.size() * 2, smiles.size() * 2);
  if (auto r = chem::smiles::parse(state); !r) return std::unexpected(std::move(r.error()));
  const std::vector<uint8_t> in_ring = written_ring_bonds(state.graph);
  single_bonds_off_rings(state.graph, in_ring);

  const auto first_h = complete_atoms(state.graph, in_ring);
  if (!first_h) return std::unexpected(first_h.error());
  insert_hydrogens(state, *first_h);

  Molecule m;
  m.smiles = std::string(smiles);
  if (state.unbonded > 1 && count_components(state.graph) > 1)
    renumber_written(state.written, keep_largest_fragment(state.graph));
  m.graph = std::move(state.graph);
  m.written_neighbors = std::move(state.written);
  return m;
}

}  // namespace tessanor
