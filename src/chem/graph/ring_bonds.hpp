#pragma once
// Which bonds lie on a cycle: a bond is a ring bond unless removing it splits
// its component (a bridge). One depth-first pass, linear in atoms + bonds, with
// an explicit stack so a long chain cannot exhaust the call stack.
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace tessanor::chem::graph {

// One flag per entry of `bonds` (pairs of atom indices below `atom_count`);
// a repeated pair or an atom bonded to itself counts as a cycle. Pairs naming
// an atom outside the range are flagged as not in a ring and otherwise ignored.
std::vector<uint8_t> ring_bond_flags(size_t atom_count, std::span<const std::pair<uint32_t, uint32_t>> bonds);

}  // namespace tessanor::chem::graph
