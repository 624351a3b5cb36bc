#include "capabilities/fallback.hpp"

#include <fmt/format.h>

#include <vector>

#include "uff_energy.hpp"

namespace tessanor::capabilities {

std::expected<EhtOrUffOutcome, std::string> eht_or_uff_fallback(std::string_view smiles,
                                                                 std::span<const uint8_t> elements,
                                                                 std::span<const Vec3> positions,
                                                                 bool allow_experimental_eht) {
  eht::EhtSupport support = eht::eht_support(elements);
  const bool eht_allowed = support.level == eht::EhtSupportLevel::Supported ||
                           (support.level == eht::EhtSupportLevel::Experimental && allow_experimental_eht);
  if (eht_allowed) {
    auto result = eht::solve_eht(elements, positions);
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
                    eht::to_string(support.level), energy.error()));
  std::string reason = support.level == eht::EhtSupportLevel::Experimental
                           ? "EHT confidence is experimental and experimental mode is disabled; routed to UFF-only "
                             "workflow."
                           : "EHT unsupported for one or more elements; routed to UFF-only workflow.";
  return EhtOrUffOutcome{UffFallback{*energy, std::move(reason), std::move(support)}};
}

}  // namespace tessanor::capabilities
