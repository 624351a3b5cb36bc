// Capability reports, plans, the method comparison and the EHT-or-UFF route
// at the core level: the confidence-score rule over every combination, the
// observables the comparison records, and the two outcomes of the route.
#include <gtest/gtest.h>

#include <variant>

#include "forcefields/uff/uff_energy.hpp"
#include "properties/capabilities/capabilities.hpp"
#include "properties/capabilities/fallback.hpp"
#include "qm/eht/solver.hpp"

namespace tessanor::properties::capabilities {
namespace {

using L = EhtSupportLevel;

struct ScoreCase {
  MethodKind method;
  bool available;
  L confidence;
  double score;
};

class ConfidenceScore : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(ConfidenceScore, FollowsTheRule) {
  const auto c = GetParam();
  // The braces fill availability, confidence, unsupported elements and warnings, in that order.
  // The element list stays empty so that only the other inputs can move the score. The fixed text
  // must come first among the limitations, ahead of the notes the function adds.
  const auto m = unsupported_elements_note(c.method, {c.available, c.confidence, {}, {"w"}}, "fixed");
  EXPECT_EQ(m.confidence_score, c.score);
  EXPECT_EQ(m.method, c.method);
  EXPECT_EQ(m.available, c.available);
  EXPECT_EQ(m.warnings, std::vector<std::string>{"w"});
  EXPECT_EQ(m.limitations.front(), "fixed");
}

// An unavailable method scores 0 whatever its confidence. An available Embed scores 0.8 at both
// levels listed. For the others Unsupported gives 0 and Supported 0.95, while Experimental gives
// 0.75 for UFF but 0.6 for EHT and PM3.
INSTANTIATE_TEST_SUITE_P(
    Rule, ConfidenceScore,
    ::testing::Values(ScoreCase{MethodKind::Embed, true, L::Experimental, 0.8},
                      ScoreCase{MethodKind::Embed, true, L::Supported, 0.8},
                      ScoreCase{MethodKind::Embed, false, L::Experimental, 0.0},
                      ScoreCase{MethodKind::Uff, true, L::Unsupported, 0.0},
                      ScoreCase{MethodKind::Uff, true, L::Experimental, 0.75},
                      ScoreCase{MethodKind::Uff, true, L::Supported, 0.95},
                      ScoreCase{MethodKind::Uff, false, L::Supported, 0.0},
                      ScoreCase{MethodKind::Eht, true, L::Unsupported, 0.0},
                      ScoreCase{MethodKind::Eht, true, L::Experimental, 0.6},
                      ScoreCase{MethodKind::Eht, true, L::Supported, 0.95},
                      ScoreCase{MethodKind::Eht, false, L::Experimental, 0.0},
                      ScoreCase{MethodKind::Pm3, true, L::Experimental, 0.6},
                      ScoreCase{MethodKind::Hf3c, true, L::Supported, 0.95}));

TEST(UnsupportedElementsNote, NotesInOrder) {
  // The transition-metal note is expected although neither 54 nor 86 is a metal: it goes with EHT
  // at the experimental level, not with the elements listed.
  const auto m = unsupported_elements_note(MethodKind::Eht, {true, L::Experimental, {54, 86}, {}}, "fixed");
  EXPECT_EQ(m.limitations,
            (std::vector<std::string>{"fixed", "Unsupported elements for this method: [54, 86].",
                                      "Transition-metal EHT parameters remain provisional and should be treated as "
                                      "experimental."}));
  // The provisional note belongs to EHT only.
  EXPECT_EQ(unsupported_elements_note(MethodKind::Uff, {true, L::Experimental, {}, {}}, "x").limitations.size(), 1U);
}

TEST(CapabilityNames, TextTables) {
  // The position in each array is the enumerator's value, so inserting or moving an enumerator
  // breaks the texts after it even when its own text is right.
  const char* methods[] = {"embed", "uff", "eht", "pm3", "xtb", "mmff94", "ani", "hf3c"};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(to_string(static_cast<MethodKind>(k)), methods[k]);
  const char* properties[] = {"geometry", "force_field_energy", "orbitals", "population", "orbital_grid"};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(to_string(static_cast<PropertyKind>(k)), properties[k]);
  EXPECT_EQ(to_string(ComparisonStatus::Success), "Success");
  EXPECT_EQ(to_string(ComparisonStatus::Unavailable), "Unavailable");
  EXPECT_EQ(to_string(ComparisonStatus::Error), "Error");
}

// Water in parser order (O, H, H).
const std::vector<uint8_t> kWater{8, 1, 1};
// Entries pair with kWater by index, and the order must also match the atoms of "O", because the
// UFF energy is computed from that text and these coordinates together.
const std::vector<Vec3> kWaterPos{{0, 0, 0}, {0.9572, 0, 0}, {-0.24, 0.9266, 0}};

TEST(CompareMethods, RecordsEachMethodsObservable) {
  const auto r = compare_methods("O", kWater, kWaterPos, false);
  // The order is fixed, UFF then EHT, and the index access here and in the next test relies on it.
  ASSERT_EQ(r.comparisons.size(), 2U);
  const auto& uff = r.comparisons[0];
  const auto& eht = r.comparisons[1];
  EXPECT_EQ(uff.method, MethodKind::Uff);
  EXPECT_EQ(uff.status, ComparisonStatus::Success);
  // compute_uff_energy takes one flat list, x, y, z per atom, so this must repeat kWaterPos value
  // for value for the energies to be exactly equal.
  const std::vector<double> flat{0, 0, 0, 0.9572, 0, 0, -0.24, 0.9266, 0};
  EXPECT_EQ(std::get<UffEnergyObservable>(uff.observable).energy_kcal_mol, *compute_uff_energy("O", flat));
  EXPECT_EQ(eht.method, MethodKind::Eht);
  ASSERT_EQ(eht.status, ComparisonStatus::Success);
  const auto ref = *qm::eht::solve_eht(kWater, kWaterPos);
  const auto& frontier = std::get<EhtFrontierObservable>(eht.observable);
  EXPECT_EQ(frontier.gap, ref.gap);
  EXPECT_EQ(frontier.homo_energy, ref.homo_energy);
  EXPECT_EQ(frontier.support.level, L::Supported);
  EXPECT_FALSE(uff.error.has_value());
}

TEST(CompareMethods, NonFiniteUffEnergyIsAnError) {
  // Squared distances overflow: UFF gives NaN, which the comparison must not call a result.
  std::vector<Vec3> huge = kWaterPos;
  // An O–H distance of 0.9572e200 squares to about 9e399, beyond the double limit of about
  // 1.8e308, though the coordinates themselves are still finite.
  for (auto& p : huge) p = {1e200 * p[0], 1e200 * p[1], 1e200 * p[2]};
  const auto r = compare_methods("O", kWater, huge, false);
  const auto& uff = r.comparisons[0];
  EXPECT_EQ(uff.status, ComparisonStatus::Error);
  EXPECT_EQ(uff.error, "UFF energy is not finite");
}

TEST(EhtOrUffFallback, TwoOutcomes) {
  const auto eht_route = eht_or_uff_fallback("this is never read", kWater, kWaterPos, false);
  ASSERT_TRUE(eht_route.has_value());
  const auto& r = std::get<qm::eht::EhtResult>(*eht_route);
  // The basis has six functions, 2s and three 2p on oxygen and 1s on each hydrogen, and the
  // valence electrons are 6 + 1 + 1 = 8.
  EXPECT_EQ(r.energies.size(), 6U);
  EXPECT_EQ(r.n_electrons, 8U);

  // Zinc is provisional: UFF without permission, EHT with it.
  const std::vector<uint8_t> el{30, 17, 17};
  const std::vector<Vec3> pos{{0, 0, 0}, {2.1, 0, 0}, {-2.1, 0, 0}};
  const auto uff_route = eht_or_uff_fallback("Cl[Zn]Cl", el, pos, false);
  ASSERT_TRUE(uff_route.has_value());
  const auto& f = std::get<UffFallback>(*uff_route);
  EXPECT_EQ(f.support.level, L::Experimental);
  EXPECT_EQ(f.reason,
            "EHT confidence is experimental and experimental mode is disabled; routed to UFF-only workflow.");
  // Only the last argument differs from the call above, so the permission flag alone switches the
  // route.
  EXPECT_TRUE(std::holds_alternative<qm::eht::EhtResult>(*eht_or_uff_fallback("Cl[Zn]Cl", el, pos, true)));

  // Both routes must fail to reach the error: element 54 rules out EHT and the unclosed branch in
  // "C(" stops UFF. Only the prefix is compared because the rest is the UFF failure's own text.
  const auto failed = eht_or_uff_fallback("C(", std::vector<uint8_t>{54}, std::vector<Vec3>{{0, 0, 0}}, false);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with(
      "EHT is not appropriate for this system (support: Unsupported) and UFF fallback failed: "));
}

}  // namespace
}  // namespace tessanor::properties::capabilities
