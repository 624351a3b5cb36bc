// The distance-geometry error function, its gradient and the BFGS minimiser.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "geometry/distgeom/bounds_ff/bfgs.hpp"
#include "geometry/distgeom/bounds_ff/bounds_ff.hpp"
#include "geometry/distgeom/bounds_ff/graph_preconditioner.hpp"
#include "test_support.hpp"

#include <Eigen/Dense>

namespace tessanor::geometry::distgeom::bounds_ff {
namespace {

// Five atoms; every pair is violated from above or below or sits inside.
BoundsMatrix five_atom_bounds() {
  auto m = BoundsMatrix::unset(5);
  const double table[5][5] = {{0, 1.0, 2.5, 1.2, 3.0},
                              {1.5, 0, 1.1, 2.0, 1.4},
                              {3.0, 1.3, 0, 0.9, 2.2},
                              {1.6, 2.4, 1.2, 0, 1.0},
                              {3.5, 1.8, 2.6, 1.5, 0}};
  for (size_t i = 0; i < 5; ++i)
    for (size_t j = i + 1; j < 5; ++j) {
      m.lower(i, j) = table[i][j];
      m.upper(i, j) = table[j][i];
    }
  return m;
}

std::vector<double> coords(size_t dimension) {
  const double xyzw[5][4] = {{0.1, -0.2, 0.3, 0.4},
                             {1.3, 0.2, -0.1, -0.3},
                             {0.4, 1.6, 0.2, 0.2},
                             {-0.7, 0.5, 1.1, -0.5},
                             {0.9, -1.1, 1.4, 0.6}};
  std::vector<double> x;
  for (const auto& row : xyzw)
    for (size_t p = 0; p < dimension; ++p) x.push_back(row[p]);
  return x;
}

// Windows the starting geometry violates: (0,1,2,3) is outside [2, 50], (4,1,2,3) outside [−50, −2].
const std::vector<ChiralVolumeConstraint> kChiral = {{0, 1, 2, 3, 4, 2.0f, 50.0f},
                                                     {4, 1, 2, 3, 0, -50.0f, -2.0f}};

std::vector<double> central_difference(const BoundsForceField& field, std::vector<double> x) {
  return tessanor::testing_support::central_difference([&](std::span<const double> p) { return bounds_energy(field, p); }, std::move(x));
}

struct GradientCase {
  const char* name;
  size_t dimension;
  float basin;  // 1e8 keeps every pair; 0 drops them all
  bool chiral;
  float weight_4d;
  double expected_ratio;  // analytic gradient / derivative of the energy
};

class BoundsGradient : public ::testing::TestWithParam<GradientCase> {};

TEST_P(BoundsGradient, MatchesCentralDifferencesOfTheEnergy) {
  const auto& c = GetParam();
  const auto bounds = five_atom_bounds();
  const std::span<const ChiralVolumeConstraint> chiral =
      c.chiral ? std::span<const ChiralVolumeConstraint>(kChiral) : std::span<const ChiralVolumeConstraint>();
  const auto field = build_field(bounds, c.dimension, chiral, c.basin, c.weight_4d, 0.7f);
  const auto x = coords(c.dimension);
  ASSERT_GT(bounds_energy(field, x), 0.0);
  const auto grad = energy::gradient(field, x);
  const auto fd = central_difference(field, x);
  double largest = 0.0;
  for (size_t k = 0; k < x.size(); ++k) {
    EXPECT_NEAR(grad[k], c.expected_ratio * fd[k], 1e-6 * (1.0 + std::abs(fd[k]))) << k;
    largest = std::max(largest, std::abs(grad[k]));
  }
  EXPECT_GT(largest, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Terms, BoundsGradient,
    ::testing::Values(GradientCase{"Distance3D", 3, 1e8f, false, 0.0f, 1.0},
                      GradientCase{"Distance4D", 4, 1e8f, false, 0.0f, 1.0},
                      // The chiral and fourth-dimension parts carry half their derivative.
                      GradientCase{"Chiral3D", 3, 0.0f, true, 0.0f, 0.5},
                      GradientCase{"Chiral4D", 4, 0.0f, true, 0.0f, 0.5},
                      GradientCase{"FourthDimension", 4, 0.0f, false, 0.3f, 0.5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoundsGradient, FullFieldIsDistancePlusHalfTheRest) {
  const auto bounds = five_atom_bounds();
  const auto x = coords(4);
  const auto full = build_field(bounds, 4, kChiral, 1e8f, 0.3f, 0.7f);
  const auto distance_only = build_field(bounds, 4, {}, 1e8f, 0.0f, 0.7f);
  const auto rest = build_field(bounds, 4, kChiral, 0.0f, 0.3f, 0.7f);
  const auto grad = energy::gradient(full, x);
  const auto fd_distance = central_difference(distance_only, x);
  const auto fd_rest = central_difference(rest, x);
  EXPECT_NEAR(bounds_energy(full, x), bounds_energy(distance_only, x) + bounds_energy(rest, x), 1e-12);
  for (size_t k = 0; k < x.size(); ++k)
    EXPECT_NEAR(grad[k], fd_distance[k] + 0.5 * fd_rest[k], 1e-5) << k;
}

TEST(BoundsEnergy, DistanceTermsByHand) {
  // One pair, upper 1.0, at distance 2: t = 4 − 1 = 3, E = 9. Lower 2.0 at
  // distance 1: t = 8/5 − 1 = 0.6, E = 0.36.
  auto m = BoundsMatrix::unset(2);
  m.lower(0, 1) = 0.5;
  m.upper(0, 1) = 1.0;
  const std::vector<double> x = {0, 0, 0, 2, 0, 0};
  EXPECT_DOUBLE_EQ(bounds_energy(build_field(m, 3, {}, 5.0f, 0.1f, 1.0f), x), 9.0);
  m.lower(0, 1) = 2.0;
  m.upper(0, 1) = 3.0;
  const std::vector<double> y = {0, 0, 0, 1, 0, 0};
  EXPECT_DOUBLE_EQ(bounds_energy(build_field(m, 3, {}, 5.0f, 0.1f, 1.0f), y), 0.36);
}

TEST(BoundsEnergy, DistanceOnABoundAndZeroLowerBoundAddNothing) {
  auto m = BoundsMatrix::unset(2);
  m.lower(0, 1) = 5.0;
  m.upper(0, 1) = 5.0;
  const std::vector<double> x = {0, 0, 0, 3, 4, 0};  // exactly 5 Å
  const auto field = build_field(m, 3, {}, 5.0f, 0.1f, 1.0f);
  EXPECT_EQ(bounds_energy(field, x), 0.0);
  EXPECT_EQ(energy::gradient(field, x), std::vector<double>(6, 0.0));
  m.lower(0, 1) = 0.0;
  const std::vector<double> coincident(6, 0.0);
  const auto open = build_field(m, 3, {}, 5.0f, 0.1f, 1.0f);
  EXPECT_EQ(bounds_energy(open, coincident), 0.0);
  EXPECT_EQ(energy::gradient(open, coincident), std::vector<double>(6, 0.0));
}

TEST(BoundsEnergy, ChiralVolumeOnABoundAddsNothing) {
  // Unit axes from the origin: V = 1 exactly.
  const std::vector<double> x = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  const std::vector<ChiralVolumeConstraint> on_lower = {{0, 1, 2, 3, 0, 1.0f, 5.0f}};
  const std::vector<ChiralVolumeConstraint> on_upper = {{0, 1, 2, 3, 0, -5.0f, 1.0f}};
  const std::vector<ChiralVolumeConstraint> outside = {{0, 1, 2, 3, 0, 2.0f, 5.0f}};
  EXPECT_EQ(chiral_violation_energy(x, 3, on_lower), 0.0);
  EXPECT_EQ(chiral_violation_energy(x, 3, on_upper), 0.0);
  EXPECT_EQ(chiral_violation_energy(x, 3, outside), 1.0);
}

TEST(BoundsEnergy, ChiralVolumeIgnoresTheFourthComponent) {
  const std::vector<double> x = {1, 0, 0, 7, 0, 1, 0, -3, 0, 0, 1, 2, 0, 0, 0, 5};
  const std::vector<ChiralVolumeConstraint> c = {{0, 1, 2, 3, 0, 2.0f, 5.0f}};
  EXPECT_EQ(chiral_violation_energy(x, 4, c), 1.0);
}

TEST(BuildField, BasinThresholdKeepsPairsUpToItsSpread) {
  auto m = BoundsMatrix::unset(3);
  m.lower(0, 1) = 1.0, m.upper(0, 1) = 6.0;   // spread 5.0: kept
  m.lower(0, 2) = 1.0, m.upper(0, 2) = 6.01;  // spread 5.01: dropped
  m.lower(1, 2) = 0.0, m.upper(1, 2) = 2.0;
  const auto field = build_field(m, 3, {}, 5.0f, 0.1f, 1.0f);
  ASSERT_EQ(field.pairs.size(), 2u);
  EXPECT_EQ(field.pairs[0].i, 1u);
  EXPECT_EQ(field.pairs[0].j, 0u);
  EXPECT_EQ(field.pairs[1].i, 2u);
  EXPECT_EQ(field.pairs[1].j, 1u);
}

TEST(BuildField, RefusesAtomsBeyondTheBoundsAndMismatchedCoordinates) {
  const auto m = BoundsMatrix::unset(4);
  const std::vector<ChiralVolumeConstraint> beyond = {{0, 1, 2, 4, 3, 2.0f, 50.0f}};
  EXPECT_THROW(build_field(m, 3, beyond, 5.0f, 0.1f, 1.0f), std::logic_error);
  EXPECT_THROW(chiral_violation_energy(std::vector<double>(12, 0.0), 3, beyond), std::logic_error);
  const auto field = build_field(m, 3, {}, 5.0f, 0.1f, 1.0f);
  EXPECT_THROW(bounds_energy(field, std::vector<double>(9, 0.0)), std::logic_error);
  std::vector<double> short_coords(9, 0.0);
  EXPECT_THROW(bfgs::minimize(short_coords, 3, m, {}, 10, 5.0f, 0.1f, 1.0f), std::logic_error);
}

// ---- the pair screen --------------------------------------------------------

// 80 atoms on a jittered grid, every pair bounded by a window about its
// distance there: some pairs start outside, some a hair inside, many more
// than the 2 Å skin inside. The atoms then move along fixed directions by
// growing amounts (up to 3.3 Å, past the skin) and back, and once far from
// the origin; at each point the screened energy and gradient must be those
// of every pair, bit for bit, and the screen must have left pairs out while
// the atoms stayed within its reach. Two chiral windows are violated, and in
// four dimensions the fourth components pull, so every part of the field
// is in the sums.
class PairScreenPath : public ::testing::TestWithParam<size_t> {};

TEST_P(PairScreenPath, GivesTheBitsOfEveryPair) {
  const size_t dim = GetParam();
  constexpr size_t n = 80;
  std::vector<double> x0, direction;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i);
    const double p[4] = {1.7 * static_cast<double>(i % 5) + 0.1 * std::sin(t), 1.6 * static_cast<double>((i / 5) % 4),
                         1.8 * static_cast<double>(i / 20) + 0.1 * std::cos(3.0 * t), 0.3 * std::sin(5.0 * t)};
    const double q[4] = {std::sin(1.3 * t), std::cos(0.7 * t), std::sin(2.9 * t + 1.0), std::cos(1.9 * t)};
    x0.insert(x0.end(), p, p + dim);
    direction.insert(direction.end(), q, q + dim);
  }
  auto bounds = BoundsMatrix::unset(n);
  for (size_t i = 1; i < n; ++i)
    for (size_t j = 0; j < i; ++j) {
      double d2 = 0.0;
      for (size_t p = 0; p < dim; ++p) d2 += std::pow(x0[dim * i + p] - x0[dim * j + p], 2);
      const double d = std::sqrt(d2);
      // Windows from 0.5 Å wide (just holding d, or missing it) to 11 Å.
      const double below = 0.5 * static_cast<double>((i * 7 + j * 3) % 11) - 0.3;
      const double above = 0.5 * static_cast<double>((i * 5 + j * 11) % 13) - 0.2;
      bounds.lower(j, i) = std::max(d - below, 0.0);
      bounds.upper(j, i) = d + above;
    }
  const std::vector<ChiralVolumeConstraint> chiral = {{0, 1, 5, 20, 6, 2.0f, 50.0f}, {40, 41, 45, 60, 46, -50.0f, -2.0f}};
  const auto field = build_field(bounds, dim, chiral, 1e8f, 0.1f, 1.0f);
  ASSERT_EQ(field.pairs.size(), n * (n - 1) / 2);
  PairScreen screen;
  size_t relisted = 0, screened = 0;
  for (const double amount : {0.0, 0.01, 0.2, 0.5, 0.9, 0.95, 1.4, 3.3, 0.6, 0.61, 0.0, 2e5, 0.0}) {
    std::vector<double> x = x0;
    for (size_t k = 0; k < x.size(); ++k) x[k] += amount < 1e3 ? amount * direction[k] : amount;
    const auto before = screen.reference;
    const double e_plain = bounds_energy(field, x);
    const auto g_plain = energy::gradient(field, x);
    std::vector<double> g_fast(x.size(), 1.0);  // overwritten, not added to
    const double e_fast = bounds_energy_and_gradient(field, x, g_fast, screen);
    EXPECT_EQ(std::memcmp(&e_plain, &e_fast, sizeof e_plain), 0) << amount;
    EXPECT_EQ(std::memcmp(g_plain.data(), g_fast.data(), g_plain.size() * sizeof(double)), 0) << amount;
    if (screen.reference == before) {
      ++screened;
      EXPECT_LT(5 * screen.near_bounds.size(), 4 * field.pairs.size()) << amount;
    } else {
      ++relisted;
    }
    ASSERT_GT(e_plain, 0.0);
  }
  // The first point lists; the moves past the skin and out to 2e5 Å list
  // again (there every call does); the small ones are screened.
  EXPECT_GE(relisted, 4u);
  EXPECT_GE(screened, 4u);
}

INSTANTIATE_TEST_SUITE_P(Dimensions, PairScreenPath, ::testing::Values(3, 4));

// A screen listed for one field, handed a field of fewer pairs, lists afresh
// rather than reading past the pairs.
TEST(PairScreen, ListsAfreshForAFieldOfFewerPairs) {
  const auto m = five_atom_bounds();
  const auto x = coords(3);
  const auto all = build_field(m, 3, {}, 1e8f, 0.1f, 1.0f);
  const auto some = build_field(m, 3, {}, 0.25f, 0.1f, 1.0f);  // pair (2, 1) alone
  ASSERT_LT(some.pairs.size(), all.pairs.size());
  PairScreen screen;
  screen.skin_angstrom = 0.01;
  std::vector<double> grad(x.size());
  bounds_energy_and_gradient(all, x, grad, screen);
  ASSERT_FALSE(screen.near_bounds.empty());
  ASSERT_GE(screen.near_bounds.back(), some.pairs.size());
  const double e = bounds_energy_and_gradient(some, x, grad, screen);
  EXPECT_EQ(e, bounds_energy(some, x));
  EXPECT_EQ(grad, energy::gradient(some, x));
  EXPECT_LT(screen.near_bounds.back(), some.pairs.size());
}

TEST(DistanceBoundsError, CountsSpreadsUpTo1000InSinglePrecision) {
  auto m = BoundsMatrix::unset(2);
  const std::vector<float> x = {0, 0, 0, 2000, 0, 0};
  m.upper(0, 1) = 1000.0;  // spread exactly 1000: counted
  const float t = 2000.0f * 2000.0f / (1000.0f * 1000.0f) - 1.0f;
  EXPECT_EQ(distance_bounds_error(x, 3, m), t * t);
  m.upper(0, 1) = 1000.5;  // just above: ignored however violated
  EXPECT_EQ(distance_bounds_error(x, 3, m), 0.0f);
  EXPECT_EQ(distance_bounds_error(std::vector<float>{1, 2, 3}, 3, BoundsMatrix::unset(1)), 0.0f);
}

struct ScaleCase {
  double largest;
  double total_factor;
  double scale;
};

class GradientScaling : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(GradientScaling, KeepsComponentsAtMostTen) {
  const auto& c = GetParam();
  std::vector<double> g = {c.largest, -0.5 * c.largest, 1.0};
  EXPECT_EQ(bfgs::scale_gradient(g), c.scale);
  EXPECT_DOUBLE_EQ(g[0], c.largest * c.total_factor);
  EXPECT_DOUBLE_EQ(g[1], -0.5 * c.largest * c.total_factor);
}

INSTANTIATE_TEST_SUITE_P(Examples, GradientScaling,
                         ::testing::Values(ScaleCase{50.0, 0.1, 0.1}, ScaleCase{100.0, 0.1, 0.1},
                                           ScaleCase{500.0, 0.01, 0.1},
                                           ScaleCase{1500.0, 0.005, 0.05}));

TEST(LineSearch, TakesTheFullStepWhenItDecreasesEnough) {
  const auto bowl = [](std::span<const double> x) { return 0.5 * (x[0] * x[0] + x[1] * x[1]); };
  const std::vector<double> x = {1.0, -2.0}, g = {1.0, -2.0};
  std::vector<double> xi = {-1.0, 2.0}, x_new(2);
  double f_new = 0.0;
  ASSERT_TRUE(bfgs::line_search(bowl, x, 2.5, g, xi, 100.0, 0.0, x_new, f_new));
  EXPECT_EQ(x_new, (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(f_new, 0.0);
}

TEST(LineSearch, BacktracksAnOvershootAndRefusesAnAscent) {
  const auto steep = [](std::span<const double> x) { return 50.0 * x[0] * x[0]; };
  const std::vector<double> x = {1.0}, g = {100.0};
  std::vector<double> xi = {-100.0}, x_new(1);
  double f_new = 0.0;
  ASSERT_TRUE(bfgs::line_search(steep, x, 50.0, g, xi, 1000.0, 0.0, x_new, f_new));
  EXPECT_LT(f_new, 50.0);
  EXPECT_EQ(f_new, steep(x_new));
  std::vector<double> uphill = {1.0};
  EXPECT_FALSE(bfgs::line_search(steep, x, 50.0, g, uphill, 1000.0, 0.0, x_new, f_new));
}

// The extended Rosenbrock function (Moré, Garbow & Hillstrom, ACM Trans.
// Math. Softw. 7, 17 (1981), problem 21): Rosenbrock's valley in each pair of
// coordinates, from (-1.2, 1) in each, with its one minimum at all ones.
struct ValleyCase {
  const char* name;
  size_t dimensions;
  size_t dense_coordinate_limit;
};

class BfgsValley : public ::testing::TestWithParam<ValleyCase> {};

TEST_P(BfgsValley, FindsTheMinimumOfTheRosenbrockValley) {
  const ValleyCase c = GetParam();
  const auto energy = [](std::span<const double> x) {
    double f = 0.0;
    for (size_t i = 0; i + 1 < x.size(); i += 2) f += 100.0 * std::pow(x[i + 1] - x[i] * x[i], 2) + std::pow(1.0 - x[i], 2);
    return f;
  };
  const auto gradient = [](std::span<const double> x) {
    std::vector<double> g(x.size());
    for (size_t i = 0; i + 1 < x.size(); i += 2) {
      g[i] = -400.0 * x[i] * (x[i + 1] - x[i] * x[i]) - 2.0 * (1.0 - x[i]);
      g[i + 1] = 200.0 * (x[i + 1] - x[i] * x[i]);
    }
    return g;
  };
  std::vector<double> start(c.dimensions);
  for (size_t i = 0; i < c.dimensions; ++i) start[i] = i % 2 == 0 ? -1.2 : 1.0;
  const auto settings = [&](unsigned iterations) { return bfgs::Settings{iterations, 0.0, c.dense_coordinate_limit}; };

  std::vector<double> x = start;
  EXPECT_EQ(bfgs::run(energy, gradient, std::span<double>(x), settings(400)), bfgs::Outcome::Converged);
  for (size_t i = 0; i < c.dimensions; i += 2) {
    EXPECT_NEAR(x[i], 1.0, 0.02);
    EXPECT_NEAR(x[i + 1], 1.0, 0.04);
  }

  // Two runs of 6 steps with the curvature estimate carried from the first to
  // the second take the steps of one run of 12; a second run from the
  // identity does not.
  std::vector<double> once = start, twice = once, afresh = once;
  bfgs::Curvature carried, dropped;
  EXPECT_EQ(bfgs::run(energy, gradient, std::span<double>(once), settings(12)), bfgs::Outcome::IterationLimit);
  bfgs::run(energy, gradient, std::span<double>(twice), settings(6), carried);
  const bool limited = c.dimensions > c.dense_coordinate_limit;
  EXPECT_EQ(carried.inverse_hessian.size(), limited ? 0 : c.dimensions * c.dimensions);
  EXPECT_EQ(carried.steps.size(), limited ? std::min<size_t>(6, bfgs::kCurvaturePairs) : 0);
  bfgs::run(energy, gradient, std::span<double>(twice), settings(6), carried);
  bfgs::run(energy, gradient, std::span<double>(afresh), settings(6));
  bfgs::run(energy, gradient, std::span<double>(afresh), settings(6), dropped);
  EXPECT_EQ(twice, once);
  EXPECT_NE(afresh, once);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BfgsValley,
    ::testing::Values(ValleyCase{"dense_2", 2, bfgs::Settings{}.dense_coordinate_limit},
                      ValleyCase{"limited_memory_2", 2, 0},
                      ValleyCase{"dense_12", 12, bfgs::Settings{}.dense_coordinate_limit},
                      // More steps than pairs kept: the oldest pairs give way.
                      ValleyCase{"limited_memory_12", 12, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The two-loop product against the inverse Hessian it stands for, built as a
// matrix: from γ·I (γ = s·y / y·y of the newest pair kept) by the BFGS update
// H ← (I − ρ s yᵀ) H (I − ρ y sᵀ) + ρ s sᵀ, ρ = 1 / (y · s), for each pair kept,
// oldest first (Nocedal & Wright, eqs. 6.17 and 7.19). More pairs than are
// kept: the oldest give way.
//
// With a shape P, from γ·P⁻¹ with γ = s·y / y·P⁻¹y instead, and without pairs
// P⁻¹v at the length of v; P⁻¹ here is the inverse of the dense P.
namespace {

// A five-ring with a two-atom tail, its bonds weighed unequally.
const std::vector<bfgs::GraphEdge> kRingAndTail = {{0, 1, 1.0}, {1, 2, 0.5}, {2, 3, 2.0}, {3, 4, 1.0},
                                                   {4, 0, 1.5}, {4, 5, 1.0}, {5, 6, 0.25}};

// P = L + shift·I as a dense matrix over the atoms.
Eigen::MatrixXd dense_shape(size_t atoms, const std::vector<bfgs::GraphEdge>& edges, double shift) {
  Eigen::MatrixXd p = shift * Eigen::MatrixXd::Identity(static_cast<Eigen::Index>(atoms), static_cast<Eigen::Index>(atoms));
  for (const auto& e : edges) {
    const auto i = static_cast<Eigen::Index>(e.i), j = static_cast<Eigen::Index>(e.j);
    p(i, i) += e.weight, p(j, j) += e.weight, p(i, j) -= e.weight, p(j, i) -= e.weight;
  }
  return p;
}

}  // namespace

struct LimitedMemoryCase {
  size_t pairs;
  bool shaped;
};

class BfgsLimitedMemory : public ::testing::TestWithParam<LimitedMemoryCase> {};

TEST_P(BfgsLimitedMemory, TimesTheInverseHessianOfItsPairs) {
  const size_t pairs = GetParam().pairs, n = 7;
  const bool shaped = GetParam().shaped;
  std::mt19937_64 gen(pairs);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  bfgs::Curvature memory;
  const Eigen::MatrixXd p_inverse = dense_shape(n, kRingAndTail, 0.3).inverse();
  if (shaped) memory.shape = std::make_shared<const bfgs::GraphPreconditioner>(n, 1, kRingAndTail, 0.3);
  std::vector<std::vector<double>> steps, changes;
  for (size_t p = 0; p < pairs; ++p) {
    std::vector<double> s(n), y(n);
    double sy = 0.0;
    for (size_t k = 0; k < n; ++k) {
      s[k] = u(gen);
      y[k] = 2.0 * s[k] + 0.3 * u(gen);  // y · s > 0, as a convex step gives
      sy += s[k] * y[k];
    }
    ASSERT_GT(sy, 0.0);
    bfgs::detail::remember_pair(memory, s, y, 1.0 / sy);
    steps.push_back(s), changes.push_back(y);
  }
  const size_t kept = std::min(pairs, bfgs::kCurvaturePairs);
  ASSERT_EQ(memory.steps.size(), kept);
  const auto dot = [](const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0.0;
    for (size_t k = 0; k < a.size(); ++k) sum += a[k] * b[k];
    return sum;
  };
  std::vector<double> v(n), want(n, 0.0), got(n, 99.0);
  for (double& x : v) x = u(gen);
  const auto shape_times = [&](const std::vector<double>& a) {
    std::vector<double> out(n, 0.0);
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) out[i] += p_inverse(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) * a[j];
    return out;
  };
  std::vector<double> h(n * n, 0.0);
  if (!shaped) {
    const double gamma = kept ? dot(steps.back(), changes.back()) / dot(changes.back(), changes.back()) : 1.0;
    for (size_t i = 0; i < n; ++i) h[i * n + i] = gamma;
  } else {
    const auto shaped_v = shape_times(v);
    const double gamma = kept ? dot(steps.back(), changes.back()) / dot(changes.back(), shape_times(changes.back()))
                              : std::sqrt(dot(v, v) / dot(shaped_v, shaped_v));
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j)
        h[i * n + j] = gamma * p_inverse(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j));
  }
  for (size_t p = pairs - kept; p < pairs; ++p) {
    const auto &s = steps[p], &y = changes[p];
    const double rho = 1.0 / dot(y, s);
    std::vector<double> left(n * n), next(n * n);  // left = (I − ρ s yᵀ) H
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) {
        double yh = 0.0;
        for (size_t k = 0; k < n; ++k) yh += y[k] * h[k * n + j];
        left[i * n + j] = h[i * n + j] - rho * s[i] * yh;
      }
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) {
        double ly = 0.0;
        for (size_t k = 0; k < n; ++k) ly += left[i * n + k] * y[k];
        next[i * n + j] = left[i * n + j] - rho * ly * s[j] + rho * s[i] * s[j];
      }
    h = next;
  }
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) want[i] += h[i * n + j] * v[j];
  bfgs::detail::limited_memory_times(memory, v, got);
  for (size_t i = 0; i < n; ++i) EXPECT_NEAR(got[i], want[i], 1e-12 * (1.0 + std::abs(want[i]))) << i;
}

INSTANTIATE_TEST_SUITE_P(Pairs, BfgsLimitedMemory,
                         ::testing::Values(LimitedMemoryCase{0, false}, LimitedMemoryCase{1, false},
                                           LimitedMemoryCase{3, false}, LimitedMemoryCase{8, false},
                                           LimitedMemoryCase{11, false}, LimitedMemoryCase{0, true},
                                           LimitedMemoryCase{1, true}, LimitedMemoryCase{3, true},
                                           LimitedMemoryCase{11, true}),
                         [](const auto& info) {
                           return std::to_string(info.param.pairs) + (info.param.shaped ? "_shaped" : "_identity");
                         });

// The newest pair's norm is kept with the shape it was taken for: pairs
// remembered before a shape was set give, once it is, the product of pairs
// remembered after, bit for bit.
TEST(BfgsLimitedMemory, AShapeSetAfterThePairsTakesItsOwnNorm) {
  const size_t n = 7;
  std::mt19937_64 gen(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const auto shape = std::make_shared<const bfgs::GraphPreconditioner>(n, 1, kRingAndTail, 0.3);
  bfgs::Curvature before, after;
  after.shape = shape;
  for (size_t p = 0; p < 3; ++p) {
    std::vector<double> s(n), y(n);
    double sy = 0.0;
    for (size_t k = 0; k < n; ++k) {
      s[k] = u(gen);
      y[k] = 2.0 * s[k] + 0.3 * u(gen);
      sy += s[k] * y[k];
    }
    bfgs::detail::remember_pair(before, s, y, 1.0 / sy);
    bfgs::detail::remember_pair(after, s, y, 1.0 / sy);
  }
  before.shape = shape;
  std::vector<double> v(n), got(n), want(n);
  for (double& x : v) x = u(gen);
  bfgs::detail::limited_memory_times(before, v, got);
  bfgs::detail::limited_memory_times(after, v, want);
  EXPECT_EQ(got, want);
}

// A limited-memory step takes its scale, test, change and sums in one pass:
// the same bits as the plain sequence of run() (scale_gradient, the gradient
// test, the change, its sums, remember_pair, limited_memory_times), for a
// gradient scaled once and one scaled twice, with and without a shape.
struct LimitedStepCase {
  const char* name;
  double gradient_size;
  bool shaped;
};

class BfgsLimitedMemoryStep : public ::testing::TestWithParam<LimitedStepCase> {};

TEST_P(BfgsLimitedMemoryStep, GivesTheBitsOfThePlainSequence) {
  const auto& c = GetParam();
  const size_t n = 7;
  std::mt19937_64 gen(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  bfgs::Curvature fused;
  if (c.shaped) fused.shape = std::make_shared<const bfgs::GraphPreconditioner>(n, 1, kRingAndTail, 0.3);
  std::vector<double> x(n), g(n);
  for (double& v : x) v = 2.0 * u(gen);
  for (double& v : g) v = u(gen);
  for (size_t step = 0; step < 12; ++step) {
    std::vector<double> xi(n), fresh(n);
    for (size_t k = 0; k < n; ++k) {
      xi[k] = 0.1 * u(gen);
      x[k] += xi[k];
      // A change along the step keeps most pairs' curvature positive.
      fresh[k] = c.gradient_size * (0.5 * u(gen) + 10.0 * (g[k] + xi[k]));
    }
    const double f = 1.0 + u(gen) * u(gen);

    bfgs::Curvature plain = fused;
    std::vector<double> g_plain = fresh, dg_plain(n), xi_plain = xi;
    const double sigma = bfgs::scale_gradient(g_plain);
    double test = 0.0;
    for (size_t k = 0; k < n; ++k) test = std::max(test, std::abs(g_plain[k]) * std::max(std::abs(x[k]), 1.0));
    test /= std::max(f * sigma, 1.0);
    const bool converged = test < 1e-3;
    if (!converged) {
      double fac = 0.0, sdg = 0.0, sxi = 0.0;
      for (size_t k = 0; k < n; ++k) {
        dg_plain[k] = g_plain[k] - g[k];
        fac += dg_plain[k] * xi[k];
        sdg += dg_plain[k] * dg_plain[k];
        sxi += xi[k] * xi[k];
      }
      if (fac > std::sqrt(3e-8 * sdg * sxi)) bfgs::detail::remember_pair(plain, xi, dg_plain, 1.0 / fac);
      bfgs::detail::limited_memory_times(plain, g_plain, dg_plain);
      for (size_t k = 0; k < n; ++k) xi_plain[k] = -dg_plain[k];
    }

    std::vector<double> dg(n);
    ASSERT_EQ(bfgs::detail::limited_memory_step(fresh, x, f, 1e-3, xi, g, dg, fused), converged) << step;
    EXPECT_EQ(g, g_plain) << step;
    if (converged) break;
    EXPECT_EQ(xi, xi_plain) << step;
    EXPECT_EQ(fused.steps, plain.steps) << step;
    EXPECT_EQ(fused.changes, plain.changes) << step;
    EXPECT_EQ(fused.inverse_curvatures, plain.inverse_curvatures) << step;
  }
  EXPECT_FALSE(fused.steps.empty());
}

INSTANTIATE_TEST_SUITE_P(Gradients, BfgsLimitedMemoryStep,
                         ::testing::Values(LimitedStepCase{"scaled_once", 1.0, false},
                                           LimitedStepCase{"scaled_twice", 40.0, false},
                                           LimitedStepCase{"scaled_once_shaped", 1.0, true},
                                           LimitedStepCase{"scaled_twice_shaped", 40.0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The solve against the inverse of the dense P, one column of coordinates at
// a time, for one, three and four interleaved coordinates per atom.
class GraphPreconditionerSolve : public ::testing::TestWithParam<size_t> {};

TEST_P(GraphPreconditionerSolve, MatchesTheDenseInverse) {
  const size_t d = GetParam(), atoms = 7;
  const bfgs::GraphPreconditioner shape(atoms, d, kRingAndTail, 0.3);
  ASSERT_EQ(shape.size(), atoms * d);
  const Eigen::MatrixXd p_inverse = dense_shape(atoms, kRingAndTail, 0.3).inverse();
  std::mt19937_64 gen(d);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(atoms * d);
  for (double& x : v) x = u(gen);
  std::vector<double> got = v;
  shape.solve_in_place(got);
  // With a working array of its own: the same bits, and one too short refused.
  std::vector<double> with_work = v, work(atoms * d + 2, 7.0);
  shape.solve_in_place(with_work, work);
  EXPECT_EQ(with_work, got);
  std::vector<double> short_work(atoms * d - 1);
  EXPECT_THROW(shape.solve_in_place(with_work, short_work), std::logic_error);
  for (size_t a = 0; a < atoms; ++a)
    for (size_t k = 0; k < d; ++k) {
      double want = 0.0;
      for (size_t b = 0; b < atoms; ++b) want += p_inverse(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(b)) * v[b * d + k];
      EXPECT_NEAR(got[a * d + k], want, 1e-12 * (1.0 + std::abs(want))) << a << " " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Dimensions, GraphPreconditionerSolve, ::testing::Values(1, 3, 4));

TEST(GraphPreconditioner, RefusesBadEdgesShiftsAndLengths) {
  const auto build = [](std::vector<bfgs::GraphEdge> edges, double shift, size_t dimension = 3) {
    return bfgs::GraphPreconditioner(3, dimension, edges, shift);
  };
  EXPECT_THROW(build({{0, 3, 1.0}}, 0.1), std::invalid_argument);
  EXPECT_THROW(build({{1, 1, 1.0}}, 0.1), std::invalid_argument);
  EXPECT_THROW(build({{0, 1, -1.0}}, 0.1), std::invalid_argument);
  EXPECT_THROW(build({{0, 1, std::nan("")}}, 0.1), std::invalid_argument);
  EXPECT_THROW(build({{0, 1, 1.0}}, 0.0), std::invalid_argument);
  EXPECT_THROW(build({{0, 1, 1.0}}, std::nan("")), std::invalid_argument);
  EXPECT_THROW(build({{0, 1, 1.0}}, 0.1, 0), std::invalid_argument);
  const auto shape = build({{0, 1, 1.0}, {1, 2, 0.0}}, 0.1);
  std::vector<double> short_one(8), right(9, 1.0);
  EXPECT_THROW(shape.solve_in_place(short_one), std::logic_error);
  shape.solve_in_place(right);  // an edge of weight 0 is allowed: atom 2 is held by the shift alone
  EXPECT_NEAR(right[6], 1.0 / 0.1, 1e-12);
}

// On a quadratic whose Hessian is the shape itself (a chain of 150 atoms in
// three dimensions, pairs two bonds apart included, shift 1e-3: a condition
// number near 10⁴), the shaped limited-memory steps reach the minimum in
// three: the first along P⁻¹g, the second from γ·P⁻¹ with γ exact. From
// the identity, thirty steps are still 80 % of the way from it.
TEST(BfgsLimitedMemory, ShapedStepsSolveAQuadraticOfThatShapeAtOnce) {
  const size_t atoms = 150, n = 3 * atoms;
  std::vector<bfgs::GraphEdge> edges;
  for (size_t a = 0; a + 1 < atoms; ++a) edges.push_back({a, a + 1, 1.0});
  for (size_t a = 0; a + 2 < atoms; ++a) edges.push_back({a, a + 2, 1.0});
  const double shift = 1e-3;
  std::vector<double> b(n);
  for (size_t k = 0; k < n; ++k) b[k] = std::sin(0.37 * static_cast<double>(k));
  // E = ½ xᵀ(P ⊗ I₃)x − b·x.
  const auto gradient = [&](std::span<const double> x) {
    std::vector<double> g(n);
    for (size_t k = 0; k < n; ++k) g[k] = shift * x[k] - b[k];
    for (const auto& e : edges)
      for (size_t p = 0; p < 3; ++p) {
        const double f = e.weight * (x[3 * e.i + p] - x[3 * e.j + p]);
        g[3 * e.i + p] += f, g[3 * e.j + p] -= f;
      }
    return g;
  };
  const auto energy = [&](std::span<const double> x) {
    const auto g = gradient(x);
    double e = 0.0;
    for (size_t k = 0; k < n; ++k) e += 0.5 * (g[k] - b[k]) * x[k];  // ½xᵀPx − b·x
    return e;
  };
  std::vector<double> minimum(b);
  bfgs::GraphPreconditioner(atoms, 3, edges, shift).solve_in_place(minimum);
  const auto distance = [&](const std::vector<double>& x) {
    double d = 0.0, scale = 0.0;
    for (size_t k = 0; k < n; ++k) d += std::pow(x[k] - minimum[k], 2), scale += minimum[k] * minimum[k];
    return std::sqrt(d / scale);
  };
  const bfgs::Settings settings{3, 0.0, 0};
  std::vector<double> shaped(n, 0.0), plain(n, 0.0);
  bfgs::Curvature with_shape, without;
  with_shape.shape = std::make_shared<const bfgs::GraphPreconditioner>(atoms, 3, edges, shift);
  bfgs::run(energy, gradient, std::span<double>(shaped), settings, with_shape);
  bfgs::run(energy, gradient, std::span<double>(plain), bfgs::Settings{30, 0.0, 0}, without);
  // Round-off: about the condition number times the double epsilon.
  EXPECT_LT(distance(shaped), 1e-9);
  EXPECT_GT(distance(plain), 0.5);
  // A shape for other coordinates is a caller's mistake.
  bfgs::Curvature wrong;
  wrong.shape = std::make_shared<const bfgs::GraphPreconditioner>(atoms - 1, 3, std::vector<bfgs::GraphEdge>{}, shift);
  EXPECT_THROW(bfgs::run(energy, gradient, std::span<double>(shaped), settings, wrong), std::logic_error);
}

// The dense quasi-Newton steps against the plain loops they replace, bit for
// bit, for sizes below, at and around the blocking of eight and two.
class BfgsDenseSteps : public ::testing::TestWithParam<size_t> {};

TEST_P(BfgsDenseSteps, GiveTheBitsOfThePlainLoops) {
  const size_t n = GetParam();
  std::mt19937_64 gen(n);
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  auto vec = [&] {
    std::vector<double> v(n);
    for (double& x : v) x = u(gen);
    if (n > 2) v[1] = -0.0;
    return v;
  };
  std::vector<double> hessian(n * n);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i; j < n; ++j) hessian[i * n + j] = hessian[j * n + i] = u(gen) / 7.0;
  const auto same_bits = [](const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
  };

  const auto v = vec();
  std::vector<double> plain(n), fast(n, 99.0);
  for (size_t i = 0; i < n; ++i) {
    double sum = 0.0;
    for (size_t j = 0; j < n; ++j) sum += hessian[i * n + j] * v[j];
    plain[i] = sum;
  }
  bfgs::detail::symmetric_times(hessian, v, fast);
  EXPECT_TRUE(same_bits(plain, fast));

  const auto xi = vec(), h = vec(), w = vec();
  const double fac = 0.37, fad = -1.9, fae = 2.3;
  auto reference = hessian;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i; j < n; ++j) {
      reference[i * n + j] += fac * xi[i] * xi[j] - fad * h[i] * h[j] + fae * w[i] * w[j];
      reference[j * n + i] = reference[i * n + j];
    }
  std::vector<double> a_xi(n), a_h(n), a_w(n);
  for (size_t k = 0; k < n; ++k) a_xi[k] = fac * xi[k], a_h[k] = fad * h[k], a_w[k] = fae * w[k];
  auto updated = hessian;
  for (size_t i = 0; i < n; ++i) {
    double* row = &updated[i * n];
    bfgs::detail::update_scaled_columns(row, a_xi.data(), a_h.data(), a_w.data(), xi[i], h[i], w[i], i);
    bfgs::detail::update_scaled_row(row + i, a_xi[i], a_h[i], a_w[i], &xi[i], &h[i], &w[i], n - i);
  }
  EXPECT_TRUE(same_bits(reference, updated));

  // The update and the product in one sweep: the updated matrix and its
  // product with v, as the plain loops give them.
  auto fused = hessian;
  std::vector<double> fused_product(n, 99.0), reference_product(n);
  bfgs::detail::update_then_times(fused, a_xi, a_h, a_w, xi, h, w, v, fused_product);
  for (size_t i = 0; i < n; ++i) {
    double sum = 0.0;
    for (size_t j = 0; j < n; ++j) sum += reference[i * n + j] * v[j];
    reference_product[i] = sum;
  }
  EXPECT_TRUE(same_bits(reference, fused));
  EXPECT_TRUE(same_bits(reference_product, fused_product));
}

INSTANTIATE_TEST_SUITE_P(Sizes, BfgsDenseSteps, ::testing::Values(1, 2, 3, 7, 8, 9, 16, 17, 45, 150));

TEST(BfgsMinimize, ZeroGradientReturnsTrueAndLeavesCoordinatesAlone) {
  auto m = BoundsMatrix::unset(2);
  m.lower(0, 1) = 1.0, m.upper(0, 1) = 2.0;
  std::vector<double> x = {0, 0, 0, 1.5, 0, 0};
  const auto before = x;
  EXPECT_TRUE(bfgs::minimize(x, 3, m, {}, 400, 5.0f, 0.1f, 1.0f));
  EXPECT_EQ(x, before);
}

TEST(BfgsMinimize, PullsATetrahedronIntoItsBounds) {
  auto m = BoundsMatrix::unset(4);
  for (size_t i = 0; i < 4; ++i)
    for (size_t j = i + 1; j < 4; ++j) m.lower(i, j) = 1.5, m.upper(i, j) = 1.6;
  std::vector<double> x = {0.0, 0.0, 0.0, 2.5, 0.3, 0.0, 0.2, 0.9, 0.1, 0.4, 0.3, 3.0};
  const auto field = build_field(m, 3, {}, 5.0f, 0.1f, 1.0f);
  ASSERT_GT(bounds_energy(field, x), 0.1);
  int passes = 0;
  while (bfgs::minimize(x, 3, m, {}, 400, 5.0f, 0.1f, 1.0f) && ++passes < 50) {
  }
  EXPECT_LT(passes, 50);
  // Converged by the relative gradient test, far below the 0.05 per atom the embedding accepts.
  EXPECT_LT(bounds_energy(field, x), 1e-3);
  for (size_t i = 0; i < 4; ++i)
    for (size_t j = i + 1; j < 4; ++j) {
      double d2 = 0.0;
      for (size_t p = 0; p < 3; ++p) d2 += std::pow(x[3 * i + p] - x[3 * j + p], 2);
      EXPECT_GT(std::sqrt(d2), 1.49);
      EXPECT_LT(std::sqrt(d2), 1.61);
    }
}

TEST(BfgsMinimize, InvertsAMirrorImageThroughTheFourthDimension) {
  // A tetrahedral centre (atom 4) whose neighbours give the wrong sign of volume.
  auto m = BoundsMatrix::unset(5);
  for (size_t i = 0; i < 4; ++i) {
    m.lower(i, 4) = 1.0, m.upper(i, 4) = 1.1;
    for (size_t j = i + 1; j < 4; ++j) m.lower(i, j) = 1.6, m.upper(i, j) = 1.9;
  }
  const std::vector<ChiralVolumeConstraint> chiral = {{0, 1, 2, 3, 4, 2.0f, 50.0f}};
  std::vector<double> x = {1.0,  1.0, 1.0,  0.05,  -1.0, -1.0, 1.0, -0.1, -1.0, 1.0,
                           -1.0, 0.2, 1.0,  -1.0, -1.0, 0.1,  0.0, 0.0,  0.0,  0.0};
  for (double& v : x) v *= 0.6;
  const auto volume = [&] {
    const auto& c = chiral[0];
    std::array<std::array<double, 3>, 3> e{};
    for (size_t p = 0; p < 3; ++p) {
      e[0][p] = x[c.a * 4 + p] - x[c.d * 4 + p];
      e[1][p] = x[c.b * 4 + p] - x[c.d * 4 + p];
      e[2][p] = x[c.c * 4 + p] - x[c.d * 4 + p];
    }
    return e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
           e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
           e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
  };
  ASSERT_LT(volume(), 0.0);
  for (int pass = 0; pass < 50 && bfgs::minimize(x, 4, m, chiral, 400, 5.0f, 0.1f, 1.0f); ++pass) {
  }
  EXPECT_GT(volume(), 1.6);
}

}  // namespace
}  // namespace tessanor::geometry::distgeom::bounds_ff
