#pragma once
// Kekulé structures of rings written in lowercase, wholly or partly. A
// lowercase atom says "one of my aromatic bonds is double" without saying
// which; only a structure that places one double bond at each such atom, never
// beside a written one, tells how many hydrogens the atom carries and whether
// the ring is aromatic at all. Finding it is a matching problem: pair every
// atom that needs a double bond with a neighbour over a bond that may take one.
// Rings hold odd cycles (pyrrole, azulene), so pairs are completed by
// augmenting paths with blossom contraction, one connected group at a time,
// after a greedy start that already pairs almost every atom of a real molecule.
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "chem/graph/molecule.hpp"

namespace tessanor::chem::graph {

enum class PiRole : uint8_t {
  None,   // takes no part
  Needs,  // must get exactly one double bond
  May,    // may get one or stay without (the wildcard atom `*`)
};

// Pairs every atom with role Needs with one neighbour of role Needs or May,
// over a bond e with `pairable[e]` set; no atom is in two pairs. Returns each
// atom's partner (MolGraph::kNone where unpaired), or, when no such pairing
// exists, the smallest index of an atom with role Needs that the pairing found
// leaves alone. The pairing depends only on the graph and its order.
std::expected<std::vector<MolGraph::Index>, MolGraph::Index> kekule_partners(const MolGraph& g,
                                                                               std::span<const PiRole> role,
                                                                               std::span<const uint8_t> pairable);

}  // namespace tessanor::chem::graph
