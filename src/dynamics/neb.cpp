#include "dynamics/neb.hpp"

#include <cmath>

#include <fmt/format.h>

#include "chem/graph/molecule.hpp"
#include "dynamics/band.hpp"
#include "forcefields/builder.hpp"
#include "forcefields/traits.hpp"

namespace tessanor::dynamics {

std::expected<NebPathResult, std::string> simplified_neb_path(std::string_view smiles,
                                                              std::span<const double> start_coords,
                                                              std::span<const double> end_coords, uint64_t n_images,
                                                              uint64_t n_iter, double spring_k, double step_size) {
  if (n_images < 2) return std::unexpected("n_images must be >= 2");
  if (n_iter == 0) return std::unexpected("n_iter must be > 0");
  if (!(step_size > 0.0) || !std::isfinite(step_size)) return std::unexpected("step_size must be > 0");
  if (!std::isfinite(spring_k) || spring_k < 0.0) return std::unexpected("spring_k must be finite and >= 0");
  auto molecule = Molecule::from_smiles(smiles);
  if (!molecule) return std::unexpected(std::move(molecule.error()));
  const size_t len = 3 * molecule->graph.atom_count();
  if (start_coords.size() != len || end_coords.size() != len)
    return std::unexpected(fmt::format("start/end coords must each have length {} (3 * n_atoms)", len));

  // The terms are immutable and every evaluation owns its gradient buffer, so
  // one list serves all images of all iterations, also concurrently.
  const forcefields::TermList terms = forcefields::builder::build_uff(*molecule);
  const EnergyGradient surface = [&terms](std::span<const double> x, std::span<double> g) {
    return forcefields::traits::compute_system_energy_and_gradients(terms, x, g);
  };
  auto images = relax_band(surface, start_coords, end_coords, n_images, n_iter, spring_k, step_size);
  if (!images) return std::unexpected(std::move(images.error()));

  NebPathResult out;
  out.images.reserve(images->size());
  std::vector<double> gradient(len, 0.0);
  for (size_t i = 0; i < images->size(); ++i) {
    const double e = surface((*images)[i], gradient);
    out.images.push_back({i, std::move((*images)[i]), e});
  }
  out.notes = {"Simplified NEB: linear interpolation + spring-coupled UFF gradient relaxation on internal images.",
               "This is a low-cost exploratory path tool and not a full climbing-image / tangent-projected NEB "
               "implementation."};
  return out;
}

}  // namespace tessanor::dynamics
