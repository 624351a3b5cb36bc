/*
 * Turns a molecule and flat coordinates into a UFF energy, either once or through a reusable
 * surface. Each path builds the term list from the molecule, checks the coordinate count and hands
 * both to the shared evaluator; the SMILES path only parses first.
 */
#include "forcefields/uff/uff_energy.hpp"

#include <fmt/format.h>

#include <memory>
#include <vector>

#include "forcefields/builder.hpp"
#include "forcefields/traits.hpp"

namespace tessanor {

std::expected<double, std::string> uff_energy_of(const Molecule& molecule, std::span<const double> coords) {
  const size_t n = molecule.graph.atom_count();
  // The division drops a remainder, so both tests are needed: 7 values for 2 atoms give 7 / 3 = 2.
  if (coords.size() / 3 != n || coords.size() % 3 != 0)
    return std::unexpected(fmt::format("coords length {} != 3 * atoms {}", coords.size(), n));
  const forcefields::TermList terms = forcefields::builder::build_uff(molecule);
  // The terms write derivatives as they go, so a full-length buffer is needed even though only the
  // energy is returned.
  std::vector<double> gradient(coords.size(), 0.0);
  return forcefields::traits::compute_system_energy_and_gradients(terms, coords, gradient);
}

base::surface::Surface uff_surface(const Molecule& molecule) {
  // The callback co-owns this list and copies the atom count, so it captures no reference to
  // molecule.
  auto terms = std::make_shared<const forcefields::TermList>(forcefields::builder::build_uff(molecule));
  const size_t n = molecule.graph.atom_count();
  return {"uff", base::surface::kKcalPerMol, true,
          [terms, n](std::span<const double> coords, std::span<double> gradient) -> std::expected<double, std::string> {
            if (coords.size() != 3 * n || gradient.size() != coords.size())
              return std::unexpected(fmt::format("coords length {} != 3 * atoms {}", coords.size(), n));
            return forcefields::traits::compute_system_energy_and_gradients(*terms, coords, gradient);
          }};
}

std::expected<double, std::string> compute_uff_energy(std::string_view smiles, std::span<const double> coords) {
  auto molecule = Molecule::from_smiles(smiles);
  if (!molecule) return std::unexpected(std::move(molecule.error()));
  return uff_energy_of(*molecule, coords);
}

}  // namespace tessanor
