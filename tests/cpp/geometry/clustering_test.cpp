/*
 * Checks Butina clustering of conformers, and the pairwise RMSD matrix beside it, on two-atom
 * molecules whose distances can be worked out on paper. Most conformers are given only as bond
 * lengths, which dimers turns into coordinates with an orientation that changes with the index;
 * the RMSD must come out the same whatever the pose. Clusters are numbered in the order their
 * centroids are picked, and assignments maps each conformer to that number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "base/platform/pool.hpp"
#include "geometry/clustering/butina.hpp"

namespace tessanor::geometry::clustering {
namespace {

using Conformers = std::vector<std::vector<double>>;

// Two atoms at distance `length` along an axis that depends on the index, so
// the alignment has real work to do. Any two such conformers have Kabsch RMSD
// |Δlength| / 2.
std::vector<double> dimer(double length, size_t index) {
  const double t = 0.37 * static_cast<double>(index);
  // The direction has length √(0.36 + 0.64) = 1 for every t, so the two atoms end up `length`
  // apart.
  const double ux = std::cos(t) * 0.6, uy = std::sin(t) * 0.6, uz = 0.8;
  return {1.0, -2.0, 0.5, 1.0 + length * ux, -2.0 + length * uy, 0.5 + length * uz};
}

Conformers dimers(const std::vector<double>& lengths) {
  Conformers out;
  for (size_t i = 0; i < lengths.size(); ++i) out.push_back(dimer(lengths[i], i));
  return out;
}

size_t total(const std::vector<size_t>& v) { return std::accumulate(v.begin(), v.end(), size_t{0}); }

struct ClusterCase {
  const char* name;
  std::vector<double> lengths;
  double cutoff;
  std::vector<size_t> centroids;
  std::vector<size_t> sizes;
  std::vector<size_t> assignments;
};

class Butina : public testing::TestWithParam<ClusterCase> {};

TEST_P(Butina, ClustersAsWorkedOutByHand) {
  const auto& c = GetParam();
  const auto r = butina_cluster(dimers(c.lengths), c.cutoff);
  EXPECT_EQ(r.centroid_indices, c.centroids);
  EXPECT_EQ(r.cluster_sizes, c.sizes);
  EXPECT_EQ(r.assignments, c.assignments);
  EXPECT_EQ(r.n_clusters, c.centroids.size());
  EXPECT_EQ(total(r.cluster_sizes), c.lengths.size());
  for (size_t k = 0; k < r.centroid_indices.size(); ++k) EXPECT_EQ(r.assignments[r.centroid_indices[k]], k);
}

// Comparisons with NaN are false, so no pair counts as within this cutoff and each conformer stays
// alone. A negative cutoff does the same, as no RMSD is below zero.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// In the tie case 3 starts with two neighbours (4 and 5) and 1 with only one (2), which puts 3
// ahead in the first sort.
INSTANTIATE_TEST_SUITE_P(
    Cases, Butina,
    testing::Values(
        ClusterCase{"empty", {}, 1.0, {}, {}, {}},
        ClusterCase{"single", {1.0}, 1.0, {0}, {1}, {0}},
        ClusterCase{"identical_pair", {1.2, 1.2}, 1.0, {0}, {2}, {0, 0}},
        // A–B and B–C within 0.3 Å (RMSD 0.25), A–C beyond (0.5): B takes both.
        ClusterCase{"chain_centre_first", {1.0, 1.5, 2.0}, 0.3, {1}, {3}, {0, 0, 0}},
        ClusterCase{"negative_cutoff", {1.0, 1.0, 1.0}, -1.0, {0, 1, 2}, {1, 1, 1}, {0, 1, 2}},
        ClusterCase{"nan_cutoff", {1.0, 1.0, 1.0}, kNaN, {0, 1, 2}, {1, 1, 1}, {0, 1, 2}},
        // Positions x (length x + 5, cutoff 0.5 ⇔ |Δx| ≤ 1): 0 → 0, 1 → 20, 2 → 20.8,
        // 3 → 1.7, 4 → 2.5, 5 → 0.9, 6 → 0.3, 7 → −0.3, 8 → −0.6. After the first
        // cluster (0 with 5–8) conformers 1–4 all have one open neighbour; 3 stood
        // ahead of 1 after the first sort and keeps its place, so 3 is picked before 1.
        ClusterCase{"ties_keep_previous_order",
                    {5.0, 25.0, 25.8, 6.7, 7.5, 5.9, 5.3, 4.7, 4.4},
                    0.5,
                    {0, 3, 1},
                    {5, 2, 2},
                    {0, 2, 2, 1, 1, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ButinaCluster, PairExactlyAtCutoffClustersTogether) {
  const Conformers c = dimers({1.0, 1.7});
  // The cutoff comes from the matrix rather than being written as 0.35, since the test needs the
  // exact double: d itself joins the pair, the next double below splits it.
  const double d = rmsd_matrix(c)[0][1];
  EXPECT_EQ(butina_cluster(c, d).n_clusters, 1u);
  EXPECT_EQ(butina_cluster(c, std::nextafter(d, 0.0)).n_clusters, 2u);
}

TEST(ButinaCluster, UnalignableConformersStaySeparate) {
  Conformers c = dimers({1.0, 1.0});
  // One atom cannot be aligned with two, so not even a cutoff of 100 may join it to the others.
  c.push_back({0.0, 0.0, 0.0});
  const auto r = butina_cluster(c, 100.0);
  EXPECT_EQ(r.cluster_sizes, (std::vector<size_t>{2, 1}));
  EXPECT_EQ(r.assignments, (std::vector<size_t>{0, 0, 1}));
  EXPECT_EQ(r.rmsd_cutoff, 100.0);
}

TEST(ButinaCluster, SameResultForOneAndManyThreads) {
  std::vector<double> lengths;
  // 17 and 23 share no factor, so the 40 conformers run through all 23 lengths from 1.0 to 2.1 and
  // repeat 17 of them. Equal lengths give ties, whose order must not depend on the thread count.
  for (int i = 0; i < 40; ++i) lengths.push_back(1.0 + 0.05 * ((i * 17) % 23));
  const Conformers c = dimers(lengths);
  ClusterResult one, many;
  base::platform::with_pool(1, [&] { one = butina_cluster(c, 0.2); });
  base::platform::with_pool(4, [&] { many = butina_cluster(c, 0.2); });
  EXPECT_EQ(one.assignments, many.assignments);
  EXPECT_EQ(one.centroid_indices, many.centroid_indices);
  EXPECT_EQ(total(one.cluster_sizes), lengths.size());
}

TEST(RmsdMatrix, SymmetricWithZeroDiagonalAndNaNForMismatch) {
  Conformers c = dimers({1.0, 1.6, 3.0});
  c.push_back({1.0, 2.0});
  const auto m = rmsd_matrix(c);
  ASSERT_EQ(m.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_EQ(m[i].size(), 4u);
    EXPECT_EQ(m[i][i], 0.0);
    for (size_t j = 0; j < 4; ++j) {
      // NaN does not equal itself, so comparing the mismatched conformer's entries with their
      // mirror images would fail.
      if (i != j && i < 3 && j < 3) {
        EXPECT_EQ(m[i][j], m[j][i]);
      }
    }
  }
  EXPECT_NEAR(m[0][1], 0.3, 1e-12);
  EXPECT_NEAR(m[0][2], 1.0, 1e-12);
  EXPECT_TRUE(std::isnan(m[0][3]));
  EXPECT_TRUE(std::isnan(m[3][2]));
  EXPECT_TRUE(rmsd_matrix({}).empty());
}

}  // namespace
}  // namespace tessanor::geometry::clustering
