/*
 * Runs ring_bond_flags on hand-made bond lists and compares its result with one expected flag per
 * bond, 1 where the bond lies on a cycle and 0 elsewhere. Flags keep the order of the input bonds,
 * so a bond that cannot be used still occupies its place.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "chem/graph/ring_bonds.hpp"

namespace tessanor::chem::graph {
namespace {

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

struct RingBondCase {
  const char* what;
  size_t atoms;
  Pairs bonds;
  std::vector<uint8_t> in_ring;
};

class RingBondFlags : public ::testing::TestWithParam<RingBondCase> {};

TEST_P(RingBondFlags, MarkExactlyTheBondsOnACycle) {
  const auto& c = GetParam();
  EXPECT_EQ(ring_bond_flags(c.atoms, c.bonds), c.in_ring) << c.what;
}

// A repeated pair counts as a cycle of two bonds, and a self bond as a cycle of one. The bond to
// atom 7 in a two-atom graph is flagged 0 instead of failing.
INSTANTIATE_TEST_SUITE_P(
    Graphs, RingBondFlags,
    ::testing::Values(RingBondCase{"chain", 4, {{0, 1}, {1, 2}, {2, 3}}, {0, 0, 0}},
                      RingBondCase{"triangle with a tail", 4, {{0, 1}, {1, 2}, {2, 0}, {2, 3}}, {1, 1, 1, 0}},
                      // two triangles joined by the bridge 2–3 (a biaryl in small)
                      RingBondCase{"two rings and a link",
                                   6,
                                   {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 5}, {5, 3}},
                                   {1, 1, 1, 0, 1, 1, 1}},
                      RingBondCase{"fused squares", 6, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {2, 4}, {4, 5}, {5, 3}},
                                   {1, 1, 1, 1, 1, 1, 1}},
                      RingBondCase{"repeated pair", 3, {{0, 1}, {1, 0}, {1, 2}}, {1, 1, 0}},
                      RingBondCase{"self bond", 2, {{0, 0}, {0, 1}}, {1, 0}},
                      RingBondCase{"atom out of range", 2, {{0, 1}, {1, 7}}, {0, 0}},
                      RingBondCase{"two components", 6, {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}}, {1, 1, 1, 0, 0}},
                      RingBondCase{"empty", 0, {}, {}}));

// A search recursing once per atom would go 200000 calls deep here. The open chain has n − 1
// bonds, all 0; the one closing bond turns all n flags to 1.
TEST(RingBondFlags, LongChainClosedIntoOneRingNeedsNoDeepStack) {
  constexpr uint32_t n = 200000;
  Pairs bonds;
  for (uint32_t i = 0; i + 1 < n; ++i) bonds.emplace_back(i, i + 1);
  EXPECT_EQ(ring_bond_flags(n, bonds), std::vector<uint8_t>(n - 1, 0));
  bonds.emplace_back(n - 1, 0);
  EXPECT_EQ(ring_bond_flags(n, bonds), std::vector<uint8_t>(n, 1));
}

}  // namespace
}  // namespace tessanor::chem::graph
