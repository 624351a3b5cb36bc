// Trial coordinates of distance geometry: the embedding generator, the
// metric-matrix embedding with power iteration or the dense solver, and the
// random box.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "geometry/distgeom/bounds/matrix.hpp"
#include "geometry/distgeom/bounds_ff/bfgs.hpp"
#include "geometry/distgeom/embedding/coordinates.hpp"

namespace tessanor::geometry::distgeom::embedding::coordinates {
namespace {

using bounds::BoundsMatrix;

TEST(MinstdRng, FirstDrawOfSeedOneIsTheMultiplier) {
  MinstdRng rng(1);
  EXPECT_EQ(rng.next_double(), 48270.0 / 2147483646.0);
  EXPECT_EQ(rng.state(), 48271u);
}

TEST(MinstdRng, SeedIsReducedToItsLow32Bits) {
  MinstdRng a(42), b(42 + (uint64_t{1} << 32));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(a.next_double(), b.next_double());
}

class DegenerateSeed : public ::testing::TestWithParam<uint64_t> {};

// A state of 0 (mod 2^31 − 1) would repeat 0 forever; it runs the stream of state 1.
TEST_P(DegenerateSeed, RunsTheStreamOfStateOne) {
  MinstdRng degenerate(GetParam()), one(1);
  for (int i = 0; i < 20; ++i) {
    const double u = degenerate.next_double();
    ASSERT_EQ(u, one.next_double());
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
}
INSTANTIATE_TEST_SUITE_P(Seeds, DegenerateSeed,
                         ::testing::Values(0u, 2147483647u, 4294967294u, uint64_t{1} << 32,
                                           (uint64_t{7} << 32) + 2147483647u));

TEST(RandomCoordinates, TenAtomsIn4DUseFortyDrawsInABoxOfSideFive) {
  MinstdRng rng(7), reference(7);
  const auto coords = random_coordinates(10, 4, rng);
  ASSERT_EQ(coords.size(), 40u);
  for (const double x : coords) EXPECT_EQ(x, 5.0 * (reference.next_double() - 0.5));
  EXPECT_EQ(rng.state(), reference.state());
}

TEST(RandomCoordinates, LargeMoleculesGetABoxOfTwiceTheCubeRoot) {
  MinstdRng rng(3), reference(3);
  const auto coords = random_coordinates(1000, 3, rng);
  for (const double x : coords) ASSERT_EQ(x, 20.0 * (reference.next_double() - 0.5));
}

// Exact distances of points in space: the bounds collapse to the true distance.
BoundsMatrix exact_bounds(const std::vector<Eigen::Vector3d>& points) {
  auto m = BoundsMatrix::unset(points.size());
  for (size_t i = 0; i < points.size(); ++i)
    for (size_t j = i + 1; j < points.size(); ++j)
      m.upper(i, j) = m.lower(i, j) = (points[i] - points[j]).norm();
  return m;
}

double distance(const std::vector<double>& coords, size_t dim, size_t i, size_t j) {
  double d2 = 0.0;
  for (size_t p = 0; p < dim; ++p) d2 += std::pow(coords[i * dim + p] - coords[j * dim + p], 2);
  return std::sqrt(d2);
}

TEST(EmbedFromBounds, ReproducesTheDistancesOfAThreeDimensionalShape) {
  const std::vector<Eigen::Vector3d> points = {{0.0, 0.0, 0.0}, {1.5, 0.0, 0.0}, {2.1, 1.3, 0.0},
                                               {3.4, 1.1, 0.9}, {0.4, -1.2, 1.6}, {1.1, 0.7, -1.4}};
  const auto bounds = exact_bounds(points);
  MinstdRng rng(42), reference(42);
  const auto coords = embed_from_bounds(bounds, 3, rng);
  ASSERT_TRUE(coords.has_value());
  ASSERT_EQ(coords->size(), 18u);
  for (size_t i = 0; i < points.size(); ++i)
    for (size_t j = i + 1; j < points.size(); ++j)
      EXPECT_NEAR(distance(*coords, 3, i, j), (points[i] - points[j]).norm(), 0.02) << i << "-" << j;
  // All three eigenvalues are positive: only the 15 distance draws are used.
  for (int k = 0; k < 15; ++k) reference.next_double();
  EXPECT_EQ(rng.state(), reference.state());
}

TEST(EmbedFromBounds, IsReproducibleForOneSeed) {
  auto bounds = BoundsMatrix::unset(7);
  for (size_t i = 0; i < 7; ++i)
    for (size_t j = i + 1; j < 7; ++j) bounds.lower(i, j) = 1.0 + 0.1 * static_cast<double>(i + j);
  for (size_t i = 0; i < 7; ++i)
    for (size_t j = i + 1; j < 7; ++j) bounds.upper(i, j) = bounds.lower(i, j) + 2.0;
  MinstdRng a(5), b(5);
  EXPECT_EQ(embed_from_bounds(bounds, 4, a), embed_from_bounds(bounds, 4, b));
}

TEST(EmbedFromBounds, FlatShapeHasAZeroEigenvalueAndFails) {
  const std::vector<Eigen::Vector3d> flat = {{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {0, 1, 0}, {0.3, 0.8, 0}};
  MinstdRng rng(1);
  ::testing::internal::CaptureStderr();
  setenv("DEBUG_EMBED", "", 1);
  const auto coords = embed_from_bounds(exact_bounds(flat), 3, rng);
  unsetenv("DEBUG_EMBED");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(coords.has_value());
  EXPECT_TRUE(log.starts_with("    zero_eigs=1, eigenvalues: [")) << log;
  EXPECT_TRUE(log.ends_with("]\n")) << log;
}

TEST(EmbedFromBounds, CoincidentAtomsHaveOnlyZeroEigenvaluesAndFail) {
  const auto bounds = BoundsMatrix::unset(4);  // every lower bound 0 …
  auto collapsed = bounds;
  for (size_t i = 0; i < 4; ++i)
    for (size_t j = i + 1; j < 4; ++j) collapsed.upper(i, j) = 0.0;  // … and every upper bound 0
  MinstdRng rng(1);
  ::testing::internal::CaptureStderr();
  setenv("DEBUG_EMBED", "1", 1);
  EXPECT_FALSE(embed_from_bounds(collapsed, 3, rng).has_value());
  unsetenv("DEBUG_EMBED");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "    zero_eigs=3, eigenvalues: [0, 0, 0]\n");
  // Without the switch, or with a value that is not UTF-8, the failure is silent.
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(embed_from_bounds(collapsed, 3, rng).has_value());
  setenv("DEBUG_EMBED", "\xff\xfe", 1);
  EXPECT_FALSE(embed_from_bounds(collapsed, 3, rng).has_value());
  unsetenv("DEBUG_EMBED");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(EmbedFromBounds, PowerIterationThatDoesNotSettleTurnsToTheDenseSolver) {
  // A symmetric shape with a stretched distance: eigenvalues 4.51, 2.25, 2.25
  // and −2.24, whose near-equal magnitudes keep λ oscillating.
  const std::vector<Eigen::Vector3d> points = {{0, 0, 0}, {1.5, 0, 0}, {0, 1.5, 0}, {0, 0, 1.5}, {0.4, 0.4, 0.4}};
  auto bounds = exact_bounds(points);
  bounds.upper(0, 4) = bounds.lower(0, 4) = 3.0;
  MinstdRng rng(1);
  ::testing::internal::CaptureStderr();
  setenv("DEBUG_EMBED", "yes", 1);
  const auto coords = embed_from_bounds(bounds, 3, rng);
  unsetenv("DEBUG_EMBED");
  // No failure line: the draw is kept, with the three positive eigenpairs
  // from the dense solver.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(coords.has_value());
  EXPECT_EQ(coords->size(), 15u);
}

struct WideShape {
  const char* name;
  std::vector<Eigen::Vector3d> points;  // Å
};

class NearDegenerateSpread : public ::testing::TestWithParam<WideShape> {};

// Six points a few hundred Å across whose two widest principal spreads differ
// by a fraction of a percent (metric-matrix eigenvalues 90014, 89569, 3594 and
// 39998, 39873, 1601 Å² by an independent solver). λ still moves by more than
// 1e-3 per step after 1000 power steps although the iterate is already an
// eigenvector to a few parts in 10⁵: such a start is sound and must reproduce
// the distances, as a full eigen-solve would.
TEST_P(NearDegenerateSpread, StillEmbedsAndReproducesTheDistances) {
  const auto& [name, points] = GetParam();
  MinstdRng rng(1);
  const auto coords = embed_from_bounds(exact_bounds(points), 3, rng);
  ASSERT_TRUE(coords.has_value()) << name;
  for (size_t i = 0; i < points.size(); ++i)
    for (size_t j = i + 1; j < points.size(); ++j) {
      const double d = (points[i] - points[j]).norm();
      EXPECT_NEAR(distance(*coords, 3, i, j), d, 1e-3 * d) << name << " " << i << "-" << j;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, NearDegenerateSpread,
    ::testing::Values(WideShape{"ratio_0_995",
                                {{-58.9, 186.0, 20.0},
                                 {-12.6, 91.0, 13.5},
                                 {-101.0, -149.2, 17.4},
                                 {-76.2, -137.6, -6.4},
                                 {264.8, -47.3, 6.8},
                                 {-16.1, 57.1, -51.2}}},
                      WideShape{"ratio_0_997",
                                {{-110.6, 39.8, 10.4},
                                 {-65.0, 76.5, -19.5},
                                 {146.3, 30.3, -8.4},
                                 {25.7, 41.4, -1.8},
                                 {28.9, -16.0, 30.3},
                                 {-25.3, -171.9, -11.0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EmbedFromBounds, ThreeAtomsGetAZeroColumnForTheirZeroEigenvalue) {
  // A water-like triangle spans a plane: the third eigenvalue is zero, which
  // from four atoms on fails the embedding but for three gives a column of zeros.
  const std::vector<Eigen::Vector3d> triangle = {{0, 0, 0}, {0.96, 0, 0}, {-0.24, 0.93, 0}};
  auto bounds = exact_bounds(triangle);
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = i + 1; j < 3; ++j) bounds.lower(i, j) -= 0.02, bounds.upper(i, j) += 0.02;
  for (uint64_t seed = 1; seed <= 5; ++seed) {
    MinstdRng rng(seed);
    const auto coords = embed_from_bounds(bounds, 3, rng);
    ASSERT_TRUE(coords.has_value()) << seed;
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ((*coords)[i * 3 + 2], 0.0) << seed;
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = i + 1; j < 3; ++j)
        EXPECT_NEAR(distance(*coords, 3, i, j), (triangle[i] - triangle[j]).norm(), 0.05) << seed;
  }
}

TEST(EmbedFromBounds, NegativeEigenvalueFillsItsColumnWithDraws) {
  // Five points in space with one distance stretched far beyond what the
  // others allow: the metric matrix gets a clearly negative eigenvalue, third
  // in magnitude (8.21, 4.05, −3.93, 1.23, 0 by an independent solver).
  const std::vector<Eigen::Vector3d> points = {
      {0, 0, 0}, {2.5, 0, 0}, {0.3, 1.5, 0}, {0.2, 0.4, 1.1}, {0.9, 0.4, 0.4}};
  auto bounds = exact_bounds(points);
  bounds.upper(0, 4) = bounds.lower(0, 4) = 4.0;

  Eigen::MatrixXd d2(5, 5);
  for (size_t i = 0; i < 5; ++i)
    for (size_t j = 0; j < 5; ++j) d2(i, j) = i == j ? 0.0 : std::pow(bounds.upper(i, j), 2);
  const Eigen::MatrixXd centring = Eigen::MatrixXd::Identity(5, 5) - Eigen::MatrixXd::Constant(5, 5, 0.2);
  const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(-0.5 * centring * d2 * centring);
  const Eigen::VectorXd values = solver.eigenvalues();  // ascending
  ASSERT_NEAR(values(0), -3.93, 0.01);
  ASSERT_GT(std::abs(values(0)), values(2));
  ASSERT_LT(std::abs(values(0)), values(3));

  MinstdRng rng(3), reference(3);
  const auto coords = embed_from_bounds(bounds, 4, rng);
  ASSERT_TRUE(coords.has_value());
  for (int k = 0; k < 10; ++k) reference.next_double();
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ((*coords)[i * 4 + 2], 1.0 - 2.0 * reference.next_double());
  EXPECT_EQ(rng.state(), reference.state());
  // The w column comes from the eigenvector of 1.23: its spread matches √λ.
  double w2 = 0.0;
  for (size_t i = 0; i < 5; ++i) w2 += std::pow((*coords)[i * 4 + 3], 2);
  EXPECT_NEAR(w2, values(2), 0.01);
}

// Q diag(9, −4, 2, 0.5, 0.1) Qᵀ, row-major, with a fixed orthogonal Q.
struct KnownSpectrum {
  Eigen::MatrixXd q;
  Eigen::VectorXd values;
  std::vector<double> metric;
};

KnownSpectrum known_spectrum() {
  Eigen::MatrixXd a(5, 5);
  a << 0.3, -1.2, 0.7, 0.1, 0.5, 0.9, 0.4, -0.3, 1.1, 0.2, -0.5, 0.6, 0.8, 0.3, -0.9, 0.2, 0.1,
      -0.7, 0.5, 1.3, 1.0, -0.4, 0.2, -0.6, 0.4;
  KnownSpectrum k;
  k.q = Eigen::HouseholderQR<Eigen::MatrixXd>(a).householderQ();
  k.values.resize(5);
  k.values << 9.0, -4.0, 2.0, 0.5, 0.1;
  const Eigen::MatrixXd g = k.q * k.values.asDiagonal() * k.q.transpose();
  k.metric.resize(25);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) k.metric[i * 5 + j] = g(i, j);
  return k;
}

TEST(PowerEigenSolver, FindsTheEigenpairsOfLargestMagnitudeInOrder) {
  const auto [q, values, metric] = known_spectrum();

  const auto pairs = power_eigen_solver(metric, 5, 3, 12345);
  ASSERT_TRUE(pairs.has_value());
  ASSERT_EQ(pairs->size(), 3u);
  for (int p = 0; p < 3; ++p) {
    EXPECT_NEAR((*pairs)[p].value, values(p), 2e-3) << p;
    const Eigen::Map<const Eigen::VectorXd> v((*pairs)[p].vector.data(), 5);
    EXPECT_NEAR(v.norm(), 1.0, 1e-12);
    EXPECT_NEAR(std::abs(v.dot(q.col(p))), 1.0, 1e-3) << p;
  }
}

TEST(LeadingEigenpairs, FindsTheLargestEigenvaluesLargestFirst) {
  // The three largest are 9, 2 and 0.5; the −4 of larger magnitude is passed over.
  auto [q, values, metric] = known_spectrum();

  const auto pairs = leading_eigenpairs(metric, 5, 3);
  ASSERT_TRUE(pairs.has_value());
  ASSERT_EQ(pairs->size(), 3u);
  const int column[] = {0, 2, 3};
  for (int p = 0; p < 3; ++p) {
    EXPECT_NEAR((*pairs)[p].value, values(column[p]), 1e-12) << p;
    const Eigen::Map<const Eigen::VectorXd> v((*pairs)[p].vector.data(), 5);
    EXPECT_NEAR(v.norm(), 1.0, 1e-12);
    EXPECT_NEAR(std::abs(v.dot(q.col(column[p]))), 1.0, 1e-12) << p;
  }
  metric[7] = std::nan("");
  EXPECT_FALSE(leading_eigenpairs(metric, 5, 3).has_value());
}

// Above kDenseSolveAtomLimit the dense solver gives the eigenpairs: exact
// distances of 130 points on a helix come back to round-off.
TEST(EmbedFromBounds, LargeShapeReproducesItsDistances) {
  std::vector<Eigen::Vector3d> helix;
  for (int i = 0; i < 130; ++i) helix.push_back({3.0 * std::cos(0.6 * i), 3.0 * std::sin(0.6 * i), 0.25 * i});
  ASSERT_GT(helix.size(), kDenseSolveAtomLimit);
  MinstdRng rng(1);
  const auto coords = embed_from_bounds(exact_bounds(helix), 3, rng);
  ASSERT_TRUE(coords.has_value());
  for (size_t i = 0; i < helix.size(); ++i)
    for (size_t j = i + 1; j < helix.size(); ++j) {
      const double d = (helix[i] - helix[j]).norm();
      ASSERT_NEAR(distance(*coords, 3, i, j), d, 1e-9 * (1.0 + d)) << i << "-" << j;
    }
}

// A polyene of 30 marks (128 atoms): distances drawn between its bounds grow
// with the separation along the chain, which puts the middle atoms at the
// centroid, and some of their squared centroid distances came out negative on
// every draw; the centroid test failed every attempt. Each draw now embeds.
TEST(EmbedFromBounds, LongPolyeneEmbedsOnEveryDraw) {
  std::string smiles = "C";
  for (int k = 0; k < 30; ++k) smiles += "/C=C";
  smiles += "/C";
  const auto mol = Molecule::from_smiles(smiles);
  ASSERT_TRUE(mol.has_value());
  auto bounds = bounds::matrix::build_bounds_matrix(*mol, true);
  ASSERT_TRUE(bounds::triangle_smooth(bounds, 0.0));
  ASSERT_EQ(bounds.size, 128u);
  MinstdRng rng(1);
  for (int draw = 0; draw < 10; ++draw) {
    const auto coords = embed_from_bounds(bounds, 3, rng);
    ASSERT_TRUE(coords.has_value()) << draw;
    // Each column is a scaled eigenvector of a positive eigenvalue: the chain
    // spans tens of Å along the first.
    double lo = 0.0, hi = 0.0;
    for (size_t i = 0; i < bounds.size; ++i) lo = std::min(lo, (*coords)[3 * i]), hi = std::max(hi, (*coords)[3 * i]);
    EXPECT_GT(hi - lo, 20.0) << draw;
  }
}

// The power iteration's product, four rows at a time, against the plain
// loop bit for bit, for sizes below, at and around the blocking of four.
class MetricTimes : public ::testing::TestWithParam<size_t> {};

TEST_P(MetricTimes, GivesTheBitsOfThePlainLoop) {
  const size_t n = GetParam();
  std::mt19937_64 gen(n);
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  std::vector<double> metric(n * n), v(n), want(n), got(n, 99.0);
  for (double& x : metric) x = u(gen);
  for (double& x : v) x = u(gen);
  for (size_t i = 0; i < n; ++i) {
    double sum = 0.0;
    for (size_t j = 0; j < n; ++j) sum += metric[i * n + j] * v[j];
    want[i] = sum;
  }
  detail::metric_times(metric, n, v, got);
  EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MetricTimes, ::testing::Values(1, 3, 4, 5, 8, 11, 37));

TEST(PowerEigenSolver, ZeroMatrixFails) {
  EXPECT_FALSE(power_eigen_solver(std::vector<double>(9, 0.0), 3, 1, 0).has_value());
}

class SmallMolecule : public ::testing::TestWithParam<const char*> {};

// The pieces of an embedding attempt in order: bounds, smoothing, metric-matrix
// coordinates, then the bounds force field until converged. Every bond must
// end within its 1–2 window and the error per atom below the 0.05 an attempt
// accepts.
TEST_P(SmallMolecule, EmbedsIntoItsSmoothedBounds) {
  const auto mol = Molecule::from_smiles(GetParam());
  ASSERT_TRUE(mol.has_value());
  auto bounds = bounds::matrix::build_bounds_matrix(*mol, true);
  ASSERT_TRUE(bounds::triangle_smooth(bounds, 0.0));
  const size_t n = bounds.size;
  MinstdRng rng(42);
  std::optional<std::vector<double>> coords;
  for (int attempt = 0; attempt < 10 && !coords; ++attempt) coords = embed_from_bounds(bounds, 3, rng);
  ASSERT_TRUE(coords.has_value());
  for (int pass = 0; pass < 50; ++pass)
    if (!geometry::distgeom::bounds_ff::bfgs::minimize(*coords, 3, bounds, {}, 400, 5.0f, 0.1f, 1.0f)) break;
  const auto field = geometry::distgeom::bounds_ff::build_field(bounds, 3, {}, 5.0f, 0.1f, 1.0f);
  EXPECT_LT(geometry::distgeom::bounds_ff::bounds_energy(field, *coords) / static_cast<double>(n), 0.05);
  const auto& g = mol->graph;
  for (size_t e = 0; e < g.bond_count(); ++e) {
    const auto [a, b] = g.endpoints(e);
    const double d = distance(*coords, 3, a, b);
    EXPECT_GT(d, bounds.lower(a, b) - 0.05) << a << "-" << b;
    EXPECT_LT(d, bounds.upper(a, b) + 0.05) << a << "-" << b;
  }
  // Every pair the field holds, the cis/trans windows of marked double bonds included.
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      if (bounds.upper(i, j) - bounds.lower(i, j) > 5.0) continue;
      const double d = distance(*coords, 3, i, j);
      EXPECT_GT(d, bounds.lower(i, j) - 0.1) << i << "-" << j;
      EXPECT_LT(d, bounds.upper(i, j) + 0.1) << i << "-" << j;
    }
}

INSTANTIATE_TEST_SUITE_P(Molecules, SmallMolecule,
                         ::testing::Values("CCO", "C1CCCCC1", "c1ccccc1", "CC(=O)O", "C/C=C/C",
                                           "CC(C)(C)C(=O)Nc1ccccc1"));

}  // namespace
}  // namespace tessanor::geometry::distgeom::embedding::coordinates
