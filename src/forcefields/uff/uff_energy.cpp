#include "forcefields/uff/uff_energy.hpp"

#include <fmt/format.h>

#include <vector>

#include "forcefields/builder.hpp"
#include "forcefields/traits.hpp"

namespace tessanor {

std::expected<double, std::string> uff_energy_of(const Molecule& molecule, std::span<const double> coords) {
  const size_t n = molecule.graph.atom_count();
  if (coords.size() / 3 != n || coords.size() % 3 != 0)
    return std::unexpected(fmt::format("coords length {} != 3 * atoms {}", coords.size(), n));
  const forcefields::TermList terms = forcefields::builder::build_uff(molecule);
  std::vector<double> gradient(coords.size(), 0.0);
  return forcefields::traits::compute_system_energy_and_gradients(terms, coords, gradient);
}

std::expected<double, std::string> compute_uff_energy(std::string_view smiles, std::span<const double> coords) {
  auto molecule = Molecule::from_smiles(smiles);
  if (!molecule) return std::unexpected(std::move(molecule.error()));
  return uff_energy_of(*molecule, coords);
}

}  // namespace tessanor
