// Backtracking enumeration of SMARTS embeddings.
//
// The order in which query atoms are mapped depends on the pattern alone (the
// lowest-index unmapped query atom bonded to a mapped one, anchored at the
// first mapped atom of its adjacency list), so it is worked out once per
// pattern as a plan; the search itself is an explicit-stack loop, so a long
// pattern cannot exhaust the call stack.
#include "chem/smarts/matcher.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "base/platform/interrupt.hpp"
#include "chem/graph/paths.hpp"
#include "chem/graph/shape.hpp"

namespace tessanor::chem::smarts {
namespace detail {

using Index = MolGraph::Index;

// The molecule as one search reads it: neighbour lists in neighbour order and
// the per-atom counts the primitives ask for, worked out once per search.
struct Target {
  const MolGraph& graph;
  const SmartsRingContext* ring;
  std::vector<Index> adj_start;                // n + 1 offsets into adj
  std::vector<std::pair<Index, Index>> adj;    // (neighbour, bond)
  std::vector<uint8_t> aromatic;               // has an aromatic bond
  std::vector<uint32_t> hydrogens, degree, heavy_degree;
  std::vector<uint8_t> ring_bond;              // per bond, with a ring context
  std::vector<uint32_t> ring_bonds, ring_count;  // per atom, with a ring context
  bool multi_edges = false;

  Target(const MolGraph& m, const SmartsRingContext* r) : graph(m), ring(r) {
    const MolGraph& g = graph;
    const size_t n = g.atom_count();
    adj_start.assign(n + 1, 0);
    adj.reserve(2 * g.bond_count());
    aromatic.assign(n, 0);
    hydrogens.assign(n, 0);
    degree.assign(n, 0);
    heavy_degree.assign(n, 0);
    std::vector<Index> seen(n, MolGraph::kNone);
    for (Index a = 0; a < n; ++a) {
      adj_start[a] = static_cast<Index>(adj.size());
      g.for_each_incident(a, [&](Index e, Index other) {
        adj.emplace_back(other, e);
        if (g.bond(e).order == BondOrder::Aromatic) aromatic[a] = 1;
        ++degree[a];
        if (g.atom(other).element == 1) ++hydrogens[a];
        else ++heavy_degree[a];
        if (seen[other] == a) multi_edges = true;
        seen[other] = a;
      });
    }
    adj_start[n] = static_cast<Index>(adj.size());
    if (ring != nullptr) build_ring_data();
  }

  void build_ring_data() {
    const MolGraph& g = graph;
    const size_t n = g.atom_count();
    // A bond is a ring bond when its two atoms follow each other in a ring
    // (atoms_share_ring); marking every bond between consecutive ring atoms
    // gives the same flags in one walk over the rings.
    ring_bond.assign(g.bond_count(), 0);
    for (const auto& r : ring->rings)
      for (size_t i = 0; i < r.size(); ++i) {
        const size_t x = r[i], y = r[(i + 1) % r.size()];
        if (x >= n || y >= n) continue;
        for (Index k = adj_start[x]; k < adj_start[x + 1]; ++k)
          if (adj[k].first == y) ring_bond[adj[k].second] = 1;
      }
    ring_bonds.assign(n, 0);
    for (size_t a = 0; a < n; ++a)
      for (Index k = adj_start[a]; k < adj_start[a + 1]; ++k) ring_bonds[a] += ring_bond[adj[k].second];
    ring_count.assign(n, 0);
    for (const auto& r : ring->rings)
      for (size_t a : r)
        if (a < n) ++ring_count[a];
  }

  // The first bond between a and c in a's neighbour order, or kNone.
  Index first_bond(size_t a, size_t c) const {
    for (Index k = adj_start[a]; k < adj_start[a + 1]; ++k)
      if (adj[k].first == c) return adj[k].second;
    return MolGraph::kNone;
  }

  bool in_ring(size_t a) const { return ring != nullptr && a < ring->in_ring.size() && ring->in_ring[a]; }
  const std::vector<size_t>* sizes(size_t a) const {
    return ring != nullptr && a < ring->ring_sizes.size() ? &ring->ring_sizes[a] : nullptr;
  }
};

// One step of a plan: map query atom u next to the atom of `anchor` through
// query bond `bond`, then check the bonds to the other mapped query atoms.
struct Step {
  size_t u = 0;
  size_t anchor = 0;
  size_t bond = 0;
  std::vector<std::pair<size_t, size_t>> closures;  // (mapped query atom, query bond)
};

struct Plan {
  bool connected = true;     // every query atom reachable from query atom 0
  std::vector<Step> steps;   // steps[d] maps the query atom of depth d; steps[0] is unused
};

Plan make_plan(const SmartsPattern& p) {
  const size_t q = p.atoms.size();
  std::vector<std::vector<std::pair<size_t, size_t>>> adjacency(q);
  for (size_t k = 0; k < p.bonds.size(); ++k) {
    const auto& b = p.bonds[k];
    if (b.first >= q || b.second >= q) continue;
    adjacency[b.first].emplace_back(b.second, k);
    adjacency[b.second].emplace_back(b.first, k);
  }
  Plan plan;
  plan.steps.resize(std::max<size_t>(q, 1));
  std::vector<uint8_t> mapped(q, 0);
  if (q > 0) mapped[0] = 1;
  for (size_t d = 1; d < q; ++d) {
    Step* step = nullptr;
    for (size_t u = 0; u < q && step == nullptr; ++u) {
      if (mapped[u]) continue;
      for (const auto& [w, k] : adjacency[u]) {
        if (!mapped[w]) continue;
        step = &plan.steps[d];
        *step = Step{u, w, k, {}};
        break;
      }
    }
    if (step == nullptr) {
      plan.connected = false;
      plan.steps.clear();
      return plan;
    }
    for (const auto& [w, k] : adjacency[step->u])
      if (w != step->anchor && mapped[w]) step->closures.emplace_back(w, k);
    mapped[step->u] = 1;
  }
  return plan;
}

// The plans of a pattern and of every recursive sub-pattern inside it, the
// sub-patterns keyed by address (shared by every copy of the pattern).
struct PlanSet {
  Plan root;
  std::vector<std::pair<const SmartsPattern*, Plan>> recursive;

  explicit PlanSet(const SmartsPattern& p) : root(make_plan(p)) { add_recursive(p); }

  const Plan* find(const SmartsPattern* p) const {
    for (const auto& [pattern, plan] : recursive)
      if (pattern == p) return &plan;
    return nullptr;
  }

 private:
  void add_recursive(const SmartsPattern& p) {
    for (const auto& a : p.atoms) add_recursive(a.query);
  }
  void add_recursive(const AtomQuery& q) {
    if (q.kind == AtomQueryKind::Recursive && q.pattern && find(q.pattern.get()) == nullptr) {
      recursive.emplace_back(q.pattern.get(), make_plan(*q.pattern));
      add_recursive(*q.pattern);
    }
    for (const auto& m : q.members) add_recursive(m);
  }
};

}  // namespace detail

namespace {

using detail::Index;
using detail::make_plan;
using detail::Plan;
using detail::PlanSet;
using detail::Step;
using detail::Target;

// `ring_within(upper)`: the atoms of the smallest ring through the bond, when
// it has at most `upper`; nothing otherwise, or where the bond is not known.
template <class IsRingBond, class RingWithin>
bool bond_query_holds(BondOrder order, const BondQuery& query, IsRingBond&& is_ring_bond, RingWithin&& ring_within) {
  const BondQuery* q = &query;
  bool negate = false;
  while (q->kind == BondQueryKind::Not) {
    if (q->members.empty()) return negate;  // a malformed Not: "not anything"
    negate = !negate;
    q = &q->members.front();
  }
  bool r = false;
  switch (q->kind) {
    case BondQueryKind::Single: r = order == BondOrder::Single; break;
    case BondQueryKind::Double: r = order == BondOrder::Double; break;
    case BondQueryKind::Triple: r = order == BondOrder::Triple; break;
    case BondQueryKind::Aromatic: r = order == BondOrder::Aromatic; break;
    case BondQueryKind::Any: r = true; break;
    case BondQueryKind::Ring: r = is_ring_bond().value_or(false); break;
    case BondQueryKind::NotRing: r = !is_ring_bond().value_or(false); break;
    case BondQueryKind::RingSize: {
      const std::optional<size_t> atoms = ring_within(q->upper);
      r = atoms && *atoms >= q->value;
      break;
    }
    case BondQueryKind::Default: r = order == BondOrder::Single || order == BondOrder::Aromatic; break;
    case BondQueryKind::And:
      r = std::all_of(q->members.begin(), q->members.end(),
                      [&](const BondQuery& m) { return bond_query_holds(order, m, is_ring_bond, ring_within); });
      break;
    case BondQueryKind::Or:
      r = std::any_of(q->members.begin(), q->members.end(),
                      [&](const BondQuery& m) { return bond_query_holds(order, m, is_ring_bond, ring_within); });
      break;
    case BondQueryKind::Not: break;  // stripped above
  }
  return r != negate;
}

class Search {
 public:
  explicit Search(const Target& t) : t_(t) {}
  // Plans made beforehand: `root` for the pattern the search starts from.
  Search(const Target& t, const SmartsPattern& root, const PlanSet* preset) : t_(t), root_(&root), preset_(preset) {}

  bool atom_ok(size_t atom, const AtomQuery& query) {
    const AtomQuery* q = &query;
    bool negate = false;
    while (q->kind == AtomQueryKind::Not) {
      if (q->members.empty()) return negate;  // a malformed Not: "not anything"
      negate = !negate;
      q = &q->members.front();
    }
    return evaluate(atom, *q) != negate;
  }

  // Runs the enumeration with query atom 0 tried on every atom of
  // [first, last) in turn; `emit` returns false to stop. Returns false when
  // stopped.
  template <class Emit>
  bool enumerate(const SmartsPattern& p, size_t first, size_t last, Emit&& emit) {
    const size_t q = p.atoms.size();
    const size_t n = t_.graph.atom_count();
    if (q == 0 || n == 0) return true;
    const Plan& plan = plan_of(p);
    if (!plan.connected) return true;
    // The working arrays wait for a first atom to pass: most searches of a
    // pattern library, and most recursive probes, find none.
    std::vector<size_t> mapping;
    std::vector<uint8_t> used;
    std::vector<Index> cursor;
    for (size_t t = first; t < last && t < n; ++t) {
      if (!atom_ok(t, p.atoms[0].query)) continue;
      if (mapping.empty()) {
        mapping.assign(q, 0);
        used.assign(n, 0);
        cursor.assign(q, 0);
      }
      const std::span<const size_t> view(mapping);
      mapping[0] = t;
      if (q == 1) {
        if (!emit(view)) return false;
        continue;
      }
      used[t] = 1;
      size_t d = 1;
      cursor[1] = t_.adj_start[mapping[plan.steps[1].anchor]];
      while (d > 0) {
        // Embeddings can be exponential in the pattern size; a stop request
        // is honoured every 2^16 backtracking steps.
        if ((++steps_ & 0xFFFF) == 0) base::platform::check_interrupt();
        const Step& s = plan.steps[d];
        const size_t a = mapping[s.anchor];
        const Index end = t_.adj_start[a + 1];
        bool deeper = false;
        while (cursor[d] < end) {
          auto [c, e] = t_.adj[cursor[d]++];
          if (used[c]) continue;
          if (t_.multi_edges) e = t_.first_bond(a, c);
          if (!bond_ok(e, p.bonds[s.bond].query)) continue;
          if (!atom_ok(c, p.atoms[s.u].query)) continue;
          if (!closures_ok(s, c, mapping, p)) continue;
          mapping[s.u] = c;
          if (d + 1 == q) {
            if (!emit(view)) return false;
            continue;
          }
          used[c] = 1;
          ++d;
          cursor[d] = t_.adj_start[mapping[plan.steps[d].anchor]];
          deeper = true;
          break;
        }
        if (deeper) continue;
        --d;
        if (d > 0) used[mapping[plan.steps[d].u]] = 0;
      }
      used[t] = 0;
    }
    return true;
  }

 private:
  bool bond_ok(Index e, const BondQuery& query) const {
    const auto ring_bond = [&]() -> std::optional<bool> {
      if (t_.ring == nullptr) return std::nullopt;
      return t_.ring_bond[e] != 0;
    };
    // The detour round the bond, searched only when a row asks: no ring
    // context holds every bond's smallest ring.
    const auto ring_within = [&](size_t upper) -> std::optional<size_t> {
      if (upper < 3) return std::nullopt;
      const auto [u, v] = t_.graph.endpoints(e);
      const auto around = graph::shortest_path_avoiding_two(t_.graph, u, v, u, v, upper - 1);
      if (!around) return std::nullopt;
      return *around + 1;
    };
    return bond_query_holds(t_.graph.bond(e).order, query, ring_bond, ring_within);
  }

  bool closures_ok(const Step& s, size_t c, const std::vector<size_t>& mapping, const SmartsPattern& p) const {
    for (const auto& [w, k] : s.closures) {
      const Index e = t_.first_bond(c, mapping[w]);
      if (e == MolGraph::kNone || !bond_ok(e, p.bonds[k].query)) return false;
    }
    return true;
  }

  bool has_ring_size(size_t atom, auto&& pred) const {
    const auto* sizes = t_.sizes(atom);
    return sizes != nullptr && std::any_of(sizes->begin(), sizes->end(), pred);
  }

  bool evaluate(size_t atom, const AtomQuery& q) {
    const Atom& at = t_.graph.atom(atom);
    switch (q.kind) {
      case AtomQueryKind::Any: return true;
      case AtomQueryKind::AliphaticElement: return at.element == q.value && !t_.aromatic[atom];
      case AtomQueryKind::AromaticElement: return at.element == q.value && t_.aromatic[atom];
      case AtomQueryKind::Aromatic: return t_.aromatic[atom] != 0;
      case AtomQueryKind::Aliphatic: return t_.aromatic[atom] == 0;
      case AtomQueryKind::AtomicNumber: return at.element == q.value;
      case AtomQueryKind::HydrogenCount: return t_.hydrogens[atom] == q.value;
      case AtomQueryKind::TotalConnections: return t_.degree[atom] == q.value;
      case AtomQueryKind::HeavyDegree: return t_.heavy_degree[atom] == q.value;
      case AtomQueryKind::RingConnectivity: return t_.ring != nullptr && t_.ring_bonds[atom] == q.value;
      case AtomQueryKind::InRing: return t_.in_ring(atom);
      case AtomQueryKind::RingSize: return has_ring_size(atom, [&](size_t s) { return s == q.value; });
      case AtomQueryKind::RingSizeRange:
        return has_ring_size(atom, [&](size_t s) { return q.value <= s && s <= q.upper; });
      case AtomQueryKind::RingSizeAtLeast: return has_ring_size(atom, [&](size_t s) { return s >= q.value; });
      case AtomQueryKind::Charge: return at.formal_charge == q.charge;
      case AtomQueryKind::Hybrid:
        switch (q.value) {
          case 1: return at.hybridization == Hybridization::SP;
          case 2: return at.hybridization == Hybridization::SP2;
          case 3: return at.hybridization == Hybridization::SP3;
          default: return false;
        }
      case AtomQueryKind::LonePairs: return graph::lone_pairs(t_.graph, static_cast<Index>(atom)) == q.value;
      case AtomQueryKind::RingCount:
        return t_.ring != nullptr ? t_.ring_count[atom] == q.value : q.value == 0;
      case AtomQueryKind::ChiralTag: return at.chirality == q.chirality;
      case AtomQueryKind::Recursive: return recursive(atom, q);
      case AtomQueryKind::And:
        for (const AtomQuery& m : q.members)
          if (!atom_ok(atom, m)) return false;
        return true;
      case AtomQueryKind::Or:
        for (const AtomQuery& m : q.members)
          if (atom_ok(atom, m)) return true;
        return false;
      case AtomQueryKind::Not: return false;  // stripped by atom_ok
    }
    return false;
  }

  // A recursive primitive depends only on the atom (the inner search has its
  // own used set), so its answer is kept for the rest of this search.
  bool recursive(size_t atom, const AtomQuery& q) {
    if (!q.pattern || q.pattern->atoms.empty()) return false;
    auto it = std::find_if(memo_.begin(), memo_.end(), [&](const auto& m) { return m.first == &q; });
    if (it == memo_.end()) {
      memo_.emplace_back(&q, std::vector<int8_t>(t_.graph.atom_count(), -1));
      it = memo_.end() - 1;
    }
    const size_t slot = static_cast<size_t>(it - memo_.begin());
    if (memo_[slot].second[atom] < 0) {
      bool found = false;
      enumerate(*q.pattern, atom, atom + 1, [&](std::span<const size_t>) {
        found = true;
        return false;
      });
      memo_[slot].second[atom] = found ? 1 : 0;  // memo_ may have grown: index again
    }
    return memo_[slot].second[atom] == 1;
  }

  const Plan& plan_of(const SmartsPattern& p) {
    if (preset_ != nullptr) {
      if (&p == root_) return preset_->root;
      if (const Plan* plan = preset_->find(&p)) return *plan;
    }
    for (const auto& [pattern, plan] : plans_)
      if (pattern == &p) return *plan;
    plans_.emplace_back(&p, std::make_unique<const Plan>(make_plan(p)));
    return *plans_.back().second;
  }

  const Target& t_;
  const SmartsPattern* root_ = nullptr;
  const PlanSet* preset_ = nullptr;
  uint64_t steps_ = 0;
  // Each plan on the heap: references stay valid across nested searches, and
  // a search given its plans allocates nothing here.
  std::vector<std::pair<const SmartsPattern*, std::unique_ptr<const Plan>>> plans_;
  std::vector<std::pair<const AtomQuery*, std::vector<int8_t>>> memo_;
};

}  // namespace

bool bond_query_uses_kinds(const BondQuery& query) {
  if (query.kind == BondQueryKind::Ring || query.kind == BondQueryKind::NotRing) return true;
  return std::any_of(query.members.begin(), query.members.end(), bond_query_uses_kinds);
}

bool query_uses_primitive_kinds(const AtomQuery& query) {
  switch (query.kind) {
    case AtomQueryKind::RingConnectivity:
    case AtomQueryKind::InRing:
    case AtomQueryKind::RingSize:
    case AtomQueryKind::RingSizeRange:
    case AtomQueryKind::RingSizeAtLeast:
    case AtomQueryKind::RingCount: return true;
    case AtomQueryKind::Recursive: return query.pattern && pattern_uses_ring_context(*query.pattern);
    default: return std::any_of(query.members.begin(), query.members.end(), query_uses_primitive_kinds);
  }
}

bool pattern_uses_ring_context(const SmartsPattern& pattern) {
  return std::any_of(pattern.atoms.begin(), pattern.atoms.end(),
                     [](const QueryAtom& a) { return query_uses_primitive_kinds(a.query); }) ||
         std::any_of(pattern.bonds.begin(), pattern.bonds.end(),
                     [](const QueryBond& b) { return bond_query_uses_kinds(b.query); });
}

bool atom_primitive_matches(const Molecule& mol, size_t atom, const AtomQuery& query,
                            const SmartsRingContext* ring_context) {
  if (atom >= mol.graph.atom_count()) return false;
  const Target target(mol.graph, ring_context);
  Search search(target);
  return search.atom_ok(atom, query);
}

namespace matcher {

bool atoms_share_ring(size_t a, size_t b, const std::vector<std::vector<size_t>>& rings) {
  for (const auto& r : rings) {
    const size_t n = r.size();
    for (size_t i = 0; i < n; ++i) {
      const size_t x = r[i], y = r[(i + 1) % n];
      if ((x == a && y == b) || (x == b && y == a)) return true;
    }
  }
  return false;
}

bool bond_matches(BondOrder order, const BondQuery& query, size_t a, size_t b, const SmartsRingContext* ring_context) {
  return bond_query_holds(
      order, query,
      [&]() -> std::optional<bool> {
        if (ring_context == nullptr) return std::nullopt;
        return atoms_share_ring(a, b, ring_context->rings);
      },
      [](size_t) -> std::optional<size_t> { return std::nullopt; });
}

void for_each_match(const Molecule& mol, const SmartsPattern& pattern, const SmartsRingContext* ring_context,
                    const std::function<bool(std::span<const size_t>)>& visit) {
  const Target target(mol.graph, ring_context);
  Search search(target);
  search.enumerate(pattern, 0, mol.graph.atom_count(), visit);
}

namespace {

std::vector<Match> all_matches(const Target& target, const SmartsPattern& pattern, const PlanSet* plans = nullptr) {
  std::vector<Match> out;
  if (pattern.atoms.empty() || target.graph.atom_count() == 0) return out;
  Search search(target, pattern, plans);
  search.enumerate(pattern, 0, target.graph.atom_count(), [&](std::span<const size_t> m) {
    out.emplace_back(m.begin(), m.end());
    return true;
  });
  return out;
}

}  // namespace

std::vector<Match> find_all_matches(const Molecule& mol, const SmartsPattern& pattern,
                                    const SmartsRingContext* ring_context) {
  if (pattern.atoms.empty() || mol.graph.atom_count() == 0) return {};
  return all_matches(Target(mol.graph, ring_context), pattern);
}

PreparedMolecule::PreparedMolecule(const Molecule& mol, const SmartsRingContext* ring_context)
    : PreparedMolecule(mol.graph, ring_context) {}

PreparedMolecule::PreparedMolecule(const MolGraph& graph, const SmartsRingContext* ring_context)
    : target_(std::make_unique<const Target>(graph, ring_context)) {}

PreparedMolecule::~PreparedMolecule() = default;

std::vector<Match> PreparedMolecule::find_all_matches(const SmartsPattern& pattern) const {
  return all_matches(*target_, pattern);
}

std::vector<Match> PreparedMolecule::find_all_matches(const SmartsPattern& pattern, const SearchPlan& plan) const {
  return all_matches(*target_, pattern, plan.plans_.get());
}

SearchPlan::SearchPlan(const SmartsPattern& pattern) : plans_(std::make_shared<const detail::PlanSet>(pattern)) {}

std::optional<Match> find_first_match(const Molecule& mol, const SmartsPattern& pattern,
                                      const SmartsRingContext* ring_context) {
  std::optional<Match> out;
  if (pattern.atoms.empty() || mol.graph.atom_count() == 0) return out;
  const Target target(mol.graph, ring_context);
  Search search(target);
  search.enumerate(pattern, 0, mol.graph.atom_count(), [&](std::span<const size_t> m) {
    out.emplace(m.begin(), m.end());
    return false;
  });
  return out;
}

}  // namespace matcher
}  // namespace tessanor::chem::smarts
