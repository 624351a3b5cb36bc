#include "properties/reactivity/ranking.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/platform/sort.hpp"
#include "properties/population/population.hpp"
#include "properties/reactivity/fukui.hpp"
#include "qm/eht/solver.hpp"

namespace tessanor::properties::reactivity {
namespace {

constexpr double kChargeBias = 0.25;
constexpr double kRadicalChargeBias = 0.1;

// Scores closer than this are one tie. A score is a sum of orbital shares and
// charges of order 1; symmetry-equivalent atoms get values that differ only by
// the eigen-solver's round-off (a few 1e-15 for small molecules, growing with
// basis size over the orbital gap), and which of them comes out larger
// depends on the BLAS kernel. 1e-10 lies far above that round-off and far
// below any difference the empirical scores can resolve.
constexpr double kTieBound = 1e-10;

// Highest score first. Scores in one run whose neighbours differ by at most
// kTieBound are tied and keep ascending atom order, so equivalent atoms are
// listed in input order on every machine. A NaN score (not reachable from
// finite positions) sorts last instead of breaking the ordering the sort
// relies on, and ties with nothing.
void rank(std::vector<ReactivitySiteScore>& sites) {
  std::stable_sort(sites.begin(), sites.end(), [](const ReactivitySiteScore& a, const ReactivitySiteScore& b) {
    return base::platform::nan_last_less(-a.score, -b.score);
  });
  for (size_t begin = 0; begin < sites.size();) {
    size_t end = begin + 1;
    while (end < sites.size() && sites[end - 1].score - sites[end].score <= kTieBound) ++end;
    std::sort(sites.begin() + static_cast<std::ptrdiff_t>(begin), sites.begin() + static_cast<std::ptrdiff_t>(end),
              [](const ReactivitySiteScore& a, const ReactivitySiteScore& b) { return a.atom_index < b.atom_index; });
    begin = end;
  }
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
