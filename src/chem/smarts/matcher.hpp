#pragma once
// Substructure search of a compiled SmartsPattern in a Molecule (hydrogens are
// explicit atoms and take part like any other atom).
//
// Compile once, match many: a pattern and a ring context are read-only during
// a search, so both may be shared by any number of concurrent searches. Every
// search owns its working data; nothing here has mutable static state.
//
// Match order: by the molecule atom of query atom 0 ascending, then depth
// first in the molecule's neighbour order. Every embedding is reported, also
// those that differ only by a symmetry of the pattern.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "chem/graph/molecule.hpp"
#include "chem/smarts/pattern.hpp"

namespace tessanor::chem::smarts {

namespace detail {
struct Target;   // the molecule as a search reads it (matcher.cpp)
struct PlanSet;  // a pattern's mapping order, with its recursive sub-patterns' (matcher.cpp)
}  // namespace detail

// Ring data for the ring primitives, built once per molecule.
struct SmartsRingContext {
  std::vector<bool> in_ring;                    // per atom
  std::vector<std::vector<size_t>> ring_sizes;  // per atom, each size once, in the order first added
  std::vector<std::vector<size_t>> rings;       // the ring finder's list, unchanged
};

// Entry i is the molecule atom that query atom i was mapped to.
using Match = std::vector<size_t>;

// True when the expression needs a ring context (ring primitives anywhere,
// also inside recursive sub-patterns).
bool query_uses_primitive_kinds(const AtomQuery& query);
bool bond_query_uses_kinds(const BondQuery& query);
// Either of the two for some atom or bond of the pattern.
bool pattern_uses_ring_context(const SmartsPattern& pattern);

// Whether one atom of the molecule satisfies an atom expression.
bool atom_primitive_matches(const Molecule& mol, size_t atom, const AtomQuery& query,
                            const SmartsRingContext* ring_context);

namespace matcher {

SmartsRingContext build_ring_context(const Molecule& mol);
SmartsRingContext build_ring_context(const MolGraph& graph);

// Some ring of the list holds a and b at consecutive positions (last and first
// counting as consecutive): the ring-bond test of the ring primitives.
bool atoms_share_ring(size_t a, size_t b, const std::vector<std::vector<size_t>>& rings);

bool bond_matches(BondOrder order, const BondQuery& query, size_t a, size_t b, const SmartsRingContext* ring_context);

// Every match, in match order. Without a ring context the ring primitives
// answer as for an atom in no ring (see AtomQueryKind).
std::vector<Match> find_all_matches(const Molecule& mol, const SmartsPattern& pattern,
                                    const SmartsRingContext* ring_context = nullptr);

// A molecule read once for many patterns: find_all_matches gives what the
// free function does for the same molecule and ring context, without
// building the neighbour lists and per-atom counts again for each pattern
// (a torsion library's patterns spent 6-7 % of a drug-sized embedding on
// that). The molecule and the ring context must outlive it.
class SearchPlan;

class PreparedMolecule {
 public:
  PreparedMolecule(const Molecule& mol, const SmartsRingContext* ring_context);
  // A bare graph: the search reads nothing of a Molecule but its graph.
  PreparedMolecule(const MolGraph& graph, const SmartsRingContext* ring_context);
  ~PreparedMolecule();
  PreparedMolecule(const PreparedMolecule&) = delete;
  PreparedMolecule& operator=(const PreparedMolecule&) = delete;

  std::vector<Match> find_all_matches(const SmartsPattern& pattern) const;
  // The same matches, in the same order, with the pattern's mapping order
  // taken from `plan` instead of worked out again.
  std::vector<Match> find_all_matches(const SmartsPattern& pattern, const SearchPlan& plan) const;

 private:
  std::unique_ptr<const detail::Target> target_;
};

// A pattern's mapping order (its own and its recursive sub-patterns'), worked
// out once for a pattern searched in many molecules: a search builds it
// otherwise, which cost a torsion library about 3 % of a small molecule's
// embedding. It depends on the pattern alone and stays valid for copies of the
// pattern (their sub-patterns are shared); a default-made plan holds nothing,
// and a search given it works the order out as usual.
class SearchPlan {
 public:
  SearchPlan() = default;
  explicit SearchPlan(const SmartsPattern& pattern);

 private:
  friend class PreparedMolecule;
  std::shared_ptr<const detail::PlanSet> plans_;
};

// The first match in match order, found without enumerating the others.
std::optional<Match> find_first_match(const Molecule& mol, const SmartsPattern& pattern,
                                      const SmartsRingContext* ring_context = nullptr);

// Calls `visit` with each match in match order until it returns false.
void for_each_match(const Molecule& mol, const SmartsPattern& pattern, const SmartsRingContext* ring_context,
                    const std::function<bool(std::span<const size_t>)>& visit);

}  // namespace matcher
}  // namespace tessanor::chem::smarts
