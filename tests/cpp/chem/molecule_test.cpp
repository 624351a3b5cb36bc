#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "chem/graph/molecule.hpp"

namespace tessanor {
namespace {

using Index = MolGraph::Index;

// Atom 0 first endpoint of bonds 0 (self), 1, 3; second endpoint of 2 and 4
// (a second bond to atom 1). Expected: first-endpoint bonds newest first
// (3→2, 1→1, 0→0 self), then second-endpoint bonds newest first (4→1, 2→2),
// the self-bond not repeated.
TEST(MolGraph, NeighbourOrderVisitsSelfBondOnceAndKeepsParallelBonds) {
  MolGraph g;
  for (int i = 0; i < 4; ++i) g.add_atom(Atom{6});
  g.add_bond(0, 0, {});
  g.add_bond(0, 1, {});
  g.add_bond(2, 0, {});
  g.add_bond(0, 3, {});
  g.add_bond(1, 0, {});
  EXPECT_EQ(g.neighbors(0), (std::vector<Index>{3, 1, 0, 1, 2}));
  EXPECT_EQ(g.degree(0), 5u);
  EXPECT_EQ(g.neighbors(1), (std::vector<Index>{0, 0}));
  EXPECT_EQ(g.find_bond(0, 1), 1u);
}

TEST(MolGraph, AddBondRefusesMissingAtoms) {
  MolGraph g;
  g.add_atom(Atom{6});
  EXPECT_THROW(g.add_bond(0, 1, {}), std::out_of_range);
  EXPECT_THROW(g.add_bond(7, 0, {}), std::out_of_range);
  EXPECT_EQ(g.bond_count(), 0u);
  EXPECT_EQ(g.add_bond(0, 0, {}), 0u);
}

}  // namespace
}  // namespace tessanor
