// Shrake–Rupley surface areas: the point set, the radius table, analytic
// one- and two-sphere cases, the neighbour-list path against the plain loop,
// and thread-count independence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <numbers>

#include "base/platform/pool.hpp"
#include "properties/sasa/sasa.hpp"

namespace tessanor::properties::sasa {
namespace {

constexpr double kFourPi = 12.566370614359172;

struct Molecule {
  std::vector<uint8_t> elements;
  std::vector<Vec3> positions;
};

std::vector<Molecule> reference_molecules() {
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/sasa_reference.json");
  const auto data = nlohmann::json::parse(in);
  std::vector<Molecule> out;
  for (const auto& m : data["molecules"]) {
    Molecule mol;
    mol.elements = m["elements"].get<std::vector<uint8_t>>();
    const auto flat = m["coords"].get<std::vector<double>>();
    for (size_t k = 0; k + 2 < flat.size(); k += 3) mol.positions.push_back({flat[k], flat[k + 1], flat[k + 2]});
    out.push_back(std::move(mol));
  }
  return out;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(SpherePoints, SpiralEndsOnTheAxisAndStaysOnTheUnitSphere) {
  const auto pts = sphere_points(kNumPoints);
  ASSERT_EQ(pts.size(), 960U);
  EXPECT_EQ(pts.front(), (Vec3{0.0, 1.0, 0.0}));
  EXPECT_DOUBLE_EQ(pts.back()[1], -1.0);
  EXPECT_EQ(pts.back()[0], 0.0);
  EXPECT_EQ(pts.back()[2], 0.0);
  Vec3 centroid{0, 0, 0};
  for (const auto& p : pts) {
    EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0, 1e-15);
    for (int k = 0; k < 3; ++k) centroid[k] += p[k] / 960.0;
  }
  // An even spread has its centroid near the centre.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(centroid[k], 0.0, 2e-3);
  // Point i turns by i golden angles about the y axis.
  const double theta = 7 * 3.8832220774509327;
  const double r = std::sqrt(1.0 - std::pow(1.0 - 14.0 / 959.0, 2));
  EXPECT_NEAR(pts[7][0], r * std::cos(theta), 1e-15);
  EXPECT_NEAR(pts[7][2], r * std::sin(theta), 1e-15);
}

TEST(SpherePoints, DegenerateCountsAreDefined) {
  EXPECT_TRUE(sphere_points(0).empty());
  EXPECT_EQ(sphere_points(1), (std::vector<Vec3>{{0.0, 1.0, 0.0}}));
  const auto two = sphere_points(2);
  EXPECT_EQ(two[0][1], 1.0);
  EXPECT_EQ(two[1][1], -1.0);
}

TEST(VdwRadius, TableAndDefault) {
  const std::pair<int, double> rows[] = {{1, 1.2},   {5, 1.92}, {7, 1.55},  {8, 1.52},  {9, 1.47},
                                         {14, 2.1},  {15, 1.8}, {16, 1.8},  {17, 1.75}, {34, 1.9},
                                         {35, 1.85}, {53, 1.98}, {6, 1.7},  {11, 1.7},  {26, 1.7},
                                         {0, 1.7},   {255, 1.7}};
  for (const auto& [z, r] : rows) EXPECT_EQ(vdw_radius(static_cast<uint8_t>(z)), r) << z;
}

class LoneAtom : public ::testing::TestWithParam<std::tuple<int, double>> {};

TEST_P(LoneAtom, IsFullyExposed) {
  const auto [z, probe] = GetParam();
  const std::vector<uint8_t> el{static_cast<uint8_t>(z)};
  const std::vector<Vec3> pos{{0.3, -1.2, 4.0}};
  const auto r = compute_sasa(el, pos, probe);
  const double radius = vdw_radius(el[0]) + probe;
  EXPECT_NEAR(r.atom_sasa[0], 4 * std::numbers::pi * radius * radius, 1e-9);
  EXPECT_EQ(r.total_sasa, r.atom_sasa[0]);
  EXPECT_EQ(r.num_points, 960U);
}

INSTANTIATE_TEST_SUITE_P(Elements, LoneAtom,
                         ::testing::Combine(::testing::Values(1, 5, 6, 7, 8, 9, 14, 15, 16, 17, 34, 35, 53, 26),
                                            ::testing::Values(0.0, 1.4, 2.0)));

TEST(ComputeSasa, LoneCarbonWithTheDefaultProbe) {
  const auto r = compute_sasa(std::vector<uint8_t>{6}, std::vector<Vec3>{{0, 0, 0}}, 1.4);
  EXPECT_NEAR(r.total_sasa, 120.76282160399, 1e-9);
}

TEST(ComputeSasa, ProbeWithinOneTenthNanoOfOnePointFourIsSnapped) {
  const std::vector<uint8_t> el{6};
  const std::vector<Vec3> pos{{0, 0, 0}};
  EXPECT_EQ(compute_sasa(el, pos, 1.4 + 1e-11).probe_radius, 1.4);
  EXPECT_EQ(compute_sasa(el, pos, 1.4 - 9e-11).probe_radius, 1.4);
  EXPECT_EQ(compute_sasa(el, pos, 1.4 + 2e-10).probe_radius, 1.4 + 2e-10);
  EXPECT_EQ(compute_sasa(el, pos, 1.5).probe_radius, 1.5);
}

// The largest probe accepted still gives finite areas for the largest
// surface radius: the refusal marks where the sum of sphere areas overflows.
TEST(ProbeRadius, RefusedWhereTheAreasWouldOverflow) {
  EXPECT_TRUE(validate_probe_radius(1e150, 3));
  EXPECT_EQ(validate_probe_radius(1e300, 3).error(), "probe_radius 1e+300 is too large: the areas overflow");
  EXPECT_EQ(validate_probe_radius(1e154, 3).error(), "probe_radius 1e+154 is too large: the areas overflow");
  EXPECT_EQ(validate_probe_radius(-0.5, 3).error(), "probe_radius must be finite and non-negative");
  const std::vector<uint8_t> silicon{14, 14, 14};
  const std::vector<Vec3> apart{{0, 0, 0}, {0, 0, 5}, {0, 5, 0}};
  EXPECT_TRUE(std::isfinite(compute_sasa(silicon, apart, 1e150).total_sasa));
}

TEST(ComputeSasa, EmptyInput) {
  const auto r = compute_sasa({}, {}, 1.4);
  EXPECT_TRUE(r.atom_sasa.empty());
  EXPECT_EQ(r.total_sasa, 0.0);
}

TEST(ComputeSasa, MismatchedListsAreABrokenInvariant) {
  EXPECT_THROW(compute_sasa(std::vector<uint8_t>{6, 6}, std::vector<Vec3>{{0, 0, 0}}, 1.4), std::invalid_argument);
}

// Two spheres of radii R (atom 0) and R' (atom 1) at distance d: the part of
// sphere 0 outside sphere 1 is a cap of height R + x, area 2πR(R + x), with
// x = (d² + R² − R'²)/(2d) clamped to [−R, R].
struct PairCase {
  int z0, z1;
  double distance;
};

class TwoSpheres : public ::testing::TestWithParam<std::tuple<PairCase, int>> {};

TEST_P(TwoSpheres, EachAreaIsTheAnalyticCap) {
  const auto [c, orientation] = GetParam();
  // A few directions for the pair axis, none special for the spiral.
  const Vec3 dirs[] = {{0, 1, 0}, {1, 0, 0}, {0.48, 0.6, 0.64}, {-0.36, 0.48, -0.8}};
  const Vec3 u = dirs[orientation];
  const Vec3 origin{1.1, -0.7, 0.25};
  const std::vector<Vec3> pos{origin,
                              {origin[0] + c.distance * u[0], origin[1] + c.distance * u[1],
                               origin[2] + c.distance * u[2]}};
  const std::vector<uint8_t> el{static_cast<uint8_t>(c.z0), static_cast<uint8_t>(c.z1)};
  const auto r = compute_sasa(el, pos, 1.4);
  const double radius[2] = {vdw_radius(el[0]) + 1.4, vdw_radius(el[1]) + 1.4};
  for (int k = 0; k < 2; ++k) {
    const double R = radius[k], Rp = radius[1 - k], d = c.distance;
    const double x = d > 0 ? std::clamp((d * d + R * R - Rp * Rp) / (2 * d), -R, R) : (R > Rp ? R : -R);
    const double cap = 2 * std::numbers::pi * R * (R + x);
    EXPECT_NEAR(r.atom_sasa[k], cap, 0.01 * kFourPi * R * R) << "atom " << k << " d " << d;
  }
}

INSTANTIATE_TEST_SUITE_P(Distances, TwoSpheres,
                         ::testing::Combine(::testing::Values(PairCase{6, 6, 1.54}, PairCase{6, 6, 3.0},
                                                              PairCase{6, 1, 1.09}, PairCase{8, 1, 0.96},
                                                              PairCase{6, 1, 4.2}, PairCase{53, 1, 0.3},
                                                              PairCase{14, 6, 5.0}, PairCase{6, 6, 6.3},
                                                              PairCase{6, 8, 10.0}),
                                            ::testing::Range(0, 4)));

TEST(ComputeSasa, AtomInsideALargerSphereIsBuried) {
  // Hydrogen's sphere (2.6 Å) lies within iodine's (3.38 Å) 0.5 Å off centre.
  const auto r = compute_sasa(std::vector<uint8_t>{53, 1}, std::vector<Vec3>{{0, 0, 0}, {0.3, 0.4, 0}}, 1.4);
  EXPECT_EQ(r.atom_sasa[1], 0.0);
  EXPECT_GT(r.atom_sasa[0], 0.99 * kFourPi * 3.38 * 3.38 - 1e-9);
}

TEST(ExposedPointCount, APointOnAnotherSphereIsExposed) {
  // Point 0 of atom 0 is (0, 3.1, 0); atom 1's sphere of 3.1 Å touches it
  // exactly (6.2 − 3.1 = 3.1 in binary too).
  const auto pts = sphere_points(kNumPoints);
  const std::vector<double> radii{3.1, 3.1};
  const double full = 3.1 * (3.1 * kFourPi) / 960.0 * 960.0;
  EXPECT_EQ(exposed_point_count(0, std::vector<Vec3>{{0, 0, 0}, {0, 6.2, 0}}, radii, pts), full);
  const double one_less = 3.1 * (3.1 * kFourPi) / 960.0 * 959.0;
  EXPECT_EQ(exposed_point_count(0, std::vector<Vec3>{{0, 0, 0}, {0, 6.2 - 1e-9, 0}}, radii, pts), one_less);
}

TEST(AtomAreas, NeighbourListGivesThePlainLoopBitForBit) {
  const auto pts = sphere_points(kNumPoints);
  auto molecules = reference_molecules();
  ASSERT_GE(molecules.size(), 50U);
  // Degenerate geometries too: coincident atoms, a touching pair, an atom
  // enclosed by a larger one, non-finite and far-away coordinates.
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  molecules.push_back({{6, 6, 1, 53, 1, 6, 6, 6, 8, 1},
                       {{0, 0, 0},
                        {0, 0, 0},
                        {0, 6.2, 0},
                        {5, 5, 5},
                        {5.1, 5, 5},
                        {nan, 0, 0},
                        {inf, 0, 0},
                        {0.5, nan, 0},
                        {1e6, 0, 0},
                        {1e6 + 0.9, 0, 0}}});
  for (const double probe : {0.0, 1.4, 0.73}) {
    // Every molecule at the default probe, every other one (and the
    // degenerate set) at the others, to keep the plain loop's cost small.
    for (size_t k = 0; k < molecules.size(); ++k) {
      if (probe != 1.4 && k % 2 == 1 && k + 1 != molecules.size()) continue;
      const auto& m = molecules[k];
      std::vector<double> radii;
      for (const auto z : m.elements) radii.push_back(vdw_radius(z) + probe);
      const auto fast = atom_areas(m.positions, radii);
      for (size_t i = 0; i < m.elements.size(); ++i)
        ASSERT_TRUE(same_bits(fast[i], exposed_point_count(i, m.positions, radii, pts))) << "atom " << i;
    }
  }
}

TEST(ComputeSasa, SameBitsForOneAndManyThreads) {
  const auto molecules = reference_molecules();
  for (size_t k = 0; k < molecules.size(); k += 7) {
    SasaResult one, many;
    base::platform::with_pool(1, [&] { one = compute_sasa(molecules[k].elements, molecules[k].positions, 1.4); });
    base::platform::with_pool(4, [&] { many = compute_sasa(molecules[k].elements, molecules[k].positions, 1.4); });
    ASSERT_TRUE(same_bits(one.total_sasa, many.total_sasa));
    for (size_t i = 0; i < one.atom_sasa.size(); ++i) ASSERT_TRUE(same_bits(one.atom_sasa[i], many.atom_sasa[i]));
  }
}

}  // namespace
}  // namespace tessanor::properties::sasa
