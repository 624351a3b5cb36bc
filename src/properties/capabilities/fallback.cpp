/*
 * Sends a molecule either to the EHT solver or to the UFF energy, decided once from the support
 * level of its elements. A UFF outcome carries the support record and a reason, so the caller can
 * see why no orbitals came back.
 */
#include "properties/capabilities/fallback.hpp"

#include <fmt/format.h>

#include <vector>

#include "forcefields/uff/uff_energy.hpp"

namespace tessanor::properties::capabilities {

std::expected<EhtOrUffOutcome, std::string> eht_or_uff_fallback(std::string_view smiles,
                                                                 std::span<const uint8_t> elements,
                                                                 std::span<const Vec3> positions,
                                                                 bool allow_experimental_eht) {
  qm::eht::EhtSupport support = qm::eht::eht_support(elements);
  // Experimental needs the caller's flag; Supported ignores it. Any other level takes the UFF
  // route.
  const bool eht_allowed = support.level == qm::eht::EhtSupportLevel::Supported ||
                           (support.level == qm::eht::EhtSupportLevel::Experimental && allow_experimental_eht);
  if (eht_allowed) {
    auto result = qm::eht::solve_eht(elements, positions);
    // Ends the call even though UFF might have worked, so a solver failure is not hidden behind a
    // different kind of energy.
    if (!result) return std::unexpected(std::move(result.error()));
    return EhtOrUffOutcome{std::move(*result)};
  }
  std::vector<double> flat;
  flat.reserve(3 * positions.size());
  for (const Vec3& p : positions) flat.insert(flat.end(), p.begin(), p.end());
  const auto energy = compute_uff_energy(smiles, flat);
  if (!energy)
    return std::unexpected(
        fmt::format("EHT is not appropriate for this system (support: {}) and UFF fallback failed: {}",
                    qm::eht::to_string(support.level), energy.error()));
  // An Experimental level at this point implies the flag was off, since the EHT branch would
  // otherwise have returned already.
  std::string reason = support.level == qm::eht::EhtSupportLevel::Experimental
                           ? "EHT confidence is experimental and experimental mode is disabled; routed to UFF-only "
                             "workflow."
                           : "EHT unsupported for one or more elements; routed to UFF-only workflow.";
  return EhtOrUffOutcome{UffFallback{*energy, std::move(reason), std::move(support)}};
}

}  // namespace tessanor::properties::capabilities
