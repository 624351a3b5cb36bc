#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <limits>
#include <numbers>
#include <vector>

#include <Eigen/Dense>

#include "base/platform/interrupt.hpp"
#include "base/platform/linalg.hpp"
#include "base/platform/pool.hpp"
#include "qm/eht/solver.hpp"

extern "C" char* openblas_get_corename(void) __attribute__((weak));
extern "C" void dsyevd_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
                        double* work, const int* lwork, int* iwork, const int* liwork, int* info);

namespace tessanor::base::platform {
namespace {

constexpr char kNotFinite[] = "test matrix is not finite";

Eigen::MatrixXd random_symmetric(Eigen::Index n, uint64_t seed) {
  Eigen::MatrixXd m(n, n);
  uint64_t state = seed;
  for (Eigen::Index i = 0; i < n; ++i)
    for (Eigen::Index j = 0; j <= i; ++j) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      m(i, j) = m(j, i) = static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5;
    }
  return m;
}

// Each eigenvector column is determined up to sign; compare |v| against |ref|.
void expect_columns_up_to_sign(const Eigen::MatrixXd& v, const Eigen::MatrixXd& ref, double tol) {
  ASSERT_EQ(v.rows(), ref.rows());
  ASSERT_EQ(v.cols(), ref.cols());
  for (Eigen::Index k = 0; k < v.cols(); ++k) {
    const double sign = v.col(k).dot(ref.col(k)) < 0 ? -1.0 : 1.0;
    EXPECT_LT((sign * v.col(k) - ref.col(k)).cwiseAbs().maxCoeff(), tol) << "column " << k;
  }
}

TEST(SymmetricEigen, TridiagonalToeplitzHasTheClosedForm) {
  // tridiag(-1, 2, -1) of order n: λ_k = 2 - 2 cos(kπ/(n+1)), v_k(j) ∝ sin(jkπ/(n+1)).
  const Eigen::Index n = 12;
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(n, n);
  for (Eigen::Index i = 0; i < n; ++i) {
    a(i, i) = 2.0;
    if (i + 1 < n) a(i + 1, i) = a(i, i + 1) = -1.0;
  }
  const auto r = symmetric_eigen(a, kNotFinite);
  ASSERT_TRUE(r.has_value()) << r.error();
  Eigen::MatrixXd ref(n, n);
  const double h = std::numbers::pi / static_cast<double>(n + 1);
  for (Eigen::Index k = 1; k <= n; ++k) {
    EXPECT_NEAR(r->values(k - 1), 2.0 - 2.0 * std::cos(static_cast<double>(k) * h), 1e-13);
    for (Eigen::Index j = 1; j <= n; ++j) ref(j - 1, k - 1) = std::sin(static_cast<double>(j * k) * h);
    ref.col(k - 1).normalize();
  }
  expect_columns_up_to_sign(r->vectors, ref, 1e-12);
}

TEST(SymmetricEigen, DiagonalInputComesOutAscendingWithItsUnitVectors) {
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(4, 4);
  a.diagonal() << 3.0, -1.0, 7.5, 0.25;
  const auto r = symmetric_eigen(a, kNotFinite);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->values, (Eigen::VectorXd(4) << -1.0, 0.25, 3.0, 7.5).finished());
  const int source_row[] = {1, 3, 0, 2};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(std::abs(r->vectors(source_row[k], k)), 1.0);
}

TEST(SymmetricEigen, RandomMatrixIsDecomposedAndOnlyTheLowerTriangleIsRead) {
  for (const Eigen::Index n : {2, 7, 64, 150}) {
    Eigen::MatrixXd a = random_symmetric(n, 17 + static_cast<uint64_t>(n));
    const auto r = symmetric_eigen(a, kNotFinite);
    ASSERT_TRUE(r.has_value());
    const Eigen::MatrixXd& v = r->vectors;
    const double scale = static_cast<double>(n) * 1e-14;
    EXPECT_LT((a * v - v * r->values.asDiagonal()).cwiseAbs().maxCoeff(), scale);
    EXPECT_LT((v.transpose() * v - Eigen::MatrixXd::Identity(n, n)).cwiseAbs().maxCoeff(), scale);
    for (Eigen::Index k = 1; k < n; ++k) EXPECT_LE(r->values(k - 1), r->values(k));

    // Noise above the diagonal changes nothing, bit for bit.
    Eigen::MatrixXd noisy = a;
    for (Eigen::Index i = 0; i < n; ++i)
      for (Eigen::Index j = i + 1; j < n; ++j) noisy(i, j) = 1e3 * static_cast<double>(i - j);
    const auto same = symmetric_eigen(noisy, kNotFinite);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->values, r->values);
    EXPECT_EQ(same->vectors, r->vectors);
  }
}

TEST(SymmetricEigen, OrdersZeroAndOne) {
  const auto empty = symmetric_eigen(Eigen::MatrixXd(0, 0), kNotFinite);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->values.size(), 0);
  EXPECT_EQ(empty->vectors.size(), 0);

  const auto one = symmetric_eigen(Eigen::MatrixXd::Constant(1, 1, -4.25), kNotFinite);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->values(0), -4.25);
  EXPECT_EQ(std::abs(one->vectors(0, 0)), 1.0);

  const auto g0 = generalized_symmetric_eigen(Eigen::MatrixXd(0, 0), Eigen::MatrixXd(0, 0), kNotFinite);
  ASSERT_TRUE(g0.has_value());
  EXPECT_EQ(g0->values.size(), 0);
  const auto g1 = generalized_symmetric_eigen(Eigen::MatrixXd::Constant(1, 1, 3.0), Eigen::MatrixXd::Constant(1, 1, 4.0),
                                              kNotFinite);
  ASSERT_TRUE(g1.has_value());
  EXPECT_DOUBLE_EQ(g1->values(0), 0.75);
  EXPECT_DOUBLE_EQ(std::abs(g1->vectors(0, 0)), 0.5);  // vᵀ B v = 1
}

struct NotFiniteCase {
  const char* name;
  Eigen::Index row, col;
  double value;
  bool in_b;
};

class NotFiniteTest : public testing::TestWithParam<NotFiniteCase> {};

TEST_P(NotFiniteTest, RefusedWithTheCallersText) {
  const NotFiniteCase& c = GetParam();
  Eigen::MatrixXd a = random_symmetric(5, 3);
  Eigen::MatrixXd b = Eigen::MatrixXd::Identity(5, 5);
  (c.in_b ? b : a)(c.row, c.col) = c.value;
  if (!c.in_b) {
    const auto r = symmetric_eigen(a, kNotFinite);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), kNotFinite);
  }
  const auto g = generalized_symmetric_eigen(a, b, kNotFinite);
  ASSERT_FALSE(g.has_value());
  EXPECT_EQ(g.error(), kNotFinite);
}

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(Linalg, NotFiniteTest,
                         testing::Values(NotFiniteCase{"NanOnDiagonal", 2, 2, kNan, false},
                                         NotFiniteCase{"InfBelowDiagonal", 4, 1, kInf, false},
                                         NotFiniteCase{"NegInfAboveDiagonal", 0, 3, -kInf, false},
                                         NotFiniteCase{"NanInOverlap", 1, 1, kNan, true},
                                         NotFiniteCase{"InfInOverlap", 3, 0, kInf, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The solver runs LAPACK's divide-and-conquer driver phase by phase so that a
// stop request is seen between phases; it must give the driver's own bits.
struct DriverCase {
  Eigen::Index n;
  double scale;  // far from 1: the driver's rescaling path
};

class SplitSolveTest : public ::testing::TestWithParam<DriverCase> {};

TEST_P(SplitSolveTest, GivesTheBitsOfTheOneCallDriver) {
  const auto [n, scale] = GetParam();
  const Eigen::MatrixXd a = scale * random_symmetric(n, 0x5eedull + static_cast<uint64_t>(n));
  const auto got = symmetric_eigen(a, kNotFinite);
  ASSERT_TRUE(got.has_value()) << got.error();

  Eigen::MatrixXd v = a;
  Eigen::VectorXd w(n);
  const int order = static_cast<int>(n);
  const char jobz = 'V', uplo = 'L';
  int info = 0, lwork = -1, liwork = -1, iwork_query = 0;
  double work_query = 0.0;
  dsyevd_(&jobz, &uplo, &order, v.data(), &order, w.data(), &work_query, &lwork, &iwork_query, &liwork, &info);
  ASSERT_EQ(info, 0);
  lwork = static_cast<int>(work_query);
  liwork = iwork_query;
  std::vector<double> work(static_cast<size_t>(lwork));
  std::vector<int> iwork(static_cast<size_t>(liwork));
  dsyevd_(&jobz, &uplo, &order, v.data(), &order, w.data(), work.data(), &lwork, iwork.data(), &liwork, &info);
  ASSERT_EQ(info, 0);

  const auto bytes = static_cast<size_t>(n) * sizeof(double);
  EXPECT_EQ(std::memcmp(got->values.data(), w.data(), bytes), 0);
  EXPECT_EQ(std::memcmp(got->vectors.data(), v.data(), bytes * static_cast<size_t>(n)), 0);
}

INSTANTIATE_TEST_SUITE_P(Linalg, SplitSolveTest,
                         ::testing::Values(DriverCase{1, 1.0}, DriverCase{2, 1.0}, DriverCase{10, 1.0},
                                           DriverCase{100, 1.0}, DriverCase{257, 1.0}, DriverCase{1000, 1.0},
                                           DriverCase{40, 1e-160}, DriverCase{40, 1e160}));

// From order 256 the pooled schedule runs the reduction as steps on the
// pool, cuts the back-transformation into column blocks and solves the tridiagonal
// matrix by divide and conquer on it. Four dense matrices: the second
// difference matrix tridiag(-1, 2, -1) turned by a Householder reflection
// H = I − 2uuᵀ/uᵀu (eigenvalues 2 − 2cos(kπ/(n+1))), a random one, a random
// block beside its own copy (every eigenvalue twice: the merges deflate
// pairs) and 3·I (every value deflates). Identical bits on one, three and
// eight threads; the closed form and the driver's values to round-off scaled by the
// order (‖A‖ ≤ 4, ≤ n/2, ≤ n/4 and 3).
class PooledSolveTest : public ::testing::TestWithParam<Eigen::Index> {};

TEST_P(PooledSolveTest, SameBitsOnEveryThreadCountAndTheDriversSpectrum) {
  const Eigen::Index n = GetParam();
  Eigen::MatrixXd t = Eigen::MatrixXd::Zero(n, n);
  for (Eigen::Index i = 0; i < n; ++i) {
    t(i, i) = 2.0;
    if (i + 1 < n) t(i + 1, i) = t(i, i + 1) = -1.0;
  }
  const Eigen::VectorXd u = random_symmetric(n, 99).col(0);
  const Eigen::MatrixXd h = Eigen::MatrixXd::Identity(n, n) - 2.0 * u * u.transpose() / u.squaredNorm();
  const Eigen::MatrixXd turned = h * t * h;
  const Eigen::MatrixXd random = random_symmetric(n, 0xb10cull + static_cast<uint64_t>(n));
  Eigen::MatrixXd doubled = Eigen::MatrixXd::Zero(n, n);
  const Eigen::Index half = n / 2;
  doubled.topLeftCorner(half, half) = random_symmetric(half, 0xd0b1ull);
  doubled.block(half, half, half, half) = doubled.topLeftCorner(half, half);
  if (n % 2 == 1) doubled(n - 1, n - 1) = 0.25;
  const Eigen::MatrixXd identity = 3.0 * Eigen::MatrixXd::Identity(n, n);
  const double eps = std::numeric_limits<double>::epsilon();
  for (const Eigen::MatrixXd* a : std::initializer_list<const Eigen::MatrixXd*>{&turned, &random, &doubled, &identity}) {
    const double norm = a == &turned     ? 4.0
                        : a == &random   ? 0.5 * static_cast<double>(n)
                        : a == &doubled  ? 0.25 * static_cast<double>(n)
                                         : 3.0;
    const double bound = 16.0 * static_cast<double>(n) * eps * norm;
    // Three threads split the blocks of the reduction unevenly.
    const size_t threads[3] = {1, 3, 8};
    EigenPairs r[3];
    for (const size_t k : {0, 1, 2}) {
      with_pool(threads[k], [&] {
        auto got = symmetric_eigen(*a, kNotFinite, EigenSchedule::Pooled);
        ASSERT_TRUE(got.has_value()) << got.error();
        r[k] = std::move(*got);
      });
    }
    for (const size_t k : {1, 2}) {
      EXPECT_EQ(r[0].values, r[k].values) << "order " << n << ", " << threads[k] << " threads";
      EXPECT_EQ(r[0].vectors, r[k].vectors) << "order " << n << ", " << threads[k] << " threads";
    }
    const Eigen::MatrixXd& v = r[0].vectors;
    EXPECT_LT((*a * v - v * r[0].values.asDiagonal()).cwiseAbs().maxCoeff(), bound);
    const double unit_bound = 16.0 * static_cast<double>(n) * eps;
    EXPECT_LT((v.transpose() * v - Eigen::MatrixXd::Identity(n, n)).cwiseAbs().maxCoeff(), unit_bound);
    const auto driver = symmetric_eigen(*a, kNotFinite);
    ASSERT_TRUE(driver.has_value());
    EXPECT_LT((driver->values - r[0].values).cwiseAbs().maxCoeff(), bound);
    if (a == &turned) {
      const double step = std::numbers::pi / static_cast<double>(n + 1);
      for (Eigen::Index k = 1; k <= n; ++k)
        EXPECT_NEAR(r[0].values(k - 1), 2.0 - 2.0 * std::cos(static_cast<double>(k) * step), bound) << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Linalg, PooledSolveTest, ::testing::Values(256, 300, 333, 602));

// Below order 256 the pooled schedule is the driver, bit for bit.
TEST(SymmetricEigen, PooledScheduleOfASmallMatrixIsTheDriver) {
  const Eigen::MatrixXd a = random_symmetric(255, 12);
  const auto pooled = symmetric_eigen(a, kNotFinite, EigenSchedule::Pooled);
  const auto driver = symmetric_eigen(a, kNotFinite);
  ASSERT_TRUE(pooled.has_value() && driver.has_value());
  EXPECT_EQ(pooled->values, driver->values);
  EXPECT_EQ(pooled->vectors, driver->vectors);
}

TEST(SymmetricEigen, RaisedStopFlagStopsThePooledSolve) {
  StopFlag stop;
  stop.request();
  const InterruptScope scope(&stop);
  EXPECT_THROW((void)symmetric_eigen(random_symmetric(300, 7), kNotFinite, EigenSchedule::Pooled), Interrupted);
}

TEST(SymmetricEigen, RaisedStopFlagStopsTheSolve) {
  StopFlag stop;
  stop.request();
  const InterruptScope scope(&stop);
  EXPECT_THROW((void)symmetric_eigen(random_symmetric(50, 7), kNotFinite), Interrupted);
}

TEST(SymmetricEigen, ShapeErrors) {
  const auto r = symmetric_eigen(Eigen::MatrixXd::Zero(2, 3), kNotFinite);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "matrix is 2x3, not square");
  const auto g = generalized_symmetric_eigen(Eigen::MatrixXd::Zero(2, 2), Eigen::MatrixXd::Identity(3, 3), kNotFinite);
  ASSERT_FALSE(g.has_value());
  EXPECT_EQ(g.error(), "matrices of order 2 and 3x3 differ in size");
}

TEST(GeneralizedSymmetricEigen, TwoLevelProblemHasTheClosedForm) {
  // [[α, β], [β, α]] v = w [[1, s], [s, 1]] v: w = (α ± β) / (1 ± s), the
  // bonding and antibonding levels of a homonuclear pair.
  const double alpha = -13.6, beta = -9.3, s = 0.66;
  const Eigen::Matrix2d a{{alpha, beta}, {beta, alpha}};
  const Eigen::Matrix2d b{{1.0, s}, {s, 1.0}};
  const auto r = generalized_symmetric_eigen(a, b, kNotFinite);
  ASSERT_TRUE(r.has_value());
  EXPECT_NEAR(r->values(0), (alpha + beta) / (1 + s), 1e-13);
  EXPECT_NEAR(r->values(1), (alpha - beta) / (1 - s), 1e-13);
  const double c_plus = 1.0 / std::sqrt(2.0 * (1 + s)), c_minus = 1.0 / std::sqrt(2.0 * (1 - s));
  expect_columns_up_to_sign(r->vectors, Eigen::Matrix2d{{c_plus, c_minus}, {c_plus, -c_minus}}, 1e-14);
}

TEST(GeneralizedSymmetricEigen, RandomProblemIsSolvedAndBNormalised) {
  const Eigen::Index n = 40;
  const Eigen::MatrixXd a = random_symmetric(n, 5);
  const Eigen::MatrixXd m = random_symmetric(n, 6);
  const Eigen::MatrixXd b = m * m.transpose() + Eigen::MatrixXd::Identity(n, n);
  const auto r = generalized_symmetric_eigen(a, b, kNotFinite);
  ASSERT_TRUE(r.has_value());
  const Eigen::MatrixXd& v = r->vectors;
  EXPECT_LT((a * v - b * v * r->values.asDiagonal()).cwiseAbs().maxCoeff(), 1e-11);
  EXPECT_LT((v.transpose() * b * v - Eigen::MatrixXd::Identity(n, n)).cwiseAbs().maxCoeff(), 1e-11);
  for (Eigen::Index k = 1; k < n; ++k) EXPECT_LE(r->values(k - 1), r->values(k));
  // Same spectrum as the symmetric problem L⁻¹ A L⁻ᵀ with B = L Lᵀ.
  const Eigen::LLT<Eigen::MatrixXd> llt(b);
  const Eigen::MatrixXd l_inv = llt.matrixL().solve(Eigen::MatrixXd::Identity(n, n));
  const auto reduced = symmetric_eigen(l_inv * a * l_inv.transpose(), kNotFinite);
  ASSERT_TRUE(reduced.has_value());
  EXPECT_LT((reduced->values - r->values).cwiseAbs().maxCoeff(), 1e-12);
}

TEST(GeneralizedSymmetricEigen, IndefiniteOverlapIsRefused) {
  const Eigen::Matrix2d b{{1.0, 2.0}, {2.0, 1.0}};
  const auto r = generalized_symmetric_eigen(Eigen::Matrix2d::Identity(), b, kNotFinite);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "overlap matrix is not positive definite");
}

// Solves run concurrently on pool workers (each with single-threaded BLAS):
// every result is bit-identical to a lone call, whatever the thread count.
TEST(SymmetricEigen, ConcurrentSolvesMatchSerialBitForBit) {
  std::vector<Eigen::MatrixXd> inputs;
  for (uint64_t k = 0; k < 24; ++k) inputs.push_back(random_symmetric(30 + static_cast<Eigen::Index>(7 * k), k));
  std::vector<EigenPairs> serial;
  for (const auto& a : inputs) serial.push_back(*symmetric_eigen(a, kNotFinite));
  for (const size_t threads : {1, 8}) {
    std::vector<EigenPairs> pooled;
    with_pool(threads, [&] {
      pooled = parallel_map<EigenPairs>(inputs.size(), 1, [&](size_t i) { return *symmetric_eigen(inputs[i], kNotFinite); });
    });
    for (size_t i = 0; i < inputs.size(); ++i) {
      EXPECT_EQ(pooled[i].values, serial[i].values) << threads << " threads, matrix " << i;
      EXPECT_EQ(pooled[i].vectors, serial[i].vectors) << threads << " threads, matrix " << i;
    }
  }
}

TEST(SymmetricEigen, EhtOnOneAndEightThreadsIsBitIdentical) {
  // Alkane-like chains of growing length, solved side by side on the pool.
  auto chain = [](size_t carbons) {
    std::pair<std::vector<uint8_t>, std::vector<Vec3>> m;
    for (size_t i = 0; i < carbons; ++i) {
      const double x = 1.26 * static_cast<double>(i), y = i % 2 == 0 ? 0.0 : 0.89, out = i % 2 == 0 ? -0.51 : 0.51;
      m.first.insert(m.first.end(), {6, 1, 1});
      m.second.insert(m.second.end(), {Vec3{x, y, 0.0}, Vec3{x, y + out, 0.89}, Vec3{x, y + out, -0.89}});
    }
    return m;
  };
  std::vector<qm::eht::EhtResult> by_threads[2];
  for (const size_t t : {0, 1}) {
    with_pool(t == 0 ? 1 : 8, [&] {
      by_threads[t] = parallel_map<qm::eht::EhtResult>(12, 1, [&](size_t i) {
        const auto m = chain(2 + i);
        return *qm::eht::solve_eht(m.first, m.second);
      });
    });
  }
  for (size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(by_threads[0][i].energies, by_threads[1][i].energies);
    EXPECT_EQ(by_threads[0][i].coefficients, by_threads[1][i].coefficients);
  }
}

TEST(Multiply, MatchesThePlainProductForEveryShape) {
  const struct {
    Eigen::Index m, k, n;
  } shapes[] = {{1, 1, 1}, {3, 5, 2}, {40, 17, 23}, {0, 4, 3}, {4, 0, 3}};
  for (const auto& s : shapes) {
    const Eigen::MatrixXd a = random_symmetric(std::max(s.m, s.k), 1).topLeftCorner(s.m, s.k);
    const Eigen::MatrixXd b = random_symmetric(std::max(s.k, s.n), 2).topLeftCorner(s.k, s.n);
    const Eigen::MatrixXd plain = a * b;
    const Eigen::MatrixXd c = multiply(a, b);
    ASSERT_EQ(c.rows(), s.m);
    ASSERT_EQ(c.cols(), s.n);
    if (c.size() > 0) {
      EXPECT_LT((c - plain).cwiseAbs().maxCoeff(), 1e-13);
    }
    const Eigen::MatrixXd bt = b.transpose();
    const Eigen::MatrixXd ct = multiply(a, bt, /*transpose_b=*/true);
    if (ct.size() > 0) {
      EXPECT_LT((ct - plain).cwiseAbs().maxCoeff(), 1e-13);
    }
  }
  EXPECT_THROW(multiply(Eigen::MatrixXd::Zero(2, 3), Eigen::MatrixXd::Zero(2, 3)), std::invalid_argument);
}

// Products large enough for the pool: the same bits on one and eight threads,
// and the plain product to round-off scaled by the inner dimension.
TEST(Multiply, PooledBlocksGiveTheSameBitsForEveryThreadCount) {
  const struct {
    Eigen::Index m, k, n;
  } shapes[] = {{200, 200, 200}, {130, 301, 128}, {602, 602, 602}, {90, 400, 255}};
  for (const auto& s : shapes) {
    const Eigen::MatrixXd a = random_symmetric(std::max(s.m, s.k), 3).topLeftCorner(s.m, s.k);
    const Eigen::MatrixXd b = random_symmetric(std::max(s.k, s.n), 4).topLeftCorner(s.k, s.n);
    const Eigen::MatrixXd bt = b.transpose();
    Eigen::MatrixXd c[2], ct[2];
    for (const size_t t : {0, 1}) {
      with_pool(t == 0 ? 1 : 8, [&] {
        c[t] = multiply(a, b);
        ct[t] = multiply(a, bt, /*transpose_b=*/true);
      });
    }
    EXPECT_EQ(c[0], c[1]) << s.m << "x" << s.k << "x" << s.n;
    EXPECT_EQ(ct[0], ct[1]) << s.m << "x" << s.k << "x" << s.n;
    const Eigen::MatrixXd plain = a * b;
    const double bound = 1e-15 * static_cast<double>(s.k) * a.cwiseAbs().maxCoeff() * b.cwiseAbs().maxCoeff();
    EXPECT_LT((c[0] - plain).cwiseAbs().maxCoeff(), bound);
    EXPECT_LT((ct[0] - plain).cwiseAbs().maxCoeff(), bound);
  }
}

// An OpenBLAS that does not know the CPU falls back to its slowest x86-64
// kernels; the solver then selects the newest family the CPU supports.
TEST(SymmetricEigen, NeverRunsOnTheFallbackKernelsOfACapableCpu) {
#if defined(__x86_64__) && defined(__linux__)
  if (openblas_get_corename == nullptr || std::getenv("OPENBLAS_CORETYPE") != nullptr ||
      !__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
    GTEST_SKIP() << "not an x86-64 CPU with AVX2 under a kernel-selecting OpenBLAS";
  ASSERT_TRUE(symmetric_eigen(Eigen::MatrixXd::Identity(3, 3), kNotFinite).has_value());
  EXPECT_NE(std::string(openblas_get_corename()), "Prescott");
#else
  GTEST_SKIP() << "kernel selection is an x86-64 Linux matter";
#endif
}

}  // namespace
}  // namespace tessanor::base::platform
