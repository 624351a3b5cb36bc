/*
 * Turns a molecule and its MMFF94 options into a function from flat coordinates to an energy and a
 * gradient. For the published variants, control runs from typing through build_field to
 * term_surface, whose closure keeps the term list and the atom count. The generic variant skips
 * typing and the test for coincident atoms. At each evaluation the closure checks lengths, clears
 * the gradient and lets the terms add to it in list order. compute_mmff94_energy starts from a
 * SMILES string instead and discards the gradient; its generic branch sums the terms itself rather
 * than going through a surface.
 */
#include "forcefields/mmff94/mmff94_energy.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "chem/graph/molecule.hpp"
#include "forcefields/mmff94/generic_builder.hpp"

namespace tessanor {
namespace {

// Two atoms closer than this leave a bond or pair without a direction; the
// surface refuses them rather than report a force that is not there.
constexpr double kCoincident = 1e-6;

std::expected<void, std::string> check_geometry(std::span<const double> coords, std::span<double> gradient, size_t n) {
  // The lengths must be settled first, because the pair loop below indexes up to coords[3n − 1].
  // Both spans are tested, though the message reports just the coordinates.
  if (coords.size() != 3 * n || gradient.size() != coords.size())
    return std::unexpected(fmt::format("coords length {} != 3 * atoms {}", coords.size(), n));
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      const double dx = coords[3 * i] - coords[3 * j];
      const double dy = coords[3 * i + 1] - coords[3 * j + 1];
      const double dz = coords[3 * i + 2] - coords[3 * j + 2];
      const double r2 = dx * dx + dy * dy + dz * dz;
      // Squared distances are compared so that the root is taken just for the message. The scan
      // visits n(n − 1)/2 pairs at each evaluation, 4950 for 100 atoms.
      if (r2 < kCoincident * kCoincident)
        return std::unexpected(fmt::format("coincident atoms {} and {} ({:.3g} Å apart)", i, j, std::sqrt(r2)));
    }
  return {};
}

base::surface::Surface term_surface(std::string method, forcefields::TermList list, size_t n, bool check_coincident) {
  // Shared ownership of a const list lets the closure outlive this call, and copies of it evaluate
  // the same terms.
  auto terms = std::make_shared<const forcefields::TermList>(std::move(list));
  return {std::move(method), base::surface::kKcalPerMol, true,
          [terms, n, check_coincident](std::span<const double> coords,
                                       std::span<double> gradient) -> std::expected<double, std::string> {
            if (check_coincident) {
              if (auto ok = check_geometry(coords, gradient, n); !ok) return std::unexpected(std::move(ok.error()));
            } else if (coords.size() != 3 * n || gradient.size() != coords.size()) {
              return std::unexpected(fmt::format("coords length {} != 3 * atoms {}", coords.size(), n));
            }
            // Terms add to the gradient, so whatever the caller left there has to go first. The
            // error returns above leave it untouched.
            std::fill(gradient.begin(), gradient.end(), 0.0);
            double energy = 0.0;
            for (const auto& term : *terms) energy += term->evaluate(coords, gradient);
            return energy;
          }};
}

}  // namespace

std::expected<Mmff94Variant, std::string> parse_mmff94_variant(std::string_view text) {
  std::string key;
  // Folds ASCII letters alone, independent of the locale; the error below still quotes the text as
  // given.
  for (const char c : text) key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  if (key == "mmff94") return Mmff94Variant::Mmff94;
  if (key == "mmff94s") return Mmff94Variant::Mmff94s;
  if (key == "generic") return Mmff94Variant::Generic;
  return std::unexpected(fmt::format("variant: unknown MMFF94 variant '{}': use mmff94, mmff94s or generic", text));
}

std::expected<base::surface::Surface, std::string> mmff94_surface_from_typing(
    const Molecule& molecule, const forcefields::mmff94::Mmff94Typing& typing,
    const forcefields::mmff94::Mmff94Options& options) {
  auto terms = forcefields::mmff94::build_field(molecule, typing, options);
  if (!terms) return std::unexpected(std::move(terms.error()));
  return term_surface(options.mmff94s ? "mmff94s" : "mmff94", std::move(*terms), molecule.graph.atom_count(), true);
}

std::expected<base::surface::Surface, std::string> mmff94_surface(const Molecule& molecule,
                                                                  const Mmff94EnergyOptions& options) {
  // The dielectric settings are not read on this path.
  if (options.variant == Mmff94Variant::Generic)
    return term_surface("mmff94", forcefields::mmff94::build_generic_field(molecule), molecule.graph.atom_count(),
                        false);
  auto typing = forcefields::mmff94::assign_mmff94_types(molecule);
  if (!typing) return std::unexpected(std::move(typing.error()));
  return mmff94_surface_from_typing(
      molecule, *typing, {options.variant == Mmff94Variant::Mmff94s, options.dielectric, options.distance_dielectric});
}

std::expected<double, std::string> compute_mmff94_energy(std::string_view smiles, std::span<const double> coords,
                                                         const Mmff94EnergyOptions& options) {
  auto molecule = Molecule::from_smiles(smiles);
  if (!molecule) return std::unexpected(std::move(molecule.error()));
  const size_t n = molecule->graph.atom_count();
  // Quotient and remainder are both needed: 10 values for 3 atoms give 10 / 3 = 3, which matches,
  // and only the remainder 1 rejects them.
  if (coords.size() / 3 != n || coords.size() % 3 != 0)
    return std::unexpected(fmt::format("coords length {} != 3 * atoms {}", coords.size(), n));
  if (options.variant == Mmff94Variant::Generic) {
    // The stand-in's own order of summation, kept so its energies stay bit for bit.
    const forcefields::TermList terms = forcefields::mmff94::build_generic_field(*molecule);
    // Scratch space: evaluate writes forces as it goes, so a buffer of full length is required
    // even though just the energy is returned.
    std::vector<double> gradient(coords.size(), 0.0);
    double energy = 0.0;
    for (const auto& term : terms) energy += term->evaluate(coords, gradient);
    return energy;
  }
  auto surface = mmff94_surface(*molecule, options);
  if (!surface) return std::unexpected(std::move(surface.error()));
  std::vector<double> gradient(coords.size(), 0.0);
  return surface->evaluate(coords, gradient);
}

}  // namespace tessanor
