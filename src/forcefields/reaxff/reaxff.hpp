#pragma once
// Entry points of the reactive force field: the total energy, its breakdown
// and its numerical gradient, for atomic numbers and flat coordinates in Å.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "forcefields/reaxff/params.hpp"

namespace tessanor::forcefields::reaxff {

// kcal/mol; total = van_der_waals + (coulomb + bonded).
struct ReaxffEnergyBreakdown {
  double bonded;
  double coulomb;
  double van_der_waals;
  double total;
};

// Total energy (kcal/mol) = Coulomb + (van der Waals + bonded), with EEM
// charges. `records` are the per-atom element records of `elements`
// (params::per_atom_records). Values beyond the first 3·n coordinates are
// ignored. Errors: fewer than 3·n coordinates, too many atoms, the EEM error.
std::expected<double, std::string> total_energy(std::span<const double> coords_angstrom,
                                                std::span<const uint8_t> elements,
                                                std::span<const params::ReaxffElementParams> records,
                                                const params::ReaxffParams& params);

// The same energy split into its parts, with the default parameter set.
std::expected<ReaxffEnergyBreakdown, std::string> energy_breakdown(std::span<const uint8_t> elements,
                                                                   std::span<const double> coords_angstrom);

}  // namespace tessanor::forcefields::reaxff
