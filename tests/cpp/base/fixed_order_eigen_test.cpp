#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "base/platform/fixed_order_eigen.hpp"
#include "base/platform/linalg.hpp"

namespace tessanor::base::platform {
namespace {

constexpr char kNotFinite[] = "test matrix is not finite";

std::vector<double> random_symmetric(size_t n, uint64_t seed) {
  std::vector<double> m(n * n);
  uint64_t state = seed;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j <= i; ++j) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      m[i * n + j] = m[j * n + i] = static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5;
    }
  return m;
}

// A metric matrix of the kind embedding solves: G = −½ J D² J of points in
// three dimensions plus noise, rank about three with a tail of small values.
std::vector<double> metric_of_points(size_t n, uint64_t seed) {
  std::vector<double> x(3 * n);
  uint64_t state = seed;
  for (double& c : x) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    c = 8.0 * (static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5);
  }
  std::vector<double> centre(3, 0.0);
  for (size_t i = 0; i < n; ++i)
    for (size_t c = 0; c < 3; ++c) centre[c] += x[3 * i + c] / static_cast<double>(n);
  const std::vector<double> noise = random_symmetric(n, seed + 1);
  std::vector<double> g(n * n);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) {
      double dot = 0.0;
      for (size_t c = 0; c < 3; ++c) dot += (x[3 * i + c] - centre[c]) * (x[3 * j + c] - centre[c]);
      g[i * n + j] = dot + 0.05 * noise[i * n + j];
    }
  return g;
}

TEST(FixedOrderEigen, TridiagonalToeplitzHasTheClosedForm) {
  // tridiag(-1, 2, -1) of order n: λ_k = 2 - 2 cos(kπ/(n+1)), v_k(j) ∝ sin(jkπ/(n+1)).
  const size_t n = 12;
  std::vector<double> a(n * n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    a[i * n + i] = 2.0;
    if (i + 1 < n) a[(i + 1) * n + i] = a[i * n + i + 1] = -1.0;
  }
  const auto r = fixed_order_leading_eigenpairs(a, n, 4, kNotFinite);
  ASSERT_TRUE(r.has_value()) << r.error();
  for (size_t p = 0; p < 4; ++p) {
    const double k = static_cast<double>(n - p);
    const double theta = k * std::numbers::pi / static_cast<double>(n + 1);
    EXPECT_NEAR(r->values[p], 2.0 - 2.0 * std::cos(theta), 1e-13);
    double norm = 0.0;
    for (size_t j = 0; j < n; ++j) norm += std::pow(std::sin(static_cast<double>(j + 1) * theta), 2);
    const double sign = r->vectors[p][0] * std::sin(theta) < 0.0 ? -1.0 : 1.0;
    for (size_t j = 0; j < n; ++j)
      EXPECT_NEAR(sign * r->vectors[p][j], std::sin(static_cast<double>(j + 1) * theta) / std::sqrt(norm), 1e-12);
  }
}

struct LapackCase {
  size_t n, count;
  uint64_t seed;
  bool metric;
};

class FixedOrderAgainstLapack : public ::testing::TestWithParam<LapackCase> {};

// LAPACK's divide and conquer (an independent solver) gives the same pairs
// to round-off: values within 1e-12 of the spectrum's scale, vectors within
// 1e-9 up to sign (the leading gaps here are above 1e-2 of the scale).
TEST_P(FixedOrderAgainstLapack, GivesItsLeadingPairs) {
  const auto [n, count, seed, metric] = GetParam();
  const std::vector<double> a = metric ? metric_of_points(n, seed) : random_symmetric(n, seed);
  Eigen::MatrixXd dense(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n));
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) dense(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = a[i * n + j];
  const auto ref = symmetric_eigen(dense, kNotFinite);
  ASSERT_TRUE(ref.has_value()) << ref.error();
  const auto r = fixed_order_leading_eigenpairs(a, n, count, kNotFinite);
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_EQ(r->values.size(), count);
  const double scale = ref->values.cwiseAbs().maxCoeff();
  for (size_t p = 0; p < count; ++p) {
    const Eigen::Index column = static_cast<Eigen::Index>(n - 1 - p);
    EXPECT_NEAR(r->values[p], ref->values(column), 1e-12 * scale) << "pair " << p;
    const Eigen::VectorXd v = ref->vectors.col(column);
    double dot = 0.0, length = 0.0, largest = 0.0;
    for (size_t i = 0; i < n; ++i) {
      dot += r->vectors[p][i] * v(static_cast<Eigen::Index>(i));
      length += r->vectors[p][i] * r->vectors[p][i];
      if (std::fabs(r->vectors[p][i]) > std::fabs(largest)) largest = r->vectors[p][i];
    }
    EXPECT_NEAR(length, 1.0, 1e-13);
    EXPECT_GT(largest, 0.0) << "the largest entry is made positive";
    const double sign = dot < 0.0 ? -1.0 : 1.0;
    for (size_t i = 0; i < n; ++i)
      EXPECT_NEAR(sign * r->vectors[p][i], v(static_cast<Eigen::Index>(i)), 1e-9) << "pair " << p << " entry " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Matrices, FixedOrderAgainstLapack,
                         ::testing::Values(LapackCase{1, 1, 3, false}, LapackCase{2, 2, 5, false},
                                           LapackCase{3, 3, 7, false}, LapackCase{17, 4, 11, false},
                                           LapackCase{60, 4, 13, true}, LapackCase{151, 4, 17, true},
                                           LapackCase{300, 3, 19, true}));

TEST(FixedOrderEigen, DegenerateValuesGetOrthogonalVectors) {
  // diag(3, 3, 3, 1) turned by a fixed rotation: the leading value is
  // threefold, and inverse iteration alone would find one vector three times.
  const size_t n = 4;
  Eigen::MatrixXd q = Eigen::MatrixXd(Eigen::Map<const Eigen::MatrixXd>(random_symmetric(n, 29).data(), 4, 4))
                          .householderQr()
                          .householderQ();
  const Eigen::MatrixXd m = q * Eigen::Vector4d(3.0, 3.0, 3.0, 1.0).asDiagonal() * q.transpose();
  std::vector<double> a(n * n);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j)
      a[i * n + j] = 0.5 * (m(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) +
                            m(static_cast<Eigen::Index>(j), static_cast<Eigen::Index>(i)));
  const auto r = fixed_order_leading_eigenpairs(a, n, 3, kNotFinite);
  ASSERT_TRUE(r.has_value()) << r.error();
  for (size_t p = 0; p < 3; ++p) {
    EXPECT_NEAR(r->values[p], 3.0, 1e-13);
    for (size_t s = 0; s < p; ++s) {
      double dot = 0.0;
      for (size_t i = 0; i < n; ++i) dot += r->vectors[p][i] * r->vectors[s][i];
      EXPECT_NEAR(dot, 0.0, 1e-10) << p << " against " << s;
    }
  }
}

TEST(FixedOrderEigen, OnlyTheLowerTriangleIsRead) {
  const size_t n = 9;
  std::vector<double> a = random_symmetric(n, 31);
  const auto r = fixed_order_leading_eigenpairs(a, n, 2, kNotFinite);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) a[i * n + j] = std::numeric_limits<double>::quiet_NaN();
  const auto s = fixed_order_leading_eigenpairs(a, n, 2, kNotFinite);
  ASSERT_TRUE(r.has_value() && s.has_value());
  EXPECT_EQ(r->values, s->values);
  EXPECT_EQ(r->vectors, s->vectors);
}

TEST(FixedOrderEigen, NotFiniteIsRefusedWithTheCallersText) {
  std::vector<double> a = random_symmetric(5, 37);
  a[3 * 5 + 1] = std::numeric_limits<double>::infinity();
  const auto r = fixed_order_leading_eigenpairs(a, 5, 2, kNotFinite);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), kNotFinite);
}

TEST(FixedOrderEigen, SizesThatDisagreeAreABrokenInvariant) {
  const std::vector<double> a(6, 0.0);
  EXPECT_THROW((void)fixed_order_leading_eigenpairs(a, 3, 1, kNotFinite), std::logic_error);
  EXPECT_THROW((void)fixed_order_leading_eigenpairs(std::vector<double>(4, 0.0), 2, 3, kNotFinite), std::logic_error);
}

TEST(FixedOrderEigen, ZeroMatrixAndZeroCount) {
  const auto r = fixed_order_leading_eigenpairs(std::vector<double>(16, 0.0), 4, 2, kNotFinite);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->values, (std::vector<double>{0.0, 0.0}));
  const auto none = fixed_order_leading_eigenpairs(std::vector<double>(16, 1.0), 4, 0, kNotFinite);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->values.empty());
}

}  // namespace
}  // namespace tessanor::base::platform
