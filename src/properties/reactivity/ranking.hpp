#pragma once
// Attack-site ranking: per atom an empirical composite of a condensed Fukui
// index and a Mulliken-charge bias, for nucleophilic, electrophilic and
// radical attack, each list from the most to the least reactive site; scores
// within 1e-10 of each other are tied and keep ascending atom order.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "base/platform/types.hpp"

namespace tessanor::properties::reactivity {

struct ReactivitySiteScore {
  size_t atom_index = 0;
  double score = 0.0;  // dimensionless
};

struct ReactivityRanking {
  std::vector<ReactivitySiteScore> nucleophilic_attack_sites;  // f⁺ + 0.25·max(q, 0)
  std::vector<ReactivitySiteScore> electrophilic_attack_sites;  // f⁻ + 0.25·max(−q, 0)
  std::vector<ReactivitySiteScore> radical_attack_sites;  // f⁰ + 0.1·|q|
  std::vector<std::string> notes;
};

// One EHT calculation, its Fukui descriptors and Mulliken charges; errors are
// the solver's texts.
std::expected<ReactivityRanking, std::string> reactivity_ranking(std::span<const uint8_t> elements,
                                                                 std::span<const Vec3> positions);

}  // namespace tessanor::properties::reactivity
