#pragma once
// One entry point that always yields an energy of some kind: the EHT single
// point when the elements are supported (or provisional and allowed),
// otherwise the UFF energy of the SMILES with the reason EHT was not used.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/platform/types.hpp"
#include "qm/eht/solver.hpp"

namespace tessanor::properties::capabilities {

struct UffFallback {
  double energy_kcal_mol = 0.0;
  std::string reason;
  qm::eht::EhtSupport support;
};

using EhtOrUffOutcome = std::variant<qm::eht::EhtResult, UffFallback>;

// The EHT route returns the solver's error unchanged (no UFF attempt follows);
// the UFF route reads the SMILES only, its failure becoming "EHT is not
// appropriate for this system (support: {level}) and UFF fallback failed: {}".
std::expected<EhtOrUffOutcome, std::string> eht_or_uff_fallback(std::string_view smiles,
                                                                 std::span<const uint8_t> elements,
                                                                 std::span<const Vec3> positions,
                                                                 bool allow_experimental_eht);

}  // namespace tessanor::properties::capabilities
