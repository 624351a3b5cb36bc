#include "forcefields/mmff94/mmff94_energy.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "chem/graph/molecule.hpp"
#include "forcefields/mmff94/builder.hpp"

namespace tessanor {

base::surface::Surface mmff94_surface(const Molecule& molecule) {
  auto terms = std::make_shared<const forcefields::TermList>(forcefields::mmff94::build_mmff94(molecule));
  const size_t n = molecule.graph.atom_count();
  return {"mmff94", base::surface::kKcalPerMol, true,
          [terms, n](std::span<const double> coords, std::span<double> gradient) -> std::expected<double, std::string> {
            if (coords.size() != 3 * n || gradient.size() != coords.size())
              return std::unexpected(fmt::format("coords length {} != 3 * atoms {}", coords.size(), n));
            std::fill(gradient.begin(), gradient.end(), 0.0);
            double energy = 0.0;
            for (const auto& term : *terms) energy += term->evaluate(coords, gradient);
            return energy;
          }};
}

std::expected<double, std::string> compute_mmff94_energy(std::string_view smiles, std::span<const double> coords) {
  auto molecule = Molecule::from_smiles(smiles);
  if (!molecule) return std::unexpected(std::move(molecule.error()));
  const size_t n = molecule->graph.atom_count();
  if (coords.size() / 3 != n || coords.size() % 3 != 0)
    return std::unexpected(fmt::format("coords length {} != 3 * atoms {}", coords.size(), n));
  const forcefields::TermList terms = forcefields::mmff94::build_mmff94(*molecule);
  std::vector<double> gradient(coords.size(), 0.0);
  double energy = 0.0;
  for (const auto& term : terms) energy += term->evaluate(coords, gradient);
  return energy;
}

}  // namespace tessanor
