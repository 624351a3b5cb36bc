// Distance bounds: the bounds matrix of a molecule and the triangle smoothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "distgeom/bounds/bounds.hpp"

namespace tessanor::distgeom::bounds {
namespace {

TEST(BoundsMatrix, UnsetHasUpper1000AndLower0) {
  const auto m = BoundsMatrix::unset(3);
  EXPECT_EQ(m.upper(0, 2), 1000.0);
  EXPECT_EQ(m.upper(2, 0), 1000.0);
  EXPECT_EQ(m.lower(1, 2), 0.0);
  EXPECT_EQ(m.values[2 * 3 + 0], 0.0);  // lower bound of (0, 2) sits below the diagonal
  EXPECT_EQ(m.values[0 * 3 + 2], 1000.0);
}

// Three atoms: 0–1 and 1–2 at most 1 Å apart, 0–2 at least `lower_02`.
BoundsMatrix chain(double lower_02) {
  auto m = BoundsMatrix::unset(3);
  m.upper(0, 1) = m.upper(1, 2) = 1.0;
  m.lower(0, 1) = m.lower(1, 2) = 0.9;
  m.lower(0, 2) = lower_02;
  return m;
}

TEST(TriangleSmooth, TightensUpperAndLowerBoundsThroughAThirdAtom) {
  auto m = chain(1.5);
  m.upper(0, 2) = 1.7;
  m.lower(0, 1) = 0.0;
  ASSERT_TRUE(triangle_smooth(m, 0.0));
  EXPECT_DOUBLE_EQ(m.upper(0, 2), 1.7);
  EXPECT_DOUBLE_EQ(m.lower(0, 1), 0.5);  // l(0,2) − u(1,2)

  auto open = chain(0.0);
  ASSERT_TRUE(triangle_smooth(open, 0.0));
  EXPECT_DOUBLE_EQ(open.upper(0, 2), 2.0);  // u(0,1) + u(1,2)
}

struct SmoothCase {
  const char* name;
  double lower_02;  // against the smoothed upper bound 2.0
  double tolerance;
  bool consistent;
  double upper_02_after;
};

class TriangleSmoothTolerance : public ::testing::TestWithParam<SmoothCase> {};

TEST_P(TriangleSmoothTolerance, RepairsOnlySmallInversions) {
  const auto& c = GetParam();
  auto m = chain(c.lower_02);
  EXPECT_EQ(triangle_smooth(m, c.tolerance), c.consistent);
  if (c.consistent) {
    EXPECT_DOUBLE_EQ(m.upper(0, 2), c.upper_02_after);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TriangleSmoothTolerance,
    ::testing::Values(
        // 2.04 against 2.0: first met at the pair 1–2, whose lower bound
        // becomes 1.04 against its upper bound 1.0, 3.8 % too large.
        SmoothCase{"FourPercentRepairedAtFive", 2.04, 0.05, true, 2.04},
        SmoothCase{"FourPercentFailsAtZero", 2.04, 0.0, false, 0.0},
        // 2.2 against 2.0: 1.2 against 1.0 at the pair 1–2, beyond the tolerance.
        SmoothCase{"NinePercentFailsAtFive", 2.2, 0.05, false, 0.0},
        SmoothCase{"ConsistentNeedsNoTolerance", 1.9, 0.0, true, 2.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TriangleSmooth, EmptyAndSingleAtomMatricesAreConsistent) {
  auto empty = BoundsMatrix::unset(0);
  EXPECT_TRUE(triangle_smooth(empty, 0.0));
  auto one = BoundsMatrix::unset(1);
  EXPECT_TRUE(triangle_smooth(one, 0.0));
  EXPECT_EQ(one.values, std::vector<double>{0.0});
}

TEST(TriangleSmooth, NaNCandidateLowerBoundIsIgnored) {
  auto m = chain(1.5);
  m.upper(1, 2) = std::numeric_limits<double>::infinity();
  m.lower(1, 2) = std::numeric_limits<double>::infinity();  // inf − inf = NaN candidates
  m.upper(0, 2) = std::numeric_limits<double>::infinity();
  triangle_smooth(m, 0.0);
  EXPECT_FALSE(std::isnan(m.lower(0, 1)));
  EXPECT_FALSE(std::isnan(m.lower(0, 2)));
}

}  // namespace
}  // namespace tessanor::distgeom::bounds
