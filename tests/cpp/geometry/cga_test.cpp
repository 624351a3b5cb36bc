/*
 * Checks a conformal geometric algebra, from the signs of its products up to turning a torsion in
 * a small molecule. A multivector has 32 coefficients indexed by a bit mask: 1, 2 and 4 for e1, e2
 * and e3, 8 for e₊, 16 for e₋. Motors built from two axis points then go through rotate_subtree,
 * which takes coordinates as flat triples and reports bad input as an error string. The last suite
 * compares it with the sandwich product written out in full.
 */
#include "geometry/cga/cga.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace tessanor::geometry::cga {
namespace {

CgaMultivector blade(unsigned mask, double v = 1.0) {
  CgaMultivector m;
  m.c[mask] = v;
  return m;
}

struct BladeCase {
  unsigned a, b, result;
  double sign;
};
class BladeProduct : public ::testing::TestWithParam<BladeCase> {};
// Hand-checked: e₋² = −1, e1e2 e1e2 = −1, e2 e1 = −e1e2, e1e₋ e₋ = −e1,
// e3 e1e2 = e1e2e3 (two swaps), e₊e₋ e₊e₋ = +1.
TEST_P(BladeProduct, SignAndMaskFollowTheMetric) {
  const auto p = GetParam();
  const CgaMultivector r = geometric_product(blade(p.a), blade(p.b));
  // Two blades multiply to a single blade whose mask is a XOR b, e.g. 17 ^ 16 = 1. Exact
  // comparison works because the inputs are only 0 and 1.
  for (unsigned k = 0; k < 32; ++k) EXPECT_EQ(r.c[k], k == p.result ? p.sign : 0.0) << k;
}
INSTANTIATE_TEST_SUITE_P(Cga, BladeProduct,
                         ::testing::Values(BladeCase{16, 16, 0, -1.0}, BladeCase{8, 8, 0, 1.0},
                                           BladeCase{3, 3, 0, -1.0}, BladeCase{2, 1, 3, -1.0},
                                           BladeCase{17, 16, 1, -1.0}, BladeCase{4, 3, 7, 1.0},
                                           BladeCase{24, 24, 0, 1.0}));

TEST(Cga, ReverseFlipsGradesTwoAndThreeOnly) {
  CgaMultivector m;
  for (unsigned k = 0; k < 32; ++k) m.c[k] = 1.0 + k;
  const CgaMultivector r = reverse(m);
  for (unsigned k = 0; k < 32; ++k) {
    const int g = std::popcount(k);
    // Reversing grade g takes g(g − 1)/2 swaps: 1 and 3 for grades 2 and 3, both odd, but 6 and 10
    // for grades 4 and 5, which keep their sign.
    EXPECT_EQ(r.c[k], (g == 2 || g == 3) ? -(1.0 + k) : 1.0 + k);
  }
}

TEST(Cga, ConformalPointIsNullAndMeetsInfinityAtMinusOne) {
  // Here |x|² = 7.78, so e₊ and e₋ coefficients of 3.39 and 4.39 meet both conditions: 7.78 +
  // 3.39² − 4.39² = 0 and 3.39 − 4.39 = −1.
  const CgaMultivector x = conformal_point(0.3, -1.2, 2.5);
  EXPECT_NEAR(geometric_product(x, x).c[0], 0.0, 1e-12);
  CgaMultivector n_inf = blade(8);
  n_inf.c[16] = 1.0;
  EXPECT_NEAR(left_contraction(x, n_inf).c[0], -1.0, 1e-15);
}

struct RotationCase {
  std::array<double, 3> a, b, x;
  double angle;
  std::array<double, 3> expected;
};
class MotorRotation : public ::testing::TestWithParam<RotationCase> {};
TEST_P(MotorRotation, MovesThePointRightHandedAboutTheAxis) {
  const auto p = GetParam();
  const std::vector<double> coords = {p.x[0], p.x[1], p.x[2]};
  const std::vector<uint64_t> idx = {0};
  const auto r = rotate_subtree(coords, idx, dihedral_motor(p.a, p.b, p.angle));
  ASSERT_TRUE(r.has_value());
  for (int d = 0; d < 3; ++d) EXPECT_NEAR((*r)[d], p.expected[d], 1e-14);
}
constexpr double kHalfPi = std::numbers::pi / 2;
// The second case swaps the axis ends of the first, which reverses the turn. In the third the axis
// passes through (1, 1): the offset (1, 0) becomes (0, 1), giving (1, 2, 0).
INSTANTIATE_TEST_SUITE_P(
    Cga, MotorRotation,
    ::testing::Values(RotationCase{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, kHalfPi, {0, 1, 0}},
                      RotationCase{{0, 0, 1}, {0, 0, 0}, {1, 0, 0}, kHalfPi, {0, -1, 0}},
                      RotationCase{{1, 1, 0}, {1, 1, 1}, {2, 1, 0}, kHalfPi, {1, 2, 0}},
                      // A point on the axis stays; 0 and 2π leave every point in place.
                      RotationCase{{1, 2, 3}, {2, 3, 5}, {3, 4, 7}, 1.1, {3, 4, 7}},
                      RotationCase{{0.5, 0, 0}, {0, 1, 1}, {2, -1, 0.5}, 0.0, {2, -1, 0.5}},
                      RotationCase{{0.5, 0, 0}, {0, 1, 1}, {2, -1, 0.5}, 2 * std::numbers::pi, {2, -1, 0.5}},
                      // About x by π: (0, 1, 0) → (0, −1, 0).
                      RotationCase{{0, 0, 0}, {3, 0, 0}, {0, 1, 0}, std::numbers::pi, {0, -1, 0}}));

// Two equal points give no axis direction, so that motor has to act as the identity. Comparing
// without a tolerance means not even round-off may creep in.
TEST(Cga, DegenerateAxisAndEmptyListReturnTheInputExactly) {
  const std::vector<double> coords = {0.1, 0.2, 0.3, -1.7, 2.9, 1e-3};
  const std::vector<uint64_t> both = {0, 1}, none = {};
  EXPECT_EQ(*rotate_subtree(coords, both, dihedral_motor({1, 1, 1}, {1, 1, 1}, 0.7)), coords);
  EXPECT_EQ(*rotate_subtree(coords, none, dihedral_motor({0, 0, 0}, {0, 0, 1}, 0.7)), coords);
}

TEST(Cga, UnlistedAtomsKeepTheirBitsAndARepeatedIndexMovesOnce) {
  const std::vector<double> coords = {1, 0, 0, 0.1, 0.2, 0.3, 1, 0, 5};
  // Atom 2 starts at (1, 0, 5). One quarter turn about z gives (0, 1, 5); a second one for the
  // repeated entry would give (−1, 0, 5).
  const std::vector<uint64_t> twice = {2, 0, 2};
  const auto r = rotate_subtree(coords, twice, dihedral_motor({0, 0, 0}, {0, 0, 1}, kHalfPi));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ((*r)[3], 0.1);
  EXPECT_EQ((*r)[4], 0.2);
  EXPECT_EQ((*r)[5], 0.3);
  EXPECT_NEAR((*r)[6], 0.0, 1e-15);
  EXPECT_NEAR((*r)[7], 1.0, 1e-15);
  EXPECT_NEAR((*r)[8], 5.0, 1e-14);
}

TEST(Cga, IndexPastTheCoordinatesIsRefused) {
  const std::vector<double> coords = {0, 0, 0, 1, 1, 1, 2, 2};  // the third triple is short
  const std::vector<uint64_t> idx = {0, 2};
  const auto r = rotate_subtree(coords, idx, dihedral_motor({0, 0, 0}, {0, 0, 1}, 1.0));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "atom index 2 out of range for 2 atoms");
  // A bound tested on the scaled offset would be fooled here, as 3 · UINT64_MAX + 3 wraps to 0.
  // The identity motor shows that indices are checked even when nothing would move.
  const std::vector<uint64_t> huge = {UINT64_MAX};
  EXPECT_EQ(rotate_subtree(coords, huge, CgaMultivector::scalar(1.0)).error(),
            "atom index 18446744073709551615 out of range for 2 atoms");
}

TEST(Cga, RefineTorsionReachesTheTargetAndMovesOnlyTheFarSide) {
  // Atoms 1 and 2 lie on the z axis, and atom 3 sits 0.3 rad round it from atom 0.
  // reversed_dihedral counts the other way, so a target of 1.0 puts atom 3 at −1.0 rad, a turn of
  // −1.3.
  const std::vector<double> coords = {1, 0, 0, 0, 0, 0, 0, 0, 1, std::cos(0.3), std::sin(0.3), 1};
  const std::vector<std::array<uint64_t, 2>> bonds = {{0, 1}, {1, 2}, {2, 3}};
  EXPECT_NEAR(reversed_dihedral(coords, 0, 1, 2, 3), 2 * std::numbers::pi - 0.3, 1e-14);
  const auto r = refine_torsion(4, coords, bonds, {0, 1, 2, 3}, 1.0);
  ASSERT_TRUE(r.has_value());
  EXPECT_NEAR(reversed_dihedral(*r, 0, 1, 2, 3), 1.0, 1e-12);
  for (int d = 0; d < 6; ++d) EXPECT_EQ((*r)[d], coords[d]);
  // Atom 2 is on the far side of bond 1–2 but lies on the axis, so turning it may add round-off
  // and nothing more.
  for (int d = 6; d < 9; ++d) EXPECT_NEAR((*r)[d], coords[d], 1e-15);
  // A target a multiple of 2π away from the measured angle changes nothing.
  const auto same = refine_torsion(4, coords, bonds, {0, 1, 2, 3}, 2 * std::numbers::pi - 0.3 + 4 * std::numbers::pi);
  for (int d = 0; d < 12; ++d) EXPECT_NEAR((*same)[d], coords[d], 1e-14);
  EXPECT_EQ(refine_torsion(4, coords, bonds, {0, 1, 2, 99}, 1.0).error(), "torsion index 99 out of range for 4 atoms");
  EXPECT_EQ(refine_torsion(4, coords, bonds, {0, 1, 2, 3}, INFINITY).error(), "target_angle_rad must be finite");
  EXPECT_EQ(refine_torsion(4, coords, bonds, {0, 0, 0, 0}, 1.0).error(),
            "torsion_indices [0, 0, 0, 0] must name four different atoms");
  const std::vector<std::array<uint64_t, 2>> stray = {{0, 1}, {1, 2}, {2, 3}, {5, 1}};
  EXPECT_EQ(refine_torsion(4, coords, stray, {0, 1, 2, 3}, 1.0).error(),
            "bonds[3] = (5, 1) is out of range for 4 atoms");
  // A huge finite target ends (reduced first) instead of adding 2π forever.
  EXPECT_TRUE(refine_torsion(4, coords, bonds, {0, 1, 2, 3}, 1e300).has_value());
}

}  // namespace
}  // namespace tessanor::geometry::cga

namespace tessanor::geometry::cga {
namespace {

// rotate_subtree applies the motor as a rotation matrix and a translation; it
// must land within round-off of the full sandwich M X M̃ for any motor: turns
// about lines off the origin, a pure translation, a screw, and a motor scaled
// by a constant (which the sandwich's normalisation ignores).
CgaMultivector translation(double x, double y, double z) {
  // Builds 1 − ½ t n∞ with n∞ = e₊ + e₋, so each component goes equally into two blades: x = 1.5
  // puts −0.75 into masks 9 and 17. The square of t n∞ is zero, so no higher terms are needed.
  CgaMultivector t = CgaMultivector::scalar(1.0);
  t.c[1 | 8] = t.c[1 | 16] = -0.5 * x;
  t.c[2 | 8] = t.c[2 | 16] = -0.5 * y;
  t.c[4 | 8] = t.c[4 | 16] = -0.5 * z;
  return t;
}
// A factor k multiplies the sandwich by k², e.g. 9 for k = 3, in position and weight alike, so
// their ratio stays the same.
CgaMultivector scaled(CgaMultivector m, double k) {
  for (double& c : m.c) c *= k;
  return m;
}
struct MotorCase {
  const char* name;
  CgaMultivector motor;
};
class MotorAsRigidTransform : public ::testing::TestWithParam<MotorCase> {};
// Within about 15 Å of the origin, where a molecule's atoms sit: further out
// the ½|x|² terms of the conformal point cost the sandwich itself digits.
TEST_P(MotorAsRigidTransform, StaysWithinRoundOffOfTheFullSandwich) {
  const CgaMultivector motor = GetParam().motor;
  std::vector<double> coords = {0.3, -1.2, 2.5, 0.0, 0.0, 0.0, 7.5, 3.25, -4.0, 1e-9, 2.0, 0.0, -8.0, 6.5, 10.0};
  // A drug-sized cloud.
  for (int a = 0; a < 60; ++a)
    for (int d = 0; d < 3; ++d) coords.push_back(8.0 * std::sin(1.7 * a + 2.3 * d));
  const size_t n = coords.size() / 3;
  std::vector<uint64_t> idx(n);
  for (size_t a = 0; a < n; ++a) idx[a] = a;
  const auto fast = rotate_subtree(coords, idx, motor);
  ASSERT_TRUE(fast.has_value());
  CgaMultivector n_inf;
  n_inf.c[8] = n_inf.c[16] = 1.0;
  for (size_t a = 0; a < n; ++a) {
    const CgaMultivector q = geometric_product(
        geometric_product(motor, conformal_point(coords[3 * a], coords[3 * a + 1], coords[3 * a + 2])), reverse(motor));
    // This weight is −1 for a fresh conformal point and stays so under a motor of unit size; the
    // motor scaled by 3 makes it −9. Dividing by −w undoes that.
    const double w = left_contraction(q, n_inf).c[0];
    EXPECT_NEAR((*fast)[3 * a], q.c[1] / -w, 1e-12) << a;
    EXPECT_NEAR((*fast)[3 * a + 1], q.c[2] / -w, 1e-12) << a;
    EXPECT_NEAR((*fast)[3 * a + 2], q.c[4] / -w, 1e-12) << a;
  }
}
// A half turn has a scalar part of cos(π/2) ≈ 0, which would upset a conversion that divides by
// it. In the screw the right-hand factor acts first: a turn about the line x = 1, y = 0, then a
// shift of 2 along it.
INSTANTIATE_TEST_SUITE_P(
    Cga, MotorAsRigidTransform,
    ::testing::Values(MotorCase{"turn", dihedral_motor({0.4, -0.3, 1.1}, {-2.0, 0.7, 0.9}, 2.3)},
                      MotorCase{"turn_off_origin", dihedral_motor({3.0, 2.0, -1.0}, {3.5, 1.0, 4.0}, -0.9)},
                      MotorCase{"half_turn", dihedral_motor({0, 0, 0}, {1, 1, 1}, std::numbers::pi)},
                      MotorCase{"degenerate_axis", dihedral_motor({6.0, 6.0, 6.0}, {6.0, 6.0, 6.0}, 0.4)},
                      MotorCase{"translation", translation(1.5, -2.0, 0.25)},
                      MotorCase{"screw", geometric_product(translation(0.0, 0.0, 2.0),
                                                           dihedral_motor({1, 0, 0}, {1, 0, 1}, 0.8))},
                      MotorCase{"scaled", scaled(dihedral_motor({1.0, -2.0, 0.5}, {0.0, 1.0, 2.0}, 1.3), 3.0)}),
    [](const ::testing::TestParamInfo<MotorCase>& info) { return std::string(info.param.name); });


}  // namespace
}  // namespace tessanor::geometry::cga
