/*
 * Tests the ANI potential from the bottom up: environment vector layout, neighbour search,
 * networks, then the energies and forces that compute_ani assembles. The lower tests chain
 * find_pairs, neighbor_lists and compute_aev, each feeding the next, while most potential tests go
 * through run(), which builds a default model for the elements of a cloud. Expected values come
 * from closed forms, slower searches, central differences, symmetry and a JSON reference file.
 * Random inputs use fixed seeds, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "base/platform/pool.hpp"
#include "ml/ani/aev.hpp"
#include "ml/ani/api.hpp"
#include "ml/ani/neighbor.hpp"
#include "ml/ani/nn.hpp"

namespace tessanor::ml::ani {
namespace {

// A cluster of atoms of all seven elements, at least 0.95 Å apart, inside a
// box small enough that every atom has angular neighbours.
struct Cloud {
  // Entry i of both vectors describes atom i, so the two must stay equally long.
  std::vector<uint8_t> elements;
  std::vector<Vec3> positions;
};

// Draws points uniformly and rejects those closer than 0.95 Å to an accepted one. The loop ends
// only after n points are accepted, so the box must have room for them. Elements cycle by accepted
// count, and all seven are present once n reaches 8.
Cloud cluster(size_t n, double box, unsigned seed) {
  static constexpr uint8_t kElements[] = {6, 1, 7, 8, 1, 9, 16, 17, 1, 6};
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, box);
  Cloud c;
  while (c.positions.size() < n) {
    const Vec3 p{u(rng), u(rng), u(rng)};
    bool ok = true;
    for (const Vec3& q : c.positions) {
      const double d2 = (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
      if (d2 < 0.95 * 0.95) ok = false;
    }
    if (!ok) continue;
    c.positions.push_back(p);
    c.elements.push_back(kElements[c.elements.size() % std::size(kElements)]);
  }
  return c;
}

// The model is built from the cloud's own elements, so no network is missing. The error text is
// read only when the expectation fails, because gtest evaluates the streamed part in the failing
// branch alone.
AniResult run(const Cloud& c, bool forces = true) {
  const auto model = build_default_model(c.elements, aev_length(default_aev_params()));
  AniOptions options;
  options.compute_forces = forces;
  auto r = compute_ani(c.elements, c.positions, options, model);
  EXPECT_TRUE(r.has_value()) << r.error();
  return *r;
}

// Skips the forces, which the finite-difference test does not need at its displaced points.
double energy_of(const Cloud& c) { return run(c, false).energy; }

// ---- parameters and layout ----

TEST(AniAev, DefaultParametersGiveTheDocumentedBlockSizes) {
  const AevParams p = default_aev_params();
  EXPECT_EQ(radial_block_size(p), 64u);
  EXPECT_EQ(angular_block_size(p), 128u);
  // Seven radial blocks and 28 angular blocks: 7 × 64 + 28 × 128 = 448 + 3584 = 4032. The tests
  // below use 448 as the start of the angular part.
  EXPECT_EQ(aev_length(p), 4032u);
  // Compared exactly, so the last digits pin the rounding of the stored value; 3.65 would be a
  // different double.
  EXPECT_EQ(p.shf_a[3], 3.6499999999999995);
  EXPECT_EQ(p.shf_r[7], 4.7375);
  EXPECT_EQ(p.shf_z[7], 7 * 3.141592653589793 / 8);
}

TEST(AniAev, SpeciesPairsFollowTheUpperTriangleRowByRow) {
  EXPECT_EQ(species_pair_index(0, 0), 0u);
  EXPECT_EQ(species_pair_index(*species_index(1), *species_index(17)), 6u);
  EXPECT_EQ(species_pair_index(*species_index(6), *species_index(6)), 7u);
  // The pair is unordered: (17, 6) gives 12, the last place of carbon's row, which runs from 7 to
  // 12.
  EXPECT_EQ(species_pair_index(*species_index(17), *species_index(6)), 12u);
  EXPECT_EQ(species_pair_index(*species_index(9), *species_index(16)), 23u);
  EXPECT_EQ(species_pair_index(*species_index(17), *species_index(17)), 27u);
  std::set<size_t> seen;
  for (size_t s = 0; s < 7; ++s)
    for (size_t t = s; t < 7; ++t) seen.insert(species_pair_index(s, t));
  // Twenty-eight distinct values with 27 as the largest leave no gap, so each angular block
  // belongs to exactly one pair.
  EXPECT_EQ(seen.size(), 28u);
  EXPECT_EQ(*seen.rbegin(), 27u);
  for (const uint8_t z : {0, 2, 5, 15, 35, 255}) EXPECT_FALSE(species_index(static_cast<uint8_t>(z))) << int(z);
}

// Water: O sees the two H as an (H,H) angular pair, each H sees (H,O).
TEST(AniAev, WaterPutsItsTermsIntoTheSpeciesBlocksOfItsNeighbours) {
  const std::vector<uint8_t> el{8, 1, 1};
  const std::vector<Vec3> x{{0, 0, 0}, {0.9572, 0, 0}, {-0.2399872, 0.9266272, 0}};
  const AevParams p = default_aev_params();
  const size_t L = aev_length(p);
  const auto lists = neighbor::neighbor_lists(neighbor::find_pairs(x, 5.2), 3);
  // Names the blocks that hold a nonzero entry. Below 448 the index divided by 64 is the species;
  // above it the offset divided by 128 is the pair, so entry 832 gives a3.
  auto nonzero_blocks = [&](const std::vector<double>& v) {
    std::set<std::string> blocks;
    for (size_t q = 0; q < L; ++q) {
      if (v[q] == 0.0) continue;
      blocks.insert(q < 7 * 64 ? "r" + std::to_string(q / 64) : "a" + std::to_string((q - 7 * 64) / 128));
    }
    return blocks;
  };
  // Both neighbours of oxygen are hydrogen, species 0, and their pair (0, 0) has index 0.
  EXPECT_EQ(nonzero_blocks(aev::compute_aev(0, el, x, lists, p, L)), (std::set<std::string>{"r0", "a0"}));
  // Each hydrogen sees species 0 and oxygen, species 3, whose pair (0, 3) has index 3.
  EXPECT_EQ(nonzero_blocks(aev::compute_aev(1, el, x, lists, p, L)), (std::set<std::string>{"r0", "r3", "a3"}));
  // θ = π with θ_s = 0 gives a zero angular factor; a section equal to θ gives 2.
  const std::vector<Vec3> line{{0, 0, 0}, {1.0, 0, 0}, {-1.0, 0, 0}};
  const auto line_lists = neighbor::neighbor_lists(neighbor::find_pairs(line, 5.2), 3);
  const auto v = aev::compute_aev(0, el, line, line_lists, p, L);
  // Both neighbours sit at distance 1, so this cutoff factor, about 0.812, enters twice in the
  // product below. The Gaussian g is exp(-0.5), about 0.607, and with the angular factor 2 the
  // expected entry is about 0.799.
  const double fc = 0.5 * std::cos(3.141592653589793 * 1.0 / 3.5) + 0.5;
  const double g = std::exp(-12.5 * (1.0 - 0.8) * (1.0 - 0.8));
  EXPECT_EQ(v[7 * 64 + 0], 0.0);
  const std::vector<Vec3> right{{0, 0, 0}, {1.0, 0, 0}, {0, 1.0, 0}};
  const auto right_lists = neighbor::neighbor_lists(neighbor::find_pairs(right, 5.2), 3);
  const auto vr = aev::compute_aev(0, el, right, right_lists, p, L);
  EXPECT_NEAR(vr[7 * 64 + 4], fc * fc * 2.0 * g, 1e-15);  // section 4π/8 = θ
}

TEST(AniAev, UnsupportedAtomsAreAbsentFromTheirNeighboursAndHaveZeroVectors) {
  const std::vector<uint8_t> el{6, 35, 1};
  const std::vector<Vec3> x{{0, 0, 0}, {1.9, 0, 0}, {0, 1.1, 0}};
  const AevParams p = default_aev_params();
  const size_t L = aev_length(p);
  const auto lists = neighbor::neighbor_lists(neighbor::find_pairs(x, 5.2), 3);
  const auto carbon = aev::compute_aev(0, el, x, lists, p, L);
  const auto bromine = aev::compute_aev(1, el, x, lists, p, L);
  EXPECT_TRUE(std::all_of(bromine.begin(), bromine.end(), [](double v) { return v == 0.0; }));
  // Only the H radial block: the Br neighbour adds neither radial nor angular terms.
  for (size_t q = 0; q < L; ++q) EXPECT_EQ(carbon[q] != 0.0, q < 64) << q;
}

TEST(AniAev, AtomsExactlyAtTheRadialCutoffAreNotNeighbours) {
  const std::vector<Vec3> x{{0, 0, 0}, {5.2, 0, 0}};
  // The distance test is strict, so a pair at exactly 5.2 is left out while a slightly larger
  // cutoff finds it.
  EXPECT_TRUE(neighbor::find_pairs(x, 5.2).empty());
  EXPECT_EQ(neighbor::find_pairs(x, 5.2000001).size(), 1u);
}

// ---- neighbour search ----

std::vector<std::tuple<size_t, size_t, double>> brute_force(const std::vector<Vec3>& x, double c) {
  // The double loop emits pairs with i < j in ascending order, so the result is already sorted and
  // the caller sorts only the list it compares with it.
  std::vector<std::tuple<size_t, size_t, double>> out;
  for (size_t i = 0; i < x.size(); ++i)
    for (size_t j = i + 1; j < x.size(); ++j) {
      const double dx = x[i][0] - x[j][0], dy = x[i][1] - x[j][1], dz = x[i][2] - x[j][2];
      const double d2 = dx * dx + dy * dy + dz * dz;
      if (d2 < c * c) out.emplace_back(i, j, d2);
    }
  return out;
}

// The grid as first described: every cell allocated, visited by linear index.
std::vector<std::tuple<size_t, size_t, double>> dense_grid(const std::vector<Vec3>& x, double c) {
  std::array<double, 3> o{};
  std::array<size_t, 3> n{};
  for (size_t a = 0; a < 3; ++a) {
    double lo = INFINITY, hi = -INFINITY;
    for (const auto& p : x) lo = std::min(lo, p[a]), hi = std::max(hi, p[a]);
    // The origin lies 0.01 below the lowest coordinate, which keeps every offset positive before
    // it is cast to an unsigned index.
    o[a] = lo - 0.01;
    // A span of 12 gives 12.02 / 5.2, about 2.31, hence 3 cells. A flat axis still gets one cell,
    // so the product of the counts cannot become zero.
    n[a] = std::max<size_t>(static_cast<size_t>(std::ceil((hi - o[a] + 0.01) / c)), 1);
  }
  std::vector<std::vector<size_t>> cells(n[0] * n[1] * n[2]);
  for (size_t i = 0; i < x.size(); ++i) {
    std::array<size_t, 3> k{};
    // Clamped to the last cell, so rounding at the upper edge cannot index past the grid.
    for (size_t a = 0; a < 3; ++a) k[a] = std::min(static_cast<size_t>((x[i][a] - o[a]) / c), n[a] - 1);
    cells[(k[0] * n[1] + k[1]) * n[2] + k[2]].push_back(i);
  }
  // One offset from each opposite pair among the 26 surrounding cells: (1, -1, 0) is listed, (-1,
  // 1, 0) is not. Each pair of adjacent cells is therefore visited from one side only and no atom
  // pair appears twice.
  const int off[13][3] = {{1, 0, 0},  {0, 1, 0},  {0, 0, 1},   {1, 1, 0},  {1, -1, 0}, {1, 0, 1},  {1, 0, -1},
                          {0, 1, 1},  {0, 1, -1}, {1, 1, 1},   {1, 1, -1}, {1, -1, 1}, {1, -1, -1}};
  std::vector<std::tuple<size_t, size_t, double>> out;
  auto d2 = [&](size_t i, size_t j) {
    const double dx = x[i][0] - x[j][0], dy = x[i][1] - x[j][1], dz = x[i][2] - x[j][2];
    return dx * dx + dy * dy + dz * dz;
  };
  for (long ix = 0; ix < long(n[0]); ++ix)
    for (long iy = 0; iy < long(n[1]); ++iy)
      for (long iz = 0; iz < long(n[2]); ++iz) {
        // Cells are filled in ascending atom order, so pairs inside one cell already have the
        // lower index first.
        const auto& cell = cells[(ix * n[1] + iy) * n[2] + iz];
        for (size_t a = 0; a < cell.size(); ++a)
          for (size_t b = a + 1; b < cell.size(); ++b)
            if (d2(cell[a], cell[b]) < c * c) out.emplace_back(cell[a], cell[b], d2(cell[a], cell[b]));
        for (const auto& d : off) {
          const long jx = ix + d[0], jy = iy + d[1], jz = iz + d[2];
          if (jx < 0 || jy < 0 || jz < 0 || jx >= long(n[0]) || jy >= long(n[1]) || jz >= long(n[2])) continue;
          // Atoms from two cells can come in either order, hence the min and max when the pair is
          // stored.
          for (size_t i : cell)
            for (size_t j : cells[(jx * n[1] + jy) * n[2] + jz])
              if (d2(i, j) < c * c) out.emplace_back(std::min(i, j), std::max(i, j), d2(i, j));
        }
      }
  return out;
}

std::vector<std::tuple<size_t, size_t, double>> as_tuples(const std::vector<AtomPair>& pairs) {
  std::vector<std::tuple<size_t, size_t, double>> out;
  for (const auto& p : pairs) out.emplace_back(p.i, p.j, p.d2);
  return out;
}

struct CloudCase {
  const char* name;
  std::vector<Vec3> positions;
};

class AniNeighborSearch : public ::testing::TestWithParam<CloudCase> {};

TEST_P(AniNeighborSearch, FindsEveryPairOnceAsBruteForceDoes) {
  const auto& x = GetParam().positions;
  auto found = as_tuples(neighbor::find_pairs(x, 5.2));
  auto expected = brute_force(x, 5.2);
  // Only the copy is sorted, because this test is about the set of pairs; the order is the subject
  // of the next test. Duplicates would survive the sort and break the equality.
  auto sorted = found;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, expected);
}

TEST_P(AniNeighborSearch, VisitsCellsInLinearIndexOrderLikeTheDenseGrid) {
  const auto& x = GetParam().positions;
  double extent = 0.0;
  for (const auto& p : x)
    for (double v : p) extent = std::max(extent, std::abs(v));
  // Skips the case with clusters 1e5 Å apart, for which the dense grid would have to allocate
  // every empty cell in between.
  if (extent > 1e3) GTEST_SKIP() << "the dense grid would not fit";
  // Compared without sorting, so both the sequence of pairs and the exact squared distances must
  // agree. A change to the cell traversal fails here even if it finds the same pairs.
  EXPECT_EQ(as_tuples(neighbor::find_pairs(x, 5.2)), dense_grid(x, 5.2));
}

// The box is a half-width: coordinates run from -box to box. An axis switched off is fixed at 1.5,
// which gives planar or collinear sets.
std::vector<Vec3> random_points(size_t n, double box, unsigned seed, std::array<bool, 3> axes = {true, true, true}) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-box, box);
  std::vector<Vec3> x(n);
  for (auto& p : x)
    for (size_t a = 0; a < 3; ++a) p[a] = axes[a] ? u(rng) : 1.5;
  return x;
}

std::vector<Vec3> spread_points() {
  // Clusters 1e5 Å apart: a dense grid would need ~10^13 cells.
  auto x = random_points(60, 4.0, 7);
  auto far = random_points(60, 4.0, 8);
  for (auto& p : far) p = {p[0] + 1e5, p[1] - 1e5, p[2] + 1e5};
  auto mid = random_points(30, 1e5, 9);
  x.insert(x.end(), far.begin(), far.end());
  x.insert(x.end(), mid.begin(), mid.end());
  return x;
}

// The planar and collinear sets reduce one or two axes to a single cell. Five coincident points
// must give all ten pairs, each at distance zero.
INSTANTIATE_TEST_SUITE_P(Clouds, AniNeighborSearch,
                         ::testing::Values(CloudCase{"random", random_points(300, 12.0, 1)},
                                           CloudCase{"dense", random_points(200, 3.0, 2)},
                                           CloudCase{"planar", random_points(200, 15.0, 3, {true, true, false})},
                                           CloudCase{"collinear", random_points(100, 40.0, 4, {false, true, false})},
                                           CloudCase{"coincident", std::vector<Vec3>(5, Vec3{1, 2, 3})},
                                           CloudCase{"spread", spread_points()}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- networks ----

TEST(AniNetwork, GeluUsesTheAbramowitzStegunErf) {
  EXPECT_NEAR(nn::erf_approx(0.5), std::erf(0.5), 1.5e-7);
  EXPECT_NEAR(nn::erf_approx(-1.3), std::erf(-1.3), 1.5e-7);
  // Exact equality: the approximation must be odd to the last bit, not merely within its error
  // bound.
  EXPECT_EQ(nn::erf_approx(-1.3), -nn::erf_approx(1.3));
}

// Builds a network of widths 5, 4, 3, 1 with a different activation on each layer, so one gradient
// passes backwards through all three.
TEST(AniNetwork, InputGradientMatchesCentralDifferencesForEveryActivation) {
  AniNetwork net;
  std::mt19937_64 rng(3);
  std::normal_distribution<double> nd(0.0, 0.7);
  const size_t widths[] = {5, 4, 3, 1};
  const AniActivation acts[] = {AniActivation::Gelu, AniActivation::Celu, AniActivation::Identity};
  for (size_t l = 0; l < 3; ++l) {
    AniLayer layer;
    layer.rows = widths[l + 1];
    layer.cols = widths[l];
    for (size_t k = 0; k < layer.rows * layer.cols; ++k) layer.weights.push_back(nd(rng));
    for (size_t k = 0; k < layer.rows; ++k) layer.bias.push_back(nd(rng));
    layer.activation = acts[l];
    net.layers.push_back(layer);
  }
  std::vector<double> x{0.3, -1.2, 0.8, 2.0, -0.4};
  const auto g = nn::input_gradient(net, x);
  for (size_t k = 0; k < x.size(); ++k) {
    auto xp = x, xm = x;
    xp[k] += 1e-6;
    xm[k] -= 1e-6;
    const double fd = (nn::forward(net, xp)[0] - nn::forward(net, xm)[0]) / 2e-6;
    // GELU′ takes the exact Gaussian while erf is approximated: ~1e-7 apart.
    EXPECT_NEAR(g[k], fd, 2e-6 * std::max(1.0, std::abs(fd))) << k;
  }
}

TEST(AniNetwork, InconsistentNetworksAreAnInvariantViolation) {
  AniNetwork net;
  net.layers.push_back(AniLayer{{1.0, 2.0}, 2, 1, {0.0, 0.0}, AniActivation::Identity});
  const std::vector<double> x{1.0};
  EXPECT_THROW(nn::forward(net, x), std::logic_error);
  // One output but an empty bias. Broken sizes must throw std::logic_error here, unlike bad
  // molecules, which compute_ani reports as error strings.
  net.layers[0] = AniLayer{{1.0}, 1, 1, {}, AniActivation::Identity};
  EXPECT_THROW(nn::forward(net, x), std::logic_error);
}

TEST(AniNetwork, ReadingOnlyTheFilledBlocksGivesTheFullProductsBits) {
  const Cloud c = cluster(12, 4.0, 71);
  const AevParams p = default_aev_params();
  const size_t L = aev_length(p);
  auto model = build_default_model(c.elements, L);
  const auto lists = neighbor::neighbor_lists(neighbor::find_pairs(c.positions, 5.2), c.elements.size());
  for (size_t i = 0; i < c.elements.size(); ++i) {
    const auto v = aev::compute_aev(i, c.elements, c.positions, lists, p, L);
    // The nonzero 64- and 128-entry blocks of this vector.
    nn::InputRanges ranges;
    // Walks the 7 radial and 28 angular blocks: b = 8 covers 448 + 128 = 576 up to 704. Blocks
    // that are zero throughout are left out of the ranges.
    for (size_t b = 0; b < 35; ++b) {
      const size_t begin = b < 7 ? b * 64 : 448 + (b - 7) * 128, end = begin + (b < 7 ? 64 : 128);
      if (std::any_of(v.begin() + long(begin), v.begin() + long(end), [](double x) { return x != 0.0; }))
        ranges.emplace_back(begin, end);
    }
    AniNetwork& net = model.at(c.elements[i]);
    const auto fast = nn::evaluate(net, v, ranges, true);
    // Exact equality: the terms left out are products with zero, which must not change the sum as
    // long as the weights are finite.
    EXPECT_EQ(fast.value, nn::forward(net, v)[0]);
    const auto full = nn::input_gradient(net, v);
    // The gradient is compared only inside the ranges that were read; entries outside them are not
    // part of this check.
    for (const auto& [b, e] : ranges)
      for (size_t k = b; k < e; ++k) ASSERT_EQ(fast.gradient[k], full[k]) << k;
  }
  // A non-finite weight at a zero input poisons the full product; the
  // potential then reads every input and reports what the full product gives.
  AniNetwork& net = model.at(c.elements[0]);
  const auto v = aev::compute_aev(0, c.elements, c.positions, lists, p, L);
  // Position of the first zero entry. Infinity times that zero is NaN, which an evaluation that
  // skips empty blocks would hide.
  const auto zero = static_cast<size_t>(std::find(v.begin(), v.end(), 0.0) - v.begin());
  net.layers[0].weights[zero] = INFINITY;
  EXPECT_FALSE(nn::first_layer_finite(net));
  EXPECT_TRUE(std::isnan(nn::forward(net, v)[0]));
  const auto r = compute_ani(c.elements, c.positions, {}, model);
  EXPECT_TRUE(std::isnan(r->atomic_energies[0]));
}

// ---- potential ----

TEST(AniPotential, ASingleAtomHasThePlaceholderNetworksZeroVectorEnergy) {
  // A lone atom has an all-zero vector, so the weights of the first layer drop out and three
  // different elements give the same energy.
  for (const uint8_t z : {1, 6, 17}) {
    const auto r = run(Cloud{{z}, {{1.0, -2.0, 3.0}}});
    EXPECT_NEAR(r.energy, 0.0026464, 5e-8);
    EXPECT_EQ(r.forces.size(), 1u);
    EXPECT_EQ(r.forces[0], (Vec3{0.0, 0.0, 0.0}));
  }
  // GELU(0.01) in every hidden unit, the output weights 0.05·cos(0.1·k).
  const double h = 0.005 * (nn::erf_approx(0.01 / 1.4142135623730951) + 1.0);
  double e = 0.0;
  for (int k = 0; k < 16; ++k) e += 0.05 * std::cos(0.1 * k) * h;
  EXPECT_NEAR(run(Cloud{{8}, {{0, 0, 0}}}).energy, e, 1e-15);
}

TEST(AniPotential, EmptyInputGivesNegativeZero) {
  const auto r = run(Cloud{});
  EXPECT_EQ(r.energy, 0.0);
  // EXPECT_EQ treats 0.0 and -0.0 as equal, so the sign needs a check of its own.
  EXPECT_TRUE(std::signbit(r.energy));
  EXPECT_TRUE(r.forces.empty() && r.atomic_energies.empty() && r.species.empty());
}

TEST(AniPotential, ErrorsNameTheFirstFailingAtom) {
  const AevParams p = default_aev_params();
  const std::vector<uint8_t> el{6, 2, 35};
  const std::vector<Vec3> x(3, Vec3{});
  const auto model = build_default_model(el, aev_length(p));
  // Both helium and bromine are unsupported; the message names the lower atom index.
  EXPECT_EQ(compute_ani(el, x, {}, model).error(), "Unsupported element Z=2 for ANI potential");
  // The same unsupported elements are passed here, so the length check must come before the
  // element check.
  EXPECT_EQ(compute_ani(el, std::vector<Vec3>(2), {}, model).error(), "elements (3) and positions (2) length mismatch");
  const std::vector<uint8_t> co{6, 8};
  const auto carbon_only = build_default_model(std::vector<uint8_t>{6}, aev_length(p));
  EXPECT_EQ(compute_ani(co, std::vector<Vec3>(2), {}, carbon_only).error(), "No model weights for element Z=8");
  const auto narrow = build_default_model(co, 100);
  EXPECT_EQ(compute_ani(co, std::vector<Vec3>(2), {}, narrow).error(),
            "AEV dimension 4032 for atom 0 (Z=6) does not match model input dimension 100");
}

TEST(AniPotential, AtomicEnergiesSumToTheEnergyInAtomOrder) {
  const Cloud c = cluster(14, 4.0, 11);
  const auto r = run(c);
  // Starting at -0.0 adds nothing, not even a change of sign. Summing in atom order then repeats
  // the same roundings, which allows the exact comparison.
  double sum = -0.0;
  for (double e : r.atomic_energies) sum += e;
  EXPECT_EQ(sum, r.energy);
  EXPECT_EQ(r.species, c.elements);
}

TEST(AniPotential, ForcesAreTheNegativeGradientOfTheFullEnergy) {
  for (const unsigned seed : {21u, 22u}) {
    Cloud c = cluster(10, 3.6, seed);
    const auto r = run(c);
    double largest = 0.0;
    for (const auto& f : r.forces)
      for (double v : f) largest = std::max(largest, std::abs(v));
    // Guards the scaled tolerance below: with all forces zero it would be zero too, and the test
    // would say little.
    ASSERT_GT(largest, 0.0);
    const double h = 1e-5;
    for (size_t i = 0; i < c.positions.size(); ++i)
      for (size_t a = 0; a < 3; ++a) {
        // Kept so that the coordinate is restored bit for bit; adding and then subtracting h could
        // leave a rounding error behind for the next component.
        const double keep = c.positions[i][a];
        c.positions[i][a] = keep + h;
        const double plus = energy_of(c);
        c.positions[i][a] = keep - h;
        const double minus = energy_of(c);
        c.positions[i][a] = keep;
        EXPECT_NEAR(r.forces[i][a], -(plus - minus) / (2 * h), 1e-5 * largest) << seed << " " << i << " " << a;
      }
  }
}

// The energy depends on relative positions only, so moving the whole cluster costs nothing and the
// forces must cancel.
TEST(AniPotential, ForcesSumToZero) {
  const auto r = run(cluster(20, 4.5, 31));
  Vec3 total{};
  double largest = 0.0;
  for (const auto& f : r.forces)
    for (size_t a = 0; a < 3; ++a) total[a] += f[a], largest = std::max(largest, std::abs(f[a]));
  for (double t : total) EXPECT_NEAR(t, 0.0, 1e-12 * std::max(1.0, largest));
}

TEST(AniPotential, RigidMotionsLeaveTheEnergyUnchangedAndRotateTheForces) {
  const Cloud c = cluster(12, 4.0, 41);
  const auto r = run(c);
  const double ang = 0.7;
  const double cs = std::cos(ang), sn = std::sin(ang);
  Cloud moved = c;
  // Rotates by 0.7 rad about z and then shifts. The shift must not show in the forces, while the
  // rotation acts on their x and y parts exactly as it does here on the positions.
  for (auto& p : moved.positions) p = {cs * p[0] - sn * p[1] + 3.25, sn * p[0] + cs * p[1] - 7.5, p[2] + 11.0};
  const auto m = run(moved);
  EXPECT_NEAR(m.energy, r.energy, 1e-10 * std::abs(r.energy));
  for (size_t i = 0; i < c.positions.size(); ++i) {
    const Vec3& f = r.forces[i];
    EXPECT_NEAR(m.forces[i][0], cs * f[0] - sn * f[1], 1e-9);
    EXPECT_NEAR(m.forces[i][1], sn * f[0] + cs * f[1], 1e-9);
    EXPECT_NEAR(m.forces[i][2], f[2], 1e-9);
  }
}

TEST(AniPotential, PermutingAtomsPermutesAtomicEnergiesAndForces) {
  const Cloud c = cluster(12, 4.0, 51);
  const auto r = run(c);
  std::vector<size_t> perm(c.positions.size());
  // Since 5 and 12 share no factor, this visits every index once, starting 3, 8, 1, 6. Atom i of
  // the new cloud is atom perm[i] of the old one. Another cluster size needs the factor checked
  // again.
  for (size_t i = 0; i < perm.size(); ++i) perm[i] = (i * 5 + 3) % perm.size();
  Cloud p;
  for (size_t k : perm) p.elements.push_back(c.elements[k]), p.positions.push_back(c.positions[k]);
  const auto q = run(p);
  for (size_t i = 0; i < perm.size(); ++i) {
    EXPECT_NEAR(q.atomic_energies[i], r.atomic_energies[perm[i]], 1e-12);
    for (size_t a = 0; a < 3; ++a) EXPECT_NEAR(q.forces[i][a], r.forces[perm[i]][a], 1e-10);
  }
}

TEST(AniPotential, DistantAtomsHaveZeroVectorsAndNoForce) {
  const auto r = run(Cloud{{6, 8}, {{0, 0, 0}, {5.3, 0, 0}}});
  // Holds although the elements differ: at 5.3 Å neither atom sees the other, and the default
  // networks agree on a zero vector.
  EXPECT_EQ(r.atomic_energies[0], r.atomic_energies[1]);
  for (const auto& f : r.forces) EXPECT_EQ(f, (Vec3{0.0, 0.0, 0.0}));
}

TEST(AniPotential, ResultsAreIdenticalForOneAndManyThreads) {
  const Cloud c = cluster(40, 6.0, 61);
  const auto model = build_default_model(c.elements, aev_length(default_aev_params()));
  AniOptions o;
  // Returns the vectors as well, so that they are compared between the thread counts and not just
  // the sums built from them.
  o.return_aevs = true;
  AniResult one, many;
  base::platform::with_pool(1, [&] { one = *compute_ani(c.elements, c.positions, o, model); });
  base::platform::with_pool(4, [&] { many = *compute_ani(c.elements, c.positions, o, model); });
  // Exact comparisons throughout: the order of summation must not depend on how atoms are spread
  // over threads.
  EXPECT_EQ(one.energy, many.energy);
  EXPECT_EQ(one.atomic_energies, many.atomic_energies);
  EXPECT_EQ(one.forces, many.forces);
  EXPECT_EQ(one.aevs, many.aevs);
  ASSERT_TRUE(one.aevs.has_value());
  EXPECT_EQ(one.aevs->size(), 40u);
}

// ---- against an independent NumPy implementation (scripts/reference/ml_reference.py) ----

nlohmann::json reference() {
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/ml_reference.json");
  return nlohmann::json::parse(in);
}

Cloud cloud_of(const nlohmann::json& m) {
  Cloud c;
  c.elements = m["elements"].get<std::vector<uint8_t>>();
  const auto x = m["coords"].get<std::vector<double>>();
  // Coordinates are stored flat, so atom 2 starts at index 6.
  for (size_t i = 0; i < c.elements.size(); ++i) c.positions.push_back({x[3 * i], x[3 * i + 1], x[3 * i + 2]});
  return c;
}

TEST(AniReference, EnvironmentVectorsMatchTheNumpyImplementation) {
  const AevParams p = default_aev_params();
  const size_t L = aev_length(p);
  size_t checked = 0;
  // Held in a variable because the loop refers into it; before C++23, ranging over a member of a
  // temporary would leave those references dangling.
  const auto data = reference();
  for (const auto& m : data["ani"]) {
    // Some reference molecules carry no vectors and are used only for the energy comparison.
    if (!m.contains("aev_radial")) continue;
    const Cloud c = cloud_of(m);
    const auto lists = neighbor::neighbor_lists(neighbor::find_pairs(c.positions, 5.2), c.elements.size());
    for (size_t i = 0; i < c.elements.size(); ++i) {
      // The reference holds each species' eight-shift series and each pair's
      // 4 × 8 (shift, section) table; every width repeats them.
      std::vector<double> rad(7 * 8, 0.0), ang(28 * 4 * 8, 0.0);
      // The reference lists are sparse index and value pairs; entries not listed stay zero.
      for (const auto& e : m["aev_radial"][i]) rad[e[0].get<size_t>()] = e[1].get<double>();
      for (const auto& e : m["aev_angular"][i]) ang[e[0].get<size_t>()] = e[1].get<double>();
      std::vector<double> expected(L, 0.0);
      // Species 3, width 2, shift 5 is entry 192 + 16 + 5 = 213 and reads rad[29], the same value
      // for every width.
      for (size_t s = 0; s < 7; ++s)
        for (size_t k = 0; k < 8; ++k)
          for (size_t q = 0; q < 8; ++q) expected[s * 64 + k * 8 + q] = rad[s * 8 + q];
      // Pair 1, width 2, shift 3, section 5 is entry 448 + 128 + 88 + 5 = 669 and reads ang[61].
      // The width index a is missing on the right because all widths share the table.
      for (size_t pr = 0; pr < 28; ++pr)
        for (size_t a = 0; a < 4; ++a)
          for (size_t b = 0; b < 4; ++b)
            for (size_t d = 0; d < 8; ++d) expected[448 + pr * 128 + (a * 4 + b) * 8 + d] = ang[(pr * 4 + b) * 8 + d];
      const auto v = aev::compute_aev(i, c.elements, c.positions, lists, p, L);
      for (size_t q = 0; q < L; ++q) ASSERT_NEAR(v[q], expected[q], 1e-12) << m["smiles"] << " atom " << i << " entry " << q;
      ++checked;
    }
  }
  // Makes sure the reference data really supplied vectors; otherwise the loop could pass without a
  // comparison.
  EXPECT_GT(checked, 20u);
}

TEST(AniReference, EnergiesAndForcesMatchTheNumpyImplementation) {
  const auto data = reference();
  for (const auto& m : data["ani"]) {
    const Cloud c = cloud_of(m);
    const auto r = run(c);
    const double e = m["energy"].get<double>();
    EXPECT_NEAR(r.energy, e, 1e-10 * std::abs(e)) << m["smiles"];
    const auto atomic = m["atomic_energies"].get<std::vector<double>>();
    for (size_t i = 0; i < atomic.size(); ++i) EXPECT_NEAR(r.atomic_energies[i], atomic[i], 1e-10 * std::abs(atomic[i]));
    const auto f = m["forces"].get<std::vector<double>>();
    double largest = 0.0;
    for (double v : f) largest = std::max(largest, std::abs(v));
    for (size_t i = 0; i < c.elements.size(); ++i)
      for (size_t a = 0; a < 3; ++a) EXPECT_NEAR(r.forces[i][a], f[3 * i + a], 1e-5 * largest) << m["smiles"] << i;
  }
}

}  // namespace
}  // namespace tessanor::ml::ani
