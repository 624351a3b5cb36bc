// Lookups into the generated MMFF94 typing and charge tables.
#include <algorithm>
#include <tuple>

#include "forcefields/mmff94/typing_params.hpp"

namespace tessanor::forcefields::mmff94::typing_params {

// Finds table rows by key: the two per-type lookups scan linearly and return a pointer into the
// constant table, null when no row matches, while the increment lookup does a binary search and
// returns a copy. A scan is needed here because 95 rows cover types numbered up to 99, so a type
// is no index.
const TypeProperties* properties(uint8_t type) {
  const auto* it = std::find_if(kTypeProperties.begin(), kTypeProperties.end(),
                                [&](const TypeProperties& p) { return p.type == type; });
  return it == kTypeProperties.end() ? nullptr : it;
}

const ChargeParameters* charge_parameters(uint8_t type) {
  const auto* it = std::find_if(kChargeParameters.begin(), kChargeParameters.end(),
                                [&](const ChargeParameters& p) { return p.type == type; });
  return it == kChargeParameters.end() ? nullptr : it;
}

// Pairs are not reordered here, so i > j finds nothing.
std::optional<double> bond_charge_increment(uint8_t bond_type, uint8_t i, uint8_t j) {
  // The rows are sorted by (bond type, i, j).
  const auto key = std::make_tuple(bond_type, i, j);
  const auto* it = std::lower_bound(kBondChargeIncrements.begin(), kBondChargeIncrements.end(), key,
                                    [](const BondChargeIncrement& row, const auto& k) {
                                      return std::make_tuple(row.bond_type, row.i, row.j) < k;
                                    });
  // lower_bound stops at the first row not below the key, which may be a later key or the end; the
  // end test must precede the dereference.
  if (it == kBondChargeIncrements.end() || std::make_tuple(it->bond_type, it->i, it->j) != key) return std::nullopt;
  return it->bci;
}

}  // namespace tessanor::forcefields::mmff94::typing_params
