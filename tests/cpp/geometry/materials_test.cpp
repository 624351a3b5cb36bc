/*
 * Checks how a building unit stores its connection points, what a metal node unit contains, and
 * how framework assembly treats its geometry and supercell arguments. The first two groups inspect
 * the unit's public fields directly, while the assembly tests compare returned structures or read
 * the error from a refused call. Result sizes and success are asserted before elements are read,
 * since indexing or dereferencing a failed result would be invalid.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/materials/assembly.hpp"

namespace tessanor::geometry::materials {
namespace {

// A raw direction and the unit vector expected back: {3, 0, 4} has length 5, so it is stored as
// {0.6, 0, 0.8}.
struct DirectionCase {
  Triple given;
  Triple stored;
};

class ConnectionPointTest : public testing::TestWithParam<DirectionCase> {};

TEST_P(ConnectionPointTest, DirectionIsNormalisedOrBecomesZAxis) {
  BuildingUnit unit{"u", {}, {}, {}};
  unit.add_connection_point({1, 2, 3}, GetParam().given, "p");
  ASSERT_EQ(unit.connection_points.size(), 1u);
  const ConnectionPoint& p = unit.connection_points[0];
  EXPECT_EQ(p.label, "p");
  EXPECT_EQ(p.position, (Triple{1, 2, 3}));
  for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(p.direction[k], GetParam().stored[k], 1e-15);
}

// The last three cases pin the cut-off: length 1e-12 still falls back to the z axis, 2e-12 is
// already normalised to {1, 0, 0}, and a zero vector must not cause a division by zero.
INSTANTIATE_TEST_SUITE_P(Materials, ConnectionPointTest,
                         testing::Values(DirectionCase{{3, 0, 4}, {0.6, 0, 0.8}},
                                         DirectionCase{{0, -2, 0}, {0, -1, 0}},
                                         DirectionCase{{1e-12, 0, 0}, {0, 0, 1}},  // at the threshold
                                         DirectionCase{{2e-12, 0, 0}, {1, 0, 0}},
                                         DirectionCase{{0, 0, 0}, {0, 0, 1}}));

TEST(MetalNodeUnit, OneMetalAtTheOriginAndOneUnitDirectionPerBond) {
  const std::pair<NodeGeometry, size_t> cases[] = {{NodeGeometry::Linear, 2},
                                                   {NodeGeometry::Trigonal, 3},
                                                   {NodeGeometry::Tetrahedral, 4},
                                                   {NodeGeometry::SquarePlanar, 4},
                                                   {NodeGeometry::Octahedral, 6}};
  for (const auto& [geometry, bonds] : cases) {
    const BuildingUnit unit = metal_node_unit(26, geometry);
    EXPECT_EQ(unit.name, "metal_node");
    EXPECT_EQ(unit.elements, (std::vector<uint8_t>{26}));
    EXPECT_EQ(unit.positions, (std::vector<Triple>{{0, 0, 0}}));
    ASSERT_EQ(unit.connection_points.size(), bonds);
    Triple sum{0, 0, 0};
    for (const ConnectionPoint& p : unit.connection_points) {
      EXPECT_EQ(p.label, "metal");
      EXPECT_NEAR(std::hypot(p.direction[0], p.direction[1], p.direction[2]), 1.0, 1e-15);
      for (size_t k = 0; k < 3; ++k) sum[k] += p.direction[k];
    }
    // Every geometry of the table is balanced: its directions sum to zero.
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(sum[k], 0.0, 1e-15);
  }
  // Parsing is case-sensitive: the enumerator's spelling is refused with an empty result.
  EXPECT_FALSE(parse_node_geometry("Linear").has_value());
}

TEST(AssembleFramework, GeometryNeverChangesTheStructure) {
  const auto reference = assembly::assemble_framework("dia", 29, "linear", 2, 9.0);
  ASSERT_TRUE(reference.has_value());
  for (const char* g : {"trigonal", "tetrahedral", "square_planar", "octahedral"}) {
    const auto s = assembly::assemble_framework("dia", 29, g, 2, 9.0);
    ASSERT_TRUE(s.has_value());
    // Exact equality is intended here, because the geometry name must not enter the coordinate
    // arithmetic at all.
    EXPECT_EQ(s->frac_coords, reference->frac_coords);
    EXPECT_EQ(s->cart_coords, reference->cart_coords);
    EXPECT_EQ(s->labels, reference->labels);
  }
}

TEST(AssembleFramework, LargestSupercellIsCappedBeforeAnyWork) {
  const auto s = assembly::assemble_framework("pcu", 30, "octahedral", kMaxSupercell, 10.0);
  ASSERT_TRUE(s.has_value());
  // Seven atoms per cell times 32 cells along three axes gives 229376.
  EXPECT_EQ(s->num_atoms, 7u * 32 * 32 * 32);
  // Cubing SIZE_MAX wraps around in size_t, so the limit has to be applied to the supercell
  // argument itself, before a cell count is computed.
  const auto refused = assembly::assemble_framework("pcu", 30, "octahedral", SIZE_MAX, 10.0);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "supercell must be <= 32");
}

}  // namespace
}  // namespace tessanor::geometry::materials
