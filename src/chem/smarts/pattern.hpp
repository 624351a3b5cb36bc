#pragma once
// Compiled SMARTS queries. A pattern is a small graph of query atoms and query
// bonds, each carrying an expression tree; it is immutable once parsed and may
// be read by any number of threads at once (recursive `$(...)` sub-patterns are
// shared, never copied or modified).
//
// The dialect is a subset of SMARTS with four additions of its own: ring-size
// ranges `r{n-m}` / `r{-m}` / `r{n-}`, the hybridization primitive `^n`, the
// lone-pair count `Ln` (no element symbol the dialect reads starts with `L`;
// elements beyond the organic subset are written `#n`), and the bond's own
// ring size `@{n}` / `@{n-m}` / `@{-m}` / `@{n-}`: the smallest ring through
// the bond has that many atoms (a ring-fusion atom's other rings do not count).
// Inside brackets `H` is always a hydrogen count, never the element.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chem/graph/molecule.hpp"

namespace tessanor::chem::smarts {

struct SmartsPattern;

enum class AtomQueryKind : uint8_t {
  Any,
  AliphaticElement,  // value: atomic number; no aromatic bond
  AromaticElement,   // value: atomic number; at least one aromatic bond
  Aromatic,
  Aliphatic,
  AtomicNumber,       // value
  HydrogenCount,      // value: hydrogen neighbours
  TotalConnections,   // value: neighbours, hydrogens included
  HeavyDegree,        // value: non-hydrogen neighbours
  RingConnectivity,   // value: ring bonds
  InRing,
  RingSize,           // value
  RingSizeRange,      // value ≤ size ≤ upper
  RingSizeAtLeast,    // value
  Charge,             // charge
  Hybrid,             // value: 1 SP, 2 SP2, 3 SP3
  LonePairs,          // value: the atom's lone pairs as the chemistry counts them (graph::lone_pairs:
                      // valence electrons less bond orders and charge, halved; 0 off the p block)
  RingCount,          // value: rings of the ring list holding the atom
  ChiralTag,          // chirality
  Recursive,          // pattern
  And,                // members
  Or,                 // members
  Not,                // members[0]
};

struct AtomQuery {
  AtomQueryKind kind = AtomQueryKind::Any;
  uint8_t value = 0;
  uint8_t upper = 0;
  int8_t charge = 0;
  Chirality chirality = Chirality::None;
  std::vector<AtomQuery> members;
  std::shared_ptr<const SmartsPattern> pattern;
};

enum class BondQueryKind : uint8_t {
  Single,
  Double,
  Triple,
  Aromatic,
  Any,
  Ring,
  NotRing,
  RingSize,  // value ≤ atoms of the smallest ring through the bond ≤ upper
  Default,  // single or aromatic; also every ring-closure bond
  And,
  Or,
  Not,  // members[0]
};

struct BondQuery {
  BondQueryKind kind = BondQueryKind::Default;
  std::vector<BondQuery> members;
  uint8_t value = 0;  // RingSize
  uint8_t upper = 0;  // RingSize
};

struct QueryAtom {
  AtomQuery query;
  std::optional<uint8_t> map;  // only for a bracket atom written with ":n"
};

struct QueryBond {
  BondQuery query;
  size_t first = 0;   // the preceding atom, or the atom that opened the ring digit
  size_t second = 0;  // the new atom, or the atom that closed the ring digit
};

struct SmartsPattern {
  std::vector<QueryAtom> atoms;  // in the order written
  std::vector<QueryBond> bonds;  // in the order created
};

// Structural equality; recursive sub-patterns compare by content.
bool operator==(const AtomQuery& a, const AtomQuery& b);
bool operator==(const BondQuery& a, const BondQuery& b);
bool operator==(const QueryAtom& a, const QueryAtom& b);
bool operator==(const QueryBond& a, const QueryBond& b);
bool operator==(const SmartsPattern& a, const SmartsPattern& b);

// Branches, `!` and `$(...)` may nest this deep in one text (inner texts
// included); deeper input is refused rather than allowed to exhaust the stack.
// Parsing and matching the deepest `$(...)` nesting takes about 1.5 KB of
// stack per level in an optimised build and several times that under the
// sanitizers, so the bound keeps it well inside a 512 KB thread stack (the
// macOS default for secondary threads); real patterns nest a few levels.
inline constexpr size_t kMaxNesting = 256;

// Compiles a SMARTS text; an empty text gives a pattern without atoms. Errors
// carry 0-based byte positions, inside `$(...)` relative to the inner text.
std::expected<SmartsPattern, std::string> parse_smarts(std::string_view text);

}  // namespace tessanor::chem::smarts
