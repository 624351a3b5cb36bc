#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>
#include <vector>

#include "geometry/alignment/kabsch.hpp"
#include "geometry/conformer/search.hpp"

namespace tessanor::geometry::conformer {
namespace {

using geometry::torsion_scan::Coords;
using geometry::torsion_scan::RotatableTorsion;

constexpr float kPi = std::numbers::pi_v<float>;

// A four-atom chain 0–1–2–3 with dihedral `phi` about the x axis; atom 3 moves.
Coords chain(float phi) {
  Coords x(4, 3);
  x << 0.0f, 1.0f, 0.0f,  //
      0.0f, 0.0f, 0.0f,   //
      1.5f, 0.0f, 0.0f,   //
      1.5f, std::cos(phi), std::sin(phi);
  return x;
}

RotatableTorsion chain_torsion(std::vector<float> candidates) {
  return RotatableTorsion{{0, 1, 2, 3}, {3}, std::move(candidates)};
}

float dihedral(const Coords& x) { return geometry::torsion_scan::dihedral_angle(x, 0, 1, 2, 3); }

float angle_gap(float a, float b) { return std::abs(std::remainder(a - b, 2.0f * kPi)); }

// The score has its minimum at −π/3, which the candidate 5π/3 reaches: the
// greedy sweeps end there whatever the walk did.
TEST(RefineTorsions, EndsAtBestCandidate) {
  const std::vector<RotatableTorsion> torsions = {chain_torsion({kPi / 3, kPi, 5 * kPi / 3})};
  const ViolationScore score = [](const Coords& x) {
    const float d = std::remainder(dihedral(x) + kPi / 3, 2.0f * kPi);
    return d * d;
  };
  for (uint64_t seed : {1u, 2u, 3u}) {
    Coords x = chain(0.3f);
    base::platform::ChaCha12Rng rng(seed);
    refine_torsions(x, torsions, score, rng);
    EXPECT_LT(angle_gap(dihedral(x), -kPi / 3), 1e-4f) << seed;
    // Only the moving atom moved, and the bond length survived.
    EXPECT_EQ(x.row(1), chain(0.3f).row(1));
    EXPECT_NEAR((x.row(3) - x.row(2)).norm(), 1.0f, 1e-5f);
  }
}

TEST(RefineTorsions, SameSeedSameResult) {
  const std::vector<RotatableTorsion> torsions = {chain_torsion({0.0f, kPi})};
  const ViolationScore score = [](const Coords& x) { return std::abs(std::sin(3.0f * dihedral(x))); };
  Coords a = chain(1.0f), b = chain(1.0f);
  base::platform::ChaCha12Rng ra(9), rb(9);
  refine_torsions(a, torsions, score, ra);
  refine_torsions(b, torsions, score, rb);
  EXPECT_EQ(a, b);
  EXPECT_EQ(ra.next_u64(), rb.next_u64());
}

TEST(RefineTorsions, NoTorsionsMeansNoMoveAndNoDraw) {
  Coords x = chain(0.7f);
  base::platform::ChaCha12Rng rng(5), fresh(5);
  refine_torsions(x, {}, [](const Coords&) { return 1.0f; }, rng);
  EXPECT_EQ(x, chain(0.7f));
  EXPECT_EQ(rng.next_u64(), fresh.next_u64());
}

// Dihedrals beyond ±2.5 rad score NaN; everything else scores 0, so every
// finite move is accepted. 64 uniform moves would land in the NaN region with
// near certainty; a NaN state must never be taken, nor the candidate π.
TEST(RefineTorsions, NaNScoreNeverReplacesFinite) {
  const std::vector<RotatableTorsion> torsions = {chain_torsion({kPi})};
  const ViolationScore score = [](const Coords& x) {
    return std::abs(dihedral(x)) > 2.5f ? std::numeric_limits<float>::quiet_NaN() : 0.0f;
  };
  for (uint64_t seed = 1; seed <= 5; ++seed) {
    Coords x = chain(0.3f);
    base::platform::ChaCha12Rng rng(seed);
    refine_torsions(x, torsions, score, rng);
    EXPECT_FALSE(std::isnan(score(x))) << seed;
  }
}

// The walk's draws against the written recipes evaluated on the reference
// stream (scripts/reference/random_recipes_reference.py): the torsion each move picks, its
// target dihedral and the acceptance draws. The score is a fixed function of
// the call count, so every accept/reject decision follows from the draws alone
// and shows in the dihedrals seen by the next call and in the words consumed.
TEST(RefineTorsions, WalkFollowsTheReferenceDraws) {
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/random_recipes_reference.json");
  ASSERT_TRUE(in) << "missing random_recipes_reference.json";
  const auto data = nlohmann::json::parse(in);
  ASSERT_GE(data["torsion_walk"].size(), 3u);
  for (const auto& c : data["torsion_walk"]) {
    const uint64_t seed = std::stoull(c["seed"].get<std::string>());
    SCOPED_TRACE(seed);
    Coords x(8, 3);
    x.topRows(4) = chain(0.3f);
    x.bottomRows(4) = chain(-2.0f);
    x.bottomRows(4).col(2).array() += 10.0f;
    const std::vector<RotatableTorsion> torsions = {chain_torsion({}), RotatableTorsion{{4, 5, 6, 7}, {7}, {}}};
    std::vector<std::array<float, 2>> seen;
    const ViolationScore score = [&seen](const Coords& y) {
      const size_t j = seen.size();
      seen.push_back({geometry::torsion_scan::dihedral_angle(y, 0, 1, 2, 3), geometry::torsion_scan::dihedral_angle(y, 4, 5, 6, 7)});
      return 0.25f * static_cast<float>((7 * j) % 5);
    };
    base::platform::ChaCha12Rng rng(seed);
    refine_torsions(x, torsions, score, rng);
    const auto& calls = c["calls"];
    ASSERT_EQ(calls.size(), 65u);
    ASSERT_GE(seen.size(), calls.size());
    for (size_t j = 0; j < calls.size(); ++j)
      for (size_t k = 0; k < 2; ++k)
        EXPECT_LT(angle_gap(seen[j][k], calls[j][k].get<float>()), 1e-4f) << "call " << j << " torsion " << k;
    // The greedy sweeps draw nothing, so the next word is the walk's next one.
    EXPECT_EQ(rng.next_u32(), c["next_word"].get<uint32_t>());
  }
}

TEST(RefineTorsions, CollinearTorsionIsLeftAlone) {
  Coords x(4, 3);
  x << 0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0.5f, 0;
  const Coords start = x;
  base::platform::ChaCha12Rng rng(1);
  refine_torsions(x, {chain_torsion({0.0f, kPi})}, [](const Coords&) { return 0.0f; }, rng);
  EXPECT_EQ(x, start);
}

std::vector<double> dimer(double length) { return {0.0, 0.0, 0.0, 0.0, 0.0, length}; }

TEST(ClusterConformers, SortsByEnergyAndAbsorbsWithinThreshold) {
  // Dimers: Kabsch RMSD of two is |Δlength| / 2.
  std::vector<ConformerEnsembleMember> kept = {
      {10, std::nullopt, dimer(1.0), 5.0},  {11, std::nullopt, dimer(1.1), 2.0},
      {12, std::nullopt, dimer(3.0), 3.0},  {13, std::nullopt, dimer(1.05), std::nan("")},
      {14, std::nullopt, dimer(3.1), 3.0},  {15, std::nullopt, dimer(5.0), 9.0},
  };
  const auto r = cluster_conformers(kept, 0.2);
  EXPECT_EQ(r.generated, 6u);
  ASSERT_EQ(r.unique, 3u);
  ASSERT_EQ(r.conformers.size(), 3u);
  // Order by energy: 11 (2.0), 12 (3.0), 14 (3.0, after 12), 10 (5.0), 15 (9.0), 13 (NaN).
  EXPECT_EQ(r.conformers[0].seed, 11u);
  EXPECT_EQ(r.conformers[1].seed, 12u);
  EXPECT_EQ(r.conformers[2].seed, 15u);
  EXPECT_EQ(r.clusters[0].member_seeds, (std::vector<uint64_t>{11, 10, 13}));
  EXPECT_EQ(r.clusters[1].member_seeds, (std::vector<uint64_t>{12, 14}));
  EXPECT_EQ(r.clusters[2].member_seeds, (std::vector<uint64_t>{15}));
  uint64_t total = 0;
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(r.conformers[k].cluster_id, std::optional<uint64_t>(k));
    EXPECT_EQ(r.clusters[k].cluster_id, k);
    EXPECT_EQ(r.clusters[k].representative_seed, r.conformers[k].seed);
    EXPECT_EQ(r.clusters[k].size, r.clusters[k].member_seeds.size());
    total += r.clusters[k].size;
  }
  EXPECT_EQ(total, r.generated);
}

TEST(ClusterConformers, ThresholdIsStrict) {
  std::vector<ConformerEnsembleMember> kept = {{1, std::nullopt, dimer(1.0), 0.0},
                                               {2, std::nullopt, dimer(2.0), 1.0}};
  const double d = geometry::alignment::kabsch_align(dimer(2.0), dimer(1.0)).rmsd;
  EXPECT_EQ(cluster_conformers(kept, d).unique, 2u);
  EXPECT_EQ(cluster_conformers(kept, std::nextafter(d, 1.0)).unique, 1u);
  EXPECT_EQ(cluster_conformers(kept, 1e9).clusters[0].member_seeds, (std::vector<uint64_t>{1, 2}));
}

}  // namespace
}  // namespace tessanor::geometry::conformer
