/*
 * Parses small molecules from SMILES and checks graph queries on them: shortest paths with atoms
 * left out, small-ring and bridgehead tests, and ideal bond angles. The cases name atoms by index:
 * heavy atoms count from 0 in the order written, and the added hydrogens follow them. Reordering a
 * SMILES string therefore means renumbering its expected atoms. The path queries come in two forms
 * that treat a direct bond differently, and the expected values pin that difference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "chem/graph/molecule.hpp"
#include "chem/graph/paths.hpp"

namespace tessanor::chem::graph {
namespace {

constexpr double kPi = std::numbers::pi;
// Tables hold degrees and ideal_angle returns radians, so expected values are multiplied by this.
constexpr double kDeg = kPi / 180.0;

Molecule mol(const std::string& smiles) {
  auto m = Molecule::from_smiles(smiles);
  EXPECT_TRUE(m.has_value()) << smiles;
  return std::move(*m);
}

// The arguments after the graph are start, goal, avoided atom and the longest path allowed. The
// first check avoids the goal itself with a limit of 0 and still expects 1, because a direct bond
// is answered before either restriction applies. The limit is inclusive: 0 to 2 takes two bonds,
// found with limit 2 and not with 1. Index 99 lies beyond butane's 14 atoms and gives nullopt.
TEST(ShortestPathAvoiding, DirectBondWinsOverLimitAndAvoidedAtom) {
  const Molecule m = mol("CCCC");
  EXPECT_EQ(shortest_path_avoiding(m.graph, 0, 1, 1, 0), 1u);
  EXPECT_EQ(shortest_path_avoiding(m.graph, 0, 2, MolGraph::kNone, 2), 2u);
  EXPECT_EQ(shortest_path_avoiding(m.graph, 0, 2, MolGraph::kNone, 1), std::nullopt);
  EXPECT_EQ(shortest_path_avoiding(m.graph, 0, 3, 1, 8), std::nullopt);  // the only way runs through 1
  EXPECT_EQ(shortest_path_avoiding(m.graph, 99, 3, 1, 8), std::nullopt);
}

struct ThreeRingCase {
  const char* smiles;
  MolGraph::Index atom;
  bool in_ring;
};

class InThreeMemberedRing : public ::testing::TestWithParam<ThreeRingCase> {};

// In the aziridine case N 3 has neighbours 1, 4 and 5, and the bond 4–5 closes the ring. In
// azetidine the ring neighbours 4 and 6 are joined only through 5, so the answer is false.
TEST_P(InThreeMemberedRing, WhenTwoNeighboursAreBonded) {
  const Molecule m = mol(GetParam().smiles);
  EXPECT_EQ(in_three_membered_ring(m.graph, GetParam().atom), GetParam().in_ring);
}

INSTANTIATE_TEST_SUITE_P(
    Molecules, InThreeMemberedRing,
    ::testing::Values(ThreeRingCase{"CC(=O)N1CC1", 3, true},          // aziridine N
                      ThreeRingCase{"CC(=O)N1CC1", 1, false},         // its carbonyl C
                      ThreeRingCase{"CC(=O)N1CCC1", 3, false},        // azetidine N
                      ThreeRingCase{"C1CC1", 0, true},                // cyclopropane
                      ThreeRingCase{"CC(=O)N1C2CCCCC21", 4, true},    // fusion atom of a bicycle
                      ThreeRingCase{"CC(=O)N1C2CCCCC21", 5, false}),  // beside it, six-ring only
    [](const auto& info) { return "Case" + std::to_string(info.index); });

struct BridgeheadCase {
  const char* smiles;
  MolGraph::Index atom;
  bool bridgehead;
};

class IsCageBridgehead : public ::testing::TestWithParam<BridgeheadCase> {};

TEST_P(IsCageBridgehead, WhenEachPairOfNeighboursClosesASmallRingWithoutTheThird) {
  const Molecule m = mol(GetParam().smiles);
  EXPECT_EQ(is_cage_bridgehead(m.graph, GetParam().atom), GetParam().bridgehead);
}

// For quinuclidine's N 2, neighbours 1 and 3 connect by 1-0-5-4-3, four bonds, plus two through N:
// a ring of 6. The pyrrolizidinone shows why the third neighbour must be left out: its rim of 8 is
// no larger than a ring accepted in the nonane case, but it runs through atom 4, N's third
// neighbour.
INSTANTIATE_TEST_SUITE_P(
    Molecules, IsCageBridgehead,
    ::testing::Values(BridgeheadCase{"C1CN2CCC1CC2", 2, true},          // quinuclidine N, rings 6, 6, 6
                      BridgeheadCase{"C1CN2CCC1CC2", 5, false},         // its CH bridgehead: four neighbours
                      BridgeheadCase{"C1CC2CCCN(C1)C2", 6, true},       // 1-azabicyclo[3.3.1]nonane, 8, 6, 6
                      BridgeheadCase{"C1CCN2CCCCC2C1", 3, false},       // quinolizidine N: fused
                      BridgeheadCase{"O=C1CCC2CCCN12", 8, false},       // pyrrolizidinone N: fused, rim of 8
                      BridgeheadCase{"C1CCN2CCCCCC2CCC1", 3, false},    // fused six- and eight-ring
                      BridgeheadCase{"CN1C2CCC1CC2", 1, false},         // a one-atom bridge, not a bridgehead
                      BridgeheadCase{"C1CCN2CCCCCCC(C1)CCC2", 3, false}),  // bicyclo[4.4.4]: rings of ten
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Here the bond's own ends are the avoided pair, and the bond itself does not count as a path:
// benzene's 0–1 gives 5, the way round its ring of 6, and limit 1 gives nullopt.
TEST(ShortestPathAvoidingTwo, GivesSmallestRingThroughBondMinusOne) {
  const Molecule benzene = mol("c1ccccc1");
  EXPECT_EQ(shortest_path_avoiding_two(benzene.graph, 0, 1, 0, 1, 7), 5u);
  EXPECT_EQ(shortest_path_avoiding_two(benzene.graph, 0, 1, 0, 1, 4), std::nullopt);
  EXPECT_EQ(shortest_path_avoiding_two(benzene.graph, 0, 6, 0, 6, 7), std::nullopt);  // C–H bond
  const Molecule naphthalene = mol("c1ccc2ccccc2c1");
  EXPECT_EQ(shortest_path_avoiding_two(naphthalene.graph, 3, 8, 3, 8, 7), 5u);
  const Molecule ethane = mol("CC");
  EXPECT_EQ(shortest_path_avoiding_two(ethane.graph, 0, 1, 0, 1, 7), std::nullopt);
  EXPECT_EQ(shortest_path_avoiding_two(benzene.graph, 0, 1, 0, 1, 1), std::nullopt);
}

struct AngleCase {
  std::string smiles;
  MolGraph::Index centre, a, b;
  double degrees;
};

class IdealAngle : public ::testing::TestWithParam<AngleCase> {};

// Each angle is asked for with its outer atoms in both orders, since the result must not depend on
// which comes first.
TEST_P(IdealAngle, MatchesRingGeometry) {
  const auto& c = GetParam();
  const Molecule m = mol(c.smiles);
  EXPECT_NEAR(ideal_angle(m.graph, c.centre, c.a, c.b), c.degrees * kDeg, 1e-12)
      << c.smiles << " at " << c.centre << " (" << c.a << ", " << c.b << ")";
  EXPECT_NEAR(ideal_angle(m.graph, c.centre, c.b, c.a), c.degrees * kDeg, 1e-12);
}

// At indole's atom 7 the five-ring pair takes 108° and the six-ring pair 120°, leaving 360 − 108 −
// 120 = 132° for 6 and 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdealAngle,
    ::testing::Values(
        AngleCase{"C1CC1", 0, 1, 2, 60.0}, AngleCase{"C1CC1", 0, 1, 3, 116.0}, AngleCase{"C1CC1", 0, 3, 4, 116.0},
        AngleCase{"C1CCC1", 0, 1, 3, 90.0}, AngleCase{"C1CCC1", 0, 1, 4, 112.0},
        AngleCase{"C1CCC1", 0, 4, 5, 112.0},
        AngleCase{"C1CCCC1", 0, 1, 4, 104.0}, AngleCase{"C1CCCCC1", 0, 1, 5, 109.5},
        AngleCase{"C1CCCC1", 0, 1, 5, 109.5}, AngleCase{"CCC", 1, 0, 2, 109.5}, AngleCase{"C#N", 0, 1, 2, 180.0},
        // Toluene ipso carbon: ring pair and both exocyclic pairs share 360° equally.
        AngleCase{"Cc1ccccc1", 1, 2, 6, 120.0}, AngleCase{"Cc1ccccc1", 1, 0, 2, 120.0},
        AngleCase{"Cc1ccccc1", 1, 0, 6, 120.0},
        // Pyrrole CH carbon: 108° in the ring, (360° − 108°) / 2 outside it.
        AngleCase{"c1cc[nH]c1", 1, 0, 2, 108.0}, AngleCase{"c1cc[nH]c1", 1, 0, 6, 126.0},
        // Indole fusion carbon: each ring pair keeps its own ring angle, the
        // third pair takes the rest of 360°.
        AngleCase{"c1ccc2[nH]ccc2c1", 7, 6, 3, 108.0}, AngleCase{"c1ccc2[nH]ccc2c1", 7, 3, 8, 120.0},
        AngleCase{"c1ccc2[nH]ccc2c1", 7, 6, 8, 132.0},
        // Pyrene inner carbon: three fused six-rings (all pairs in rings).
        AngleCase{"c1cc2ccc3cccc4ccc(c1)c2c34", 14, 2, 12, 120.0},
        AngleCase{"C=C", 0, 1, 2, 120.0}, AngleCase{"C=C", 0, 2, 3, 120.0}));

}  // namespace
}  // namespace tessanor::chem::graph
