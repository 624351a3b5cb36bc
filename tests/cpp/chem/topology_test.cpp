/*
 * Feeds small hand-built structures to topology_analysis and checks the metal centres, ligand
 * lists, geometries, scores and warnings that come back. Shape cases start from tables of unit
 * directions, optionally turned as a rigid set, which are then placed around an iron atom to give
 * parallel element and position arrays. Two parameterised suites cover ideal shapes and the ligand
 * distance cutoff, and the remaining tests cover element selection, ordering, absent positions and
 * degenerate input. The result is tested with ASSERT before it is read, because it may hold an
 * error instead of a value.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "chem/topology/topology.hpp"

namespace tessanor::chem::topology {
namespace {

// 1/√3, which gives (kT, kT, kT) unit length: 3 · 0.3333 = 1.
constexpr double kT = 0.5773502691896258;

// Rotation by Euler angles z-y-x, to place ideal shapes in general orientations.
Vec3 rotate(const Vec3& v, double a, double b, double c) {
  auto rz = [](const Vec3& p, double t) {
    return Vec3{std::cos(t) * p[0] - std::sin(t) * p[1], std::sin(t) * p[0] + std::cos(t) * p[1], p[2]};
  };
  auto ry = [](const Vec3& p, double t) {
    return Vec3{std::cos(t) * p[0] + std::sin(t) * p[2], p[1], -std::sin(t) * p[0] + std::cos(t) * p[2]};
  };
  auto rx = [](const Vec3& p, double t) {
    return Vec3{p[0], std::cos(t) * p[1] - std::sin(t) * p[2], std::sin(t) * p[1] + std::cos(t) * p[2]};
  };
  // The z turn is applied first, then y, then x, with angles in radians. Each step preserves
  // lengths and mutual angles, so a turned shape stays equally ideal.
  return rx(ry(rz(v, a), b), c);
}

// Parallel arrays: entry i of both describes the same atom, so they must grow and be reordered
// together.
struct Complex {
  std::vector<uint8_t> elements;
  std::vector<Vec3> positions;
};

// An iron atom at `origin` with carbon ligands 2 Å away along `directions`.
Complex iron_with(const std::vector<Vec3>& directions, Vec3 origin = {0.5, -1.0, 2.0}) {
  // The metal takes index 0, so the ligand for directions[k] is atom k + 1.
  Complex c{{26}, {origin}};
  for (const Vec3& d : directions) {
    c.elements.push_back(6);
    // The 2 Å distance holds only for unit directions; a longer or shorter one would move the
    // ligand relative to the cutoff.
    c.positions.push_back({origin[0] + 2.0 * d[0], origin[1] + 2.0 * d[1], origin[2] + 2.0 * d[2]});
  }
  return c;
}

// Takes its list by value, so turning it leaves the shared direction tables unchanged.
std::vector<Vec3> rotated(std::vector<Vec3> dirs, double a, double b, double c) {
  for (Vec3& d : dirs) d = rotate(d, a, b, c);
  return dirs;
}

const std::vector<Vec3> kOct = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
// Alternate corners of a cube. Each pair has dot product −1/3, the tetrahedral angle of about
// 109.5°.
const std::vector<Vec3> kTet = {{kT, kT, kT}, {kT, -kT, -kT}, {-kT, kT, -kT}, {-kT, -kT, kT}};
const std::vector<Vec3> kSquare = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
// The two axial directions come first, then three equatorial ones 120° apart in the xy plane.
const std::vector<Vec3> kTbp = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-0.5, 0.8660254037844386, 0},
                                {-0.5, -0.8660254037844386, 0}};
const std::vector<Vec3> kTrig = {{1, 0, 0}, {-0.5, 0.8660254037844386, 0}, {-0.5, -0.8660254037844386, 0}};

// The name becomes the test-name suffix, so it must be unique within the suite and free of spaces
// or punctuation.
struct ShapeCase {
  const char* name;
  std::vector<Vec3> directions;
  CoordinationGeometry geometry;
  double score;
};

class IdealShapes : public testing::TestWithParam<ShapeCase> {};

// A perfect shape scores 1 whatever its orientation.
TEST_P(IdealShapes, AreRecognisedInAnyOrientation) {
  const auto& p = GetParam();
  const Complex c = iron_with(p.directions);
  const auto r = topology_analysis(c.elements, c.positions);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->metal_centers.size(), 1u);
  const auto& m = r->metal_centers[0];
  EXPECT_EQ(m.atom_index, 0u);
  EXPECT_EQ(m.element, 26);
  EXPECT_EQ(m.coordination_number, p.directions.size());
  // Comparing the names as text makes a mismatch print readable geometries instead of raw enum
  // values.
  EXPECT_STREQ(name(m.geometry), name(p.geometry));
  EXPECT_NEAR(m.geometry_score, p.score, 1e-9);
  EXPECT_TRUE(r->warnings.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, IdealShapes,
    testing::Values(
        ShapeCase{"octahedron_axes", kOct, CoordinationGeometry::Octahedral, 1.0},
        ShapeCase{"octahedron_45_about_z", rotated(kOct, M_PI / 4, 0, 0), CoordinationGeometry::Octahedral, 1.0},
        ShapeCase{"octahedron_general", rotated(kOct, 0.3, 1.1, -2.0), CoordinationGeometry::Octahedral, 1.0},
        ShapeCase{"tetrahedron", kTet, CoordinationGeometry::Tetrahedral, 1.0},
        ShapeCase{"tetrahedron_turned", rotated(kTet, 0.7, -0.4, 2.5), CoordinationGeometry::Tetrahedral, 1.0},
        ShapeCase{"square", kSquare, CoordinationGeometry::SquarePlanar, 1.0},
        ShapeCase{"square_turned", rotated(kSquare, 1.2, 0.5, 0.9), CoordinationGeometry::SquarePlanar, 1.0},
        ShapeCase{"linear_x", {{1, 0, 0}, {-1, 0, 0}}, CoordinationGeometry::Linear, 1.0},
        ShapeCase{"linear_turned", rotated({{1, 0, 0}, {-1, 0, 0}}, 0.4, 0.8, 0.0), CoordinationGeometry::Linear, 1.0},
        ShapeCase{"trigonal", rotated(kTrig, 0.2, 0.3, 0.4), CoordinationGeometry::Trigonal, 1.0},
        ShapeCase{"bipyramid", rotated(kTbp, -0.5, 0.9, 0.1), CoordinationGeometry::TrigonalBipyramidal, 1.0},
        // Two ligands at a right angle: the best rotation leaves each 45° off
        // its ideal axis, cost 1 − cos 45° each, score 1 − √(0.5 (1 − cos 45°)).
        ShapeCase{"bent_linear", {{1, 0, 0}, {0, 1, 0}}, CoordinationGeometry::Linear,
                  1.0 - std::sqrt(0.5 * (1.0 - std::cos(M_PI / 4)))},
        // All four ligands in one direction: both ideal sets sum to zero, so
        // every rotation gives a total overlap of 0 (mean cost 1); the tie
        // keeps the tetrahedron.
        ShapeCase{"collapsed_four", {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, CoordinationGeometry::Tetrahedral,
                  1.0 - std::sqrt(0.5)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TopologyAnalysis, ScoresAreTheSameForEveryOrientation) {
  // A distorted octahedron: one axial ligand tilted by 20°.
  std::vector<Vec3> dirs = kOct;
  // 0.349 rad is about 20°. Sine and cosine keep the direction at unit length, so only the angle
  // is distorted, not the distance.
  dirs[4] = {std::sin(0.349), 0.0, std::cos(0.349)};
  const Complex a = iron_with(dirs);
  const Complex b = iron_with(rotated(dirs, 0.9, -1.3, 0.2));
  const auto ra = topology_analysis(a.elements, a.positions);
  const auto rb = topology_analysis(b.elements, b.positions);
  ASSERT_TRUE(ra && rb);
  // Without this check the comparison below would also pass if the distortion went unnoticed and
  // both scores were 1.
  EXPECT_LT(ra->metal_centers[0].geometry_score, 1.0);
  EXPECT_NEAR(ra->metal_centers[0].geometry_score, rb->metal_centers[0].geometry_score, 1e-9);
}

struct CutoffCase {
  uint8_t metal;
  uint8_t ligand;
  double distance;
  size_t ligands;
};

class LigandCutoff : public testing::TestWithParam<CutoffCase> {};

// 1.3 (r_metal + r_ligand) + 0.25 Å; for Fe–C 1.3 (1.16 + 0.76) + 0.25 = 2.746.
TEST_P(LigandCutoff, FollowsCovalentRadii) {
  const auto& p = GetParam();
  const std::vector<uint8_t> elements{p.metal, p.ligand};
  const std::vector<Vec3> positions{{0, 0, 0}, {0, p.distance, 0}};
  const auto r = topology_analysis(elements, positions);
  ASSERT_TRUE(r.has_value());
  // Checks for non-empty rather than exactly one, since in the iron–iron case both atoms are
  // metals.
  ASSERT_FALSE(r->metal_centers.empty());
  EXPECT_EQ(r->metal_centers[0].coordination_number, p.ligands);
}

// The first two cases bracket the Fe–C cutoff of 2.746 Å: 2.74 is inside and 2.75 is outside.
INSTANTIATE_TEST_SUITE_P(Distances, LigandCutoff,
                         testing::Values(CutoffCase{26, 6, 2.74, 1}, CutoffCase{26, 6, 2.75, 0},
                                         CutoffCase{26, 1, 1.5, 0},   // hydrogen is never a ligand
                                         CutoffCase{26, 26, 2.5, 1},  // another metal is
                                         CutoffCase{80, 17, 3.0, 1}));

TEST(TopologyAnalysis, OnlyTransitionMetalsAreCentres) {
  // Accepted elements sit at indices 1 to 6 and are the ends of the ranges 21–30, 39–48 and 72–80.
  // The others, 57, 20, 31 and 71, must be passed over.
  const std::vector<uint8_t> elements{57, 72, 80, 21, 30, 39, 48, 20, 31, 71};
  std::vector<Vec3> positions;
  // A 10 Å spacing keeps the atoms out of each other's reach, so each centre has no ligands.
  for (size_t i = 0; i < elements.size(); ++i) positions.push_back({10.0 * static_cast<double>(i), 0, 0});
  const auto r = topology_analysis(elements, positions);
  ASSERT_TRUE(r.has_value());
  std::vector<size_t> centres;
  for (const auto& m : r->metal_centers) centres.push_back(m.atom_index);
  EXPECT_EQ(centres, (std::vector<size_t>{1, 2, 3, 4, 5, 6}));
  for (const auto& m : r->metal_centers) {
    EXPECT_EQ(m.coordination_number, 0u);
    EXPECT_EQ(m.geometry, CoordinationGeometry::Unknown);
    EXPECT_EQ(m.geometry_score, 0.0);
  }
}

TEST(TopologyAnalysis, OneOrSevenLigandsAreUnknown) {
  for (size_t n : {1u, 7u}) {
    std::vector<Vec3> dirs(kOct.begin(), kOct.end());
    // Capped at 6 because resizing to 7 would itself append a default direction, and the push
    // below would then make eight ligands.
    dirs.resize(std::min<size_t>(n, 6));
    if (n == 7) dirs.push_back({kT, kT, kT});
    const Complex c = iron_with(dirs);
    const auto r = topology_analysis(c.elements, c.positions);
    ASSERT_TRUE(r.has_value());
    // The ligand count is still reported when no geometry can be assigned.
    EXPECT_EQ(r->metal_centers[0].coordination_number, n);
    EXPECT_EQ(r->metal_centers[0].geometry, CoordinationGeometry::Unknown);
    EXPECT_EQ(r->metal_centers[0].geometry_score, 0.0);
  }
}

TEST(TopologyAnalysis, LigandsAreListedInAscendingOrder) {
  Complex c = iron_with(kOct);
  // Put the metal last: its ligands are then 0…5.
  std::rotate(c.elements.begin(), c.elements.begin() + 1, c.elements.end());
  // Must shift by the same amount as the elements, or atoms and positions would no longer match.
  // The metal moves from index 0 to 6.
  std::rotate(c.positions.begin(), c.positions.begin() + 1, c.positions.end());
  const auto r = topology_analysis(c.elements, c.positions);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->metal_centers[0].atom_index, 6u);
  EXPECT_EQ(r->metal_centers[0].ligand_indices, (std::vector<size_t>{0, 1, 2, 3, 4, 5}));
}

TEST(TopologyAnalysis, WithoutMetalsWarns) {
  // The empty list takes the same path: a successful result with one warning, not an error.
  for (const auto& elements : {std::vector<uint8_t>{6, 1, 8}, std::vector<uint8_t>{}}) {
    // Positions are not needed without a metal, even when missing.
    const auto r = topology_analysis(elements, {});
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->metal_centers.empty());
    EXPECT_EQ(r->warnings, (std::vector<std::string>{"No transition-metal centers detected for topology analysis."}));
  }
}

TEST(TopologyAnalysis, MissingPositionsWithAMetalFail) {
  const std::vector<uint8_t> elements{26, 6, 6};
  const std::vector<Vec3> positions{{0, 0, 0}, {2, 0, 0}};
  const auto r = topology_analysis(elements, positions);
  ASSERT_FALSE(r.has_value());
  // The message must mention both counts, three atoms and two positions.
  EXPECT_NE(r.error().find('3'), std::string::npos);
  EXPECT_NE(r.error().find('2'), std::string::npos);
  // A lone metal needs no position.
  const std::vector<uint8_t> lone{26};
  const auto single = topology_analysis(lone, {});
  ASSERT_TRUE(single.has_value());
  EXPECT_EQ(single->metal_centers[0].coordination_number, 0u);
}

TEST(TopologyAnalysis, LigandOnTopOfTheMetalPointsAlongZ) {
  const std::vector<uint8_t> elements{26, 6, 6};
  // Atom 1 coincides with the metal and so has no direction of its own. Taken as +z, it lies
  // opposite atom 2 at −z, which makes a perfect linear pair.
  const std::vector<Vec3> positions{{0, 0, 0}, {0, 0, 0}, {0, 0, -2}};
  const auto r = topology_analysis(elements, positions);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->metal_centers[0].geometry, CoordinationGeometry::Linear);
  EXPECT_NEAR(r->metal_centers[0].geometry_score, 1.0, 1e-12);
}

}  // namespace
}  // namespace tessanor::chem::topology
