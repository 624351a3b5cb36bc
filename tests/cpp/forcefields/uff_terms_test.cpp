// The five UFF terms: energies at geometries with known values, and every
// analytic gradient against central differences of the energy.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "forcefields/uff/terms.hpp"

namespace tessanor::forcefields::uff {
namespace {

constexpr double kPi = std::numbers::pi;
// Degrees to radians. The term constructors and the geometry helpers take radians, so 60.0 * kDeg
// passes π/3.
constexpr double kDeg = kPi / 180.0;

// evaluate always needs a gradient buffer, so a scratch one is supplied and dropped.
double energy_of(const ForceFieldContribution& t, const std::vector<double>& x) {
  std::vector<double> g(x.size(), 0.0);
  return t.evaluate(x, g);
}
// The buffer must start at zero because evaluate adds to what it finds; only then is the result
// this term's gradient alone.
std::vector<double> gradient_of(const ForceFieldContribution& t, const std::vector<double>& x) {
  std::vector<double> g(x.size(), 0.0);
  t.evaluate(x, g);
  return g;
}

// Three atoms: i on +x, centre at the origin, k at angle θ from i in the xy plane.
std::vector<double> angle_geometry(double theta, double r1 = 1.1, double r2 = 1.4) {
  // The arms differ in length by default, so a term that mixed up the two arms would not be hidden
  // by symmetry.
  return {r1, 0, 0, 0, 0, 0, r2 * std::cos(theta), r2 * std::sin(theta), 0};
}

// Four atoms i, j, k, l with the term's φ (0 = trans) equal to `phi`.
std::vector<double> torsion_geometry(double phi) {
  // i and l are placed at the usual dihedral φ + π.
  const double dihedral = phi + kPi;
  // j is at the origin and k at (0, 0, 1.5), so the axis is z. For phi = 0 the dihedral is π and l
  // lands at (−1, 0, 1.5), opposite i at (1, 0, 0), which is trans.
  return {1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.5, std::cos(dihedral), std::sin(dihedral), 1.5};
}

// Centre j at the origin, i and k in the xy plane, l at angle Y above it.
std::vector<double> inversion_geometry(double y) {
  // Used at y = 0, where l lies in the plane of the other three and the energy is zero, and at 7°,
  // where the gradient is compared with differences and no known energy is needed.
  return {1.0, 0.0, 0.0, 0.0, 0.0, 0.0, -0.5, 0.9, 0.0, -0.6 * std::cos(y), -0.6 * std::cos(y) * 0.3,
          1.2 * std::sin(y)};
}

struct EnergyCase {
  std::string name;
  // A factory rather than a finished term: gtest copies parameters, and a unique_ptr cannot be
  // copied. Each call builds a fresh term.
  std::function<std::unique_ptr<ForceFieldContribution>()> term;
  std::vector<double> coords;
  double energy;
  // Absolute, in the units of energy. A value of 0.0 demands exact equality and is used for
  // degenerate geometries, which must return zero itself and not merely something small.
  double tolerance;
};

// Without this gtest would print the raw bytes of the struct, since std::function has no readable
// form.
void PrintTo(const EnergyCase& c, std::ostream* os) { *os << c.name; }

class UffTermEnergy : public ::testing::TestWithParam<EnergyCase> {};

TEST_P(UffTermEnergy, MatchesClosedForm) {
  const EnergyCase& c = GetParam();
  // The temporary term lives until the end of the full expression, so passing a reference to it is
  // valid.
  EXPECT_NEAR(energy_of(*c.term(), c.coords), c.energy, c.tolerance);
}

// The torsion values follow ½ V (1 − cos nφ): with n = 3 and V = 1.0595, φ = 60° gives cos 180° =
// −1 and the full V, while φ = 120° gives 0. The linear angle follows K (1 + cos θ), hence 50 · 2
// = 100 at θ = 0. Coincident bond atoms are treated as 1e-10 apart, giving about 72. The zero arm
// and the collinear torsion have no defined angle and must give exactly 0. The loose 1e-3 on the
// floored angle matches energies of order 1e8.
INSTANTIATE_TEST_SUITE_P(
    Values, UffTermEnergy,
    ::testing::Values(
        // ½ k (r − r0)² with r = 1.6, r0 = 1.514.
        EnergyCase{"bond_stretched", [] { return std::make_unique<UffBondStretch>(0, 1, 699.5918, 1.514); },
                   {0, 0, 0, 0, 1.6, 0}, 0.5 * 699.5918 * 0.086 * 0.086, 1e-9},
        EnergyCase{"bond_coincident", [] { return std::make_unique<UffBondStretch>(0, 1, 100.0, 1.2); },
                   {1, 2, 3, 1, 2, 3}, 0.5 * 100.0 * (1e-10 - 1.2) * (1e-10 - 1.2), 1e-9},
        EnergyCase{"angle_at_theta0_109", [] { return std::make_unique<UffAngleBend>(0, 1, 2, 80.0, 109.47 * kDeg, false); },
                   angle_geometry(109.47 * kDeg), 0.0, 1e-9},
        EnergyCase{"angle_at_theta0_60", [] { return std::make_unique<UffAngleBend>(0, 1, 2, 80.0, 60.0 * kDeg, false); },
                   angle_geometry(60.0 * kDeg), 0.0, 1e-9},
        EnergyCase{"angle_at_theta0_170", [] { return std::make_unique<UffAngleBend>(0, 1, 2, 80.0, 170.0 * kDeg, false); },
                   angle_geometry(170.0 * kDeg), 0.0, 1e-9},
        // K (C0 + C1 cos θ + C2 cos 2θ) at θ = 90°, θ0 = 120°: C2 = 1/3, C1 = 2/3,
        // C0 = 1/2, so E = K (1/2 − 1/3).
        EnergyCase{"angle_general_90_of_120", [] { return std::make_unique<UffAngleBend>(0, 1, 2, 60.0, 120.0 * kDeg, false); },
                   angle_geometry(90.0 * kDeg), 60.0 * (0.5 - 1.0 / 3.0), 1e-9},
        // θ0 = 180° on a non-SP centre: C2 is floored at 1/1e-8, so C1 = 4e8,
        // C0 = 3e8 and at θ = 90° E = K (C0 − C2).
        EnergyCase{"angle_floor_of_linear_theta0", [] { return std::make_unique<UffAngleBend>(0, 1, 2, 1.0, kPi, false); },
                   angle_geometry(90.0 * kDeg), 2e8, 1e-3},
        EnergyCase{"linear_angle_at_180", [] { return std::make_unique<UffAngleBend>(0, 1, 2, 50.0, kPi, true); },
                   angle_geometry(kPi), 0.0, 1e-12},
        EnergyCase{"linear_angle_at_0", [] { return std::make_unique<UffAngleBend>(0, 1, 2, 50.0, kPi, true); },
                   angle_geometry(0.0), 100.0, 1e-12},
        EnergyCase{"angle_zero_arm", [] { return std::make_unique<UffAngleBend>(0, 1, 2, 50.0, 1.9, false); },
                   {0, 0, 0, 0, 0, 0, 1, 1, 0}, 0.0, 0.0},
        EnergyCase{"torsion_n3_trans", [] { return std::make_unique<UffTorsion>(0, 1, 2, 3, 1.0595, 3.0, 1.0); },
                   torsion_geometry(0.0), 0.0, 1e-12},
        EnergyCase{"torsion_n3_60", [] { return std::make_unique<UffTorsion>(0, 1, 2, 3, 1.0595, 3.0, 1.0); },
                   torsion_geometry(60.0 * kDeg), 1.0595, 1e-12},
        EnergyCase{"torsion_n3_minus_60", [] { return std::make_unique<UffTorsion>(0, 1, 2, 3, 1.0595, 3.0, 1.0); },
                   torsion_geometry(-60.0 * kDeg), 1.0595, 1e-12},
        EnergyCase{"torsion_n3_120", [] { return std::make_unique<UffTorsion>(0, 1, 2, 3, 1.0595, 3.0, 1.0); },
                   torsion_geometry(120.0 * kDeg), 0.0, 1e-12},
        EnergyCase{"torsion_n3_cis", [] { return std::make_unique<UffTorsion>(0, 1, 2, 3, 1.0595, 3.0, 1.0); },
                   torsion_geometry(kPi), 1.0595, 1e-12},
        EnergyCase{"torsion_n2_planar_cis", [] { return std::make_unique<UffTorsion>(0, 1, 2, 3, 5.0, 2.0, 1.0); },
                   torsion_geometry(kPi), 0.0, 1e-12},
        EnergyCase{"torsion_n2_perpendicular", [] { return std::make_unique<UffTorsion>(0, 1, 2, 3, 5.0, 2.0, 1.0); },
                   torsion_geometry(kPi / 2), 5.0, 1e-12},
        EnergyCase{"torsion_collinear", [] { return std::make_unique<UffTorsion>(0, 1, 2, 3, 5.0, 2.0, 1.0); },
                   {0, 0, -1, 0, 0, 0, 0, 0, 1.5, 1, 0, 2}, 0.0, 0.0},
        EnergyCase{"inversion_planar", [] { return std::make_unique<UffInversion>(0, 1, 2, 3, 6.0, 1.0, 0.0, -1.0); },
                   inversion_geometry(0.0), 0.0, 1e-12},
        EnergyCase{"inversion_perpendicular",
                   [] { return std::make_unique<UffInversion>(0, 1, 2, 3, 6.0, 1.0, 0.0, -1.0); },
                   {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, -0.8}, 12.0, 1e-12},
        // 6 (1 − cos 2Y) at Y = 30°.
        EnergyCase{"inversion_30", [] { return std::make_unique<UffInversion>(0, 1, 2, 3, 6.0, 1.0, 0.0, -1.0); },
                   {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, std::cos(kPi / 6), std::sin(kPi / 6)}, 3.0, 1e-12},
        EnergyCase{"vdw_at_minimum", [] { return std::make_unique<UffVdw>(0, 1, 2.886, 0.022); },
                   {0, 0, 0, 0, 0, 2.886}, -0.022, 1e-15},
        // (x/r)⁶ = 1/64 at r = 2x: D (1/4096 − 2/64).
        EnergyCase{"vdw_double_distance", [] { return std::make_unique<UffVdw>(0, 1, 3.851, 0.105); },
                   {0, 0, 0, 7.702, 0, 0}, 0.105 * (1.0 / 4096.0 - 2.0 / 64.0), 1e-15}),
    [](const auto& info) { return info.param.name; });

// Holds no expected energy or gradient: the reference is worked out from the term's own energy, so
// any asymmetric geometry can serve as a case.
struct GradientCase {
  std::string name;
  std::function<std::unique_ptr<ForceFieldContribution>()> term;
  std::vector<double> coords;
};

void PrintTo(const GradientCase& c, std::ostream* os) { *os << c.name; }

class UffTermGradient : public ::testing::TestWithParam<GradientCase> {};

// This checks that gradient and energy agree with each other, not that the energy is right;
// UffTermEnergy covers that.
TEST_P(UffTermGradient, MatchesCentralDifferences) {
  const GradientCase& c = GetParam();
  const auto term = c.term();
  const std::vector<double> g = gradient_of(*term, c.coords);
  std::vector<double> fd(c.coords.size());
  // A central difference has an error that grows with h², while rounding grows as h shrinks; 1e-5
  // keeps both below the tolerance used here.
  const double h = 1e-5;
  // Starts at 1 so that a gradient near zero is still judged with an absolute tolerance.
  double scale = 1.0;
  for (size_t k = 0; k < c.coords.size(); ++k) {
    std::vector<double> plus = c.coords, minus = c.coords;
    plus[k] += h;
    minus[k] -= h;
    fd[k] = (energy_of(*term, plus) - energy_of(*term, minus)) / (2.0 * h);
    // The largest component sets the tolerance for all of them. A component near zero carries
    // rounding from the whole energy, so a limit relative to its own size would be too strict.
    scale = std::max(scale, std::abs(fd[k]));
  }
  // Runs after the first loop because scale is final only once every difference has been taken.
  for (size_t k = 0; k < g.size(); ++k) EXPECT_NEAR(g[k], fd[k], 1e-6 * scale) << "coordinate " << k;
  // Translation invariance: the contributions of the atoms sum to zero.
  for (size_t axis = 0; axis < 3; ++axis) {
    double sum = 0.0;
    // Coordinates are stored as x, y, z per atom, so a stride of 3 from axis picks one direction:
    // g[0], g[3], g[6] and so on for x.
    for (size_t a = axis; a < g.size(); a += 3) sum += g[a];
    // Much tighter than the check above, because this sum uses only analytic values and carries no
    // differencing error.
    EXPECT_NEAR(sum, 0.0, 1e-9 * scale);
  }
}

// A skewed four-atom geometry without symmetry.
const std::vector<double> kSkew = {0.31, 1.12, -0.21, 0.0, 0.0, 0.0, 0.12, -0.08, 1.52, 1.03, 0.41, 1.94};

// Some cases permute the atom indices, such as (2, 0, 1) and (3, 2, 1, 0), so the gradient has to
// reach the atoms named rather than the first slots. The linear angle is bent to about 156°, where
// its gradient does not vanish. The van der Waals pairs lie on both sides of the minimum: about
// 2.72 against 3.851 is repulsive, and about 3.63 against 2.886 is attractive. Two cases cover
// signs and coefficients that the others leave out: a phase of −1 and an inversion with a nonzero
// C1.
INSTANTIATE_TEST_SUITE_P(
    Terms, UffTermGradient,
    ::testing::Values(
        GradientCase{"bond", [] { return std::make_unique<UffBondStretch>(0, 1, 699.5918, 1.514); },
                     {0.1, -0.2, 0.3, 1.2, 0.9, -0.4}},
        GradientCase{"angle_general", [] { return std::make_unique<UffAngleBend>(0, 1, 2, 105.0, 109.47 * kDeg, false); },
                     {1.0, 0.2, -0.1, 0.05, 0.0, 0.1, -0.4, 1.1, 0.3}},
        GradientCase{"angle_general_120", [] { return std::make_unique<UffAngleBend>(2, 0, 1, 80.0, 120.0 * kDeg, false); },
                     {1.0, 0.2, -0.1, 0.05, 0.0, 0.1, -0.4, 1.1, 0.3}},
        GradientCase{"angle_linear", [] { return std::make_unique<UffAngleBend>(0, 1, 2, 60.0, kPi, true); },
                     {1.0, 0.2, -0.1, 0.05, 0.0, 0.1, -1.4, 0.3, 0.3}},
        GradientCase{"torsion_n3", [] { return std::make_unique<UffTorsion>(0, 1, 2, 3, 1.0595, 3.0, 1.0); }, kSkew},
        GradientCase{"torsion_n2", [] { return std::make_unique<UffTorsion>(0, 1, 2, 3, 5.0, 2.0, 1.0); }, kSkew},
        GradientCase{"torsion_n6_reversed", [] { return std::make_unique<UffTorsion>(3, 2, 1, 0, 1.0, 6.0, 1.0); }, kSkew},
        GradientCase{"torsion_negative_phase", [] { return std::make_unique<UffTorsion>(0, 1, 2, 3, 2.0, 3.0, -1.0); },
                     torsion_geometry(-35.0 * kDeg)},
        GradientCase{"inversion", [] { return std::make_unique<UffInversion>(0, 1, 2, 3, 6.0, 1.0, 0.0, -1.0); }, kSkew},
        GradientCase{"inversion_with_c1", [] { return std::make_unique<UffInversion>(2, 0, 1, 3, 2.0, 0.3, 0.7, -0.4); },
                     kSkew},
        GradientCase{"inversion_slightly_pyramidal",
                     [] { return std::make_unique<UffInversion>(0, 1, 2, 3, 6.0, 1.0, 0.0, -1.0); },
                     inversion_geometry(7.0 * kDeg)},
        GradientCase{"vdw_repulsive", [] { return std::make_unique<UffVdw>(0, 1, 3.851, 0.105); },
                     {0.1, 0.2, 0.3, 2.5, 1.1, -0.6}},
        GradientCase{"vdw_attractive", [] { return std::make_unique<UffVdw>(0, 1, 2.886, 0.022); },
                     {0.1, 0.2, 0.3, 3.5, 1.1, -0.6}}),
    [](const auto& info) { return info.param.name; });

TEST(UffTermSpecialPoints, AngleAtTheta0HasZeroGradient) {
  // With C1 = −4 C2 cos θ0 the slope −C1 sin θ − 2 C2 sin 2θ cancels at θ0 for any angle in this
  // list. The energy cases show only that the value there is zero, which by itself does not prove
  // a minimum.
  for (double theta0_deg : {60.0, 92.1, 104.51, 109.47, 120.0, 150.0}) {
    const UffAngleBend t(0, 1, 2, 120.0, theta0_deg * kDeg, false);
    for (double g : gradient_of(t, angle_geometry(theta0_deg * kDeg))) EXPECT_NEAR(g, 0.0, 1e-9) << theta0_deg;
  }
}

TEST(UffTermSpecialPoints, CoincidentBondAtomsGetGradientAlongX) {
  const UffBondStretch t(0, 1, 100.0, 1.2);
  const std::vector<double> g = gradient_of(t, {1, 2, 3, 1, 2, 3});
  // k (r − r0)/r · d with r = d_x = 1e-10: ±k (1e-10 − r0) along x only.
  EXPECT_NEAR(g[0], 100.0 * (1e-10 - 1.2), 1e-9);
  // About +120 on atom 1 and −120 on atom 0, so a step against the gradient pushes the two atoms
  // apart instead of leaving them stuck together.
  EXPECT_NEAR(g[3], -100.0 * (1e-10 - 1.2), 1e-9);
  // Exact zeros, since the coordinate differences along y and z are themselves zero.
  for (size_t k : {1, 2, 4, 5}) EXPECT_EQ(g[k], 0.0);
}

TEST(UffTermSpecialPoints, DegenerateGeometriesAddNothing) {
  // All four atoms lie on the z axis, so the cross products that define the torsion and the
  // inversion plane vanish, and dividing by their length would give NaN.
  const std::vector<double> collinear = {0, 0, -1, 0, 0, 0, 0, 0, 1.5, 0, 0, 3};
  const UffTorsion torsion(0, 1, 2, 3, 5.0, 2.0, 1.0);
  const UffInversion inversion(0, 1, 2, 3, 6.0, 1.0, 0.0, -1.0);
  // The casts give both pointers one type, which a braced list in a range-for needs.
  for (const ForceFieldContribution* t : {static_cast<const ForceFieldContribution*>(&torsion),
                                          static_cast<const ForceFieldContribution*>(&inversion)}) {
    // A nonzero fill separates a buffer left alone from one overwritten with zeros.
    std::vector<double> g(12, 0.25);
    EXPECT_EQ(t->evaluate(collinear, g), 0.0);
    for (double v : g) EXPECT_EQ(v, 0.25);
  }
}

TEST(UffTermSpecialPoints, EvaluateAddsIntoTheBuffer) {
  // The atoms are about 2.52 apart, inside the 3.0 minimum, so the gradient is nonzero and
  // doubling it means something.
  const UffVdw t(0, 1, 3.0, 0.1);
  const std::vector<double> x = {0, 0, 0, 2.5, 0.3, 0};
  const std::vector<double> once = gradient_of(t, x);
  std::vector<double> twice(x.size(), 0.0);
  t.evaluate(x, twice);
  // The second call runs on a filled buffer. Many terms share one gradient array, so overwriting
  // it here would lose the contributions of earlier terms.
  t.evaluate(x, twice);
  for (size_t k = 0; k < x.size(); ++k) EXPECT_DOUBLE_EQ(twice[k], 2.0 * once[k]);
}

}  // namespace
}  // namespace tessanor::forcefields::uff
