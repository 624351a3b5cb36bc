#include "properties/reactivity/ranking.hpp"

#include <algorithm>
#include <cmath>

#include "base/platform/sort.hpp"
#include "properties/population/population.hpp"
#include "properties/reactivity/fukui.hpp"
#include "qm/eht/solver.hpp"

namespace tessanor::properties::reactivity {
namespace {

constexpr double kChargeBias = 0.25;
constexpr double kRadicalChargeBias = 0.1;

// Highest score first; equal scores keep ascending atom order. A NaN score
// (not reachable from finite positions) sorts last instead of breaking the
// ordering the sort relies on.
void rank(std::vector<ReactivitySiteScore>& sites) {
  std::stable_sort(sites.begin(), sites.end(), [](const ReactivitySiteScore& a, const ReactivitySiteScore& b) {
    return base::platform::nan_last_less(-a.score, -b.score);
  });
}

}  // namespace

std::expected<ReactivityRanking, std::string> reactivity_ranking(std::span<const uint8_t> elements,
                                                                 std::span<const Vec3> positions) {
  auto eht = qm::eht::solve_eht(elements, positions);
  if (!eht) return std::unexpected(std::move(eht.error()));
  // One basis and overlap serve both the Fukui shares and the charges.
  const population::EhtFrame frame = population::eht_frame(elements, positions);
  const FukuiDescriptors f = fukui_descriptors(elements, frame, *eht);
  const std::vector<double> q =
      population::compute_population(elements, frame, eht->coefficients, eht->n_electrons).mulliken_charges;

  ReactivityRanking r;
  const size_t n = std::min(f.num_atoms, q.size());
  for (size_t i = 0; i < n; ++i) {
    // fmax ignores a NaN operand: a NaN charge adds no bias.
    r.nucleophilic_attack_sites.push_back({i, std::fmax(q[i], 0.0) * kChargeBias + f.f_plus[i]});
    r.electrophilic_attack_sites.push_back({i, std::fmax(-q[i], 0.0) * kChargeBias + f.f_minus[i]});
    r.radical_attack_sites.push_back({i, std::abs(q[i]) * kRadicalChargeBias + f.f_radical[i]});
  }
  rank(r.nucleophilic_attack_sites);
  rank(r.electrophilic_attack_sites);
  rank(r.radical_attack_sites);
  r.notes = {"Scores are empirical composites of condensed Fukui terms and Mulliken charge bias.",
             "Use ranking order for exploratory prioritization; values are not calibrated kinetic barriers."};
  return r;
}

}  // namespace tessanor::properties::reactivity
