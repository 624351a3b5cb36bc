// The ETKDG 3D refinement field: energies of its terms and their gradients.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "forcefield/etkdg_3d/etkdg_3d.hpp"

namespace tessanor::forcefield::etkdg_3d {
namespace {

constexpr double kPi = std::numbers::pi;

// Four atoms a–b–c–d, bonds of 1.5 Å, both bond angles `angle`, dihedral `phi`
// (0 puts a and d on the same side).
std::vector<double> dihedral_geometry(double phi, double angle = 1.9) {
  const double l = 1.5;
  return {l * std::cos(angle), l * std::sin(angle), 0.0,
          0.0, 0.0, 0.0,
          l, 0.0, 0.0,
          l - l * std::cos(angle), l * std::sin(angle) * std::cos(phi), l * std::sin(angle) * std::sin(phi)};
}

// A general, non-degenerate geometry of six atoms.
const std::vector<double> kGeneral = {0.12, -0.31, 0.05, 1.43, 0.22, -0.18, 2.05, 1.51, 0.37,
                                      3.31, 1.69, -0.58, 0.61, -1.12, 1.29, 1.71, 0.95, 1.44};

std::vector<double> central_difference(const Etkdg3dForceField& field, std::vector<double> x) {
  std::vector<double> fd(x.size());
  const double h = 1e-6;
  for (size_t k = 0; k < x.size(); ++k) {
    const double keep = x[k];
    x[k] = keep + h;
    const double plus = energy(x, field);
    x[k] = keep - h;
    const double minus = energy(x, field);
    x[k] = keep;
    fd[k] = (plus - minus) / (2 * h);
  }
  return fd;
}

Etkdg3dTorsion torsion(size_t a, size_t b, size_t c, size_t d, std::array<double, 6> signs,
                       std::array<double, 6> v) {
  return Etkdg3dTorsion{signs, v, a, b, c, d};
}

struct GradientCase {
  const char* name;
  std::function<Etkdg3dForceField()> field;
};

class EtkdgGradient : public ::testing::TestWithParam<GradientCase> {};

TEST_P(EtkdgGradient, MatchesCentralDifferencesOfTheEnergy) {
  const auto field = GetParam().field();
  const auto& x = kGeneral;
  ASSERT_NE(energy(x, field), 0.0);
  const auto grad = gradient(x, field, 6);
  const auto fd = central_difference(field, x);
  double largest = 0.0;
  for (size_t k = 0; k < x.size(); ++k) {
    EXPECT_NEAR(grad[k], fd[k], 1e-5 * (1.0 + std::abs(fd[k]))) << k;
    largest = std::max(largest, std::abs(grad[k]));
  }
  EXPECT_GT(largest, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Terms, EtkdgGradient,
    ::testing::Values(
        GradientCase{"SixTermTorsion",
                     [] {
                       Etkdg3dForceField f;
                       f.torsions.push_back(torsion(0, 1, 2, 3, {1, -1, 1, -1, 1, -1},
                                                    {2.0, 1.5, 7.0, 0.8, 0.4, 0.3}));
                       return f;
                     }},
        GradientCase{"PlanarityTorsion",
                     [] {
                       Etkdg3dForceField f;
                       f.torsions.push_back(torsion(4, 1, 2, 5, {1, -1, 1, 1, 1, 1}, {0, 100, 0, 0, 0, 0}));
                       return f;
                     }},
        GradientCase{"Inversion",
                     [] {
                       Etkdg3dForceField f;
                       f.inversions.push_back({0, 1, 2, 5, 20.0, 1.0, -1.0, 0.0});
                       f.inversions.push_back({0, 1, 5, 2, 20.0, 1.0, -1.0, 0.0});
                       return f;
                     }},
        GradientCase{"InversionWithCosineTerm",
                     [] {
                       Etkdg3dForceField f;
                       f.inversions.push_back({3, 2, 1, 4, 6.0, 0.5, -0.7, 0.9});
                       return f;
                     }},
        GradientCase{"DistanceBelowAndAbove",
                     [] {
                       Etkdg3dForceField f;
                       f.distance_12.push_back({0, 1, 1.9, 2.0, 100.0});  // too short
                       f.distance_13.push_back({0, 3, 1.0, 2.5, 100.0});  // too long
                       f.distance_long.push_back({2, 4, 3.5, 9.0, 10.0});
                       return f;
                     }},
        GradientCase{"AngleBelowAndAbove",
                     [] {
                       Etkdg3dForceField f;
                       f.angles.push_back({0, 1, 2, 179.0, 180.0, 1.0});
                       f.angles.push_back({1, 2, 3, 10.0, 30.0, 2.0});
                       return f;
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EtkdgEnergy, EmptyFieldHasZeroEnergyAndGradient) {
  const Etkdg3dForceField empty;
  EXPECT_EQ(energy(kGeneral, empty), 0.0);
  EXPECT_EQ(gradient(kGeneral, empty, 6), std::vector<double>(18, 0.0));
}

TEST(EtkdgEnergy, TorsionMatchesTheCosineSeries) {
  // The Chebyshev forms against cos kφ evaluated directly.
  const std::array<double, 6> s = {1, -1, 1, -1, 1, 1}, v = {2.0, 1.5, 7.0, 0.8, 0.4, 0.3};
  Etkdg3dForceField f;
  f.torsions.push_back(torsion(0, 1, 2, 3, s, v));
  for (const double phi : {0.3, 1.0, 2.0, 2.9}) {
    double expected = 0.0;
    for (int k = 0; k < 6; ++k) expected += v[k] * (1.0 + s[k] * std::cos((k + 1) * phi));
    EXPECT_NEAR(energy(dihedral_geometry(phi), f), expected, 1e-9) << phi;
  }
}

TEST(EtkdgEnergy, TorsionWithCollinearAtomsContributesNothing) {
  Etkdg3dForceField f;
  f.torsions.push_back(torsion(0, 1, 2, 3, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}));
  const std::vector<double> x = {0, 0, 0, 1, 0, 0, 2, 0, 0, 2, 1, 0};  // a, b, c on a line
  EXPECT_EQ(energy(x, f), 0.0);
  EXPECT_EQ(gradient(x, f, 4), std::vector<double>(12, 0.0));
}

TEST(EtkdgEnergy, TorsionAtZeroAndPiHasAFiniteZeroGradient) {
  Etkdg3dForceField f;
  f.torsions.push_back(torsion(0, 1, 2, 3, {-1, -1, 1, 1, 1, 1}, {1.0, 100.0, 3.0, 0, 0, 0}));
  for (const double phi : {0.0, kPi}) {
    const auto g = gradient(dihedral_geometry(phi), f, 4);
    for (const double v : g) EXPECT_NEAR(v, 0.0, 1e-9) << phi;
  }
}

TEST(EtkdgEnergy, InversionIsZeroInPlaneAndKOnTheNormal) {
  Etkdg3dForceField f;
  f.inversions.push_back({0, 1, 2, 3, 20.0, 1.0, -1.0, 0.0});
  // Centre 1 at the origin, i and k in the xy plane.
  const std::vector<double> planar = {1, 0, 0, 0, 0, 0, -0.5, 0.9, 0, -0.5, -0.9, 0};
  const std::vector<double> normal = {1, 0, 0, 0, 0, 0, -0.5, 0.9, 0, 0, 0, 1.2};
  EXPECT_NEAR(energy(planar, f), 0.0, 1e-12);
  EXPECT_DOUBLE_EQ(energy(normal, f), 20.0);
  for (const double v : gradient(normal, f, 4)) EXPECT_TRUE(std::isfinite(v));
}

struct AngleCase {
  double theta_degrees;
  double min_degrees, max_degrees;
  double expected_energy;
};

class EtkdgAngle : public ::testing::TestWithParam<AngleCase> {};

TEST_P(EtkdgAngle, EnergyIsTheSquaredExcessInDegrees) {
  const auto& c = GetParam();
  Etkdg3dForceField f;
  f.angles.push_back({0, 1, 2, c.min_degrees, c.max_degrees, 1.0});
  const double t = c.theta_degrees * kPi / 180.0;
  const std::vector<double> x = {1.3, 0, 0, 0, 0, 0, 1.1 * std::cos(t), 1.1 * std::sin(t), 0};
  EXPECT_NEAR(energy(x, f), c.expected_energy, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, EtkdgAngle,
                         ::testing::Values(AngleCase{178.0, 179.0, 180.0, 1.0},
                                           AngleCase{180.0, 179.0, 180.0, 0.0},
                                           AngleCase{120.0, 100.0, 110.0, 100.0},
                                           AngleCase{105.0, 100.0, 110.0, 0.0}));

TEST(EtkdgEnergy, CollinearAngleSkipsItsGradientOnly) {
  Etkdg3dForceField f;
  f.angles.push_back({0, 1, 2, 0.0, 170.0, 1.0});
  const std::vector<double> x = {1, 0, 0, 0, 0, 0, -2, 0, 0};
  EXPECT_NEAR(energy(x, f), 100.0, 1e-9);
  EXPECT_EQ(gradient(x, f, 3), std::vector<double>(9, 0.0));
}

TEST(EtkdgEnergy, DistanceConstraintByHand) {
  Etkdg3dForceField f;
  f.distance_12.push_back({0, 1, 1.5, 1.6, 100.0});
  EXPECT_NEAR(energy(std::vector<double>{0, 0, 0, 1.4, 0, 0}, f), 0.5, 1e-12);
  EXPECT_EQ(energy(std::vector<double>{0, 0, 0, 1.55, 0, 0}, f), 0.0);
  EXPECT_EQ(energy(std::vector<double>{0, 0, 0, 1.6, 0, 0}, f), 0.0);
}

}  // namespace
}  // namespace tessanor::forcefield::etkdg_3d
