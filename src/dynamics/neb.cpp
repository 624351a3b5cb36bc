#include "dynamics/neb.hpp"

#include <cmath>

#include <fmt/format.h>

#include "chem/graph/molecule.hpp"
#include "dynamics/band.hpp"
#include "dynamics/md.hpp"
#include "dynamics/methods/registry.hpp"

namespace tessanor::dynamics {

std::expected<NebPathResult, std::string> simplified_neb_path(std::string_view smiles,
                                                              std::span<const double> start_coords,
                                                              std::span<const double> end_coords, uint64_t n_images,
                                                              uint64_t n_iter, double spring_k, double step_size,
                                                              std::string_view method,
                                                              const qm::wavefunction::ChargeSpin& state) {
  if (n_images < 2) return std::unexpected("n_images must be >= 2");
  if (n_iter == 0) return std::unexpected("n_iter must be > 0");
  if (!(step_size > 0.0) || !std::isfinite(step_size)) return std::unexpected("step_size must be > 0");
  if (!std::isfinite(spring_k) || spring_k < 0.0) return std::unexpected("spring_k must be finite and >= 0");
  auto molecule = Molecule::from_smiles(smiles);
  if (!molecule) return std::unexpected(std::move(molecule.error()));
  const size_t len = 3 * molecule->graph.atom_count();
  if (start_coords.size() != len || end_coords.size() != len)
    return std::unexpected(fmt::format("start/end coords must each have length {} (3 * n_atoms)", len));

  // Every evaluation owns its gradient buffer and a surface holds no state
  // between calls, so one serves all images of all iterations, also
  // concurrently.
  auto surface = kcal_surface(*molecule, method, state);
  if (!surface) return std::unexpected(std::move(surface.error()));
  auto images = relax_band(*surface, start_coords, end_coords, n_images, n_iter, spring_k, step_size);
  if (!images) return std::unexpected(std::move(images.error()));

  NebPathResult out;
  out.images.reserve(images->size());
  std::vector<double> gradient(len, 0.0);
  for (size_t i = 0; i < images->size(); ++i) {
    auto e = (*surface)((*images)[i], gradient);
    if (!e) return std::unexpected(fmt::format("{} (image {})", e.error(), i));
    out.images.push_back({i, std::move((*images)[i]), *e});
  }
  const auto name = (*methods::find_method(method))->name;
  out.notes = {name == "uff" ? std::string("Simplified NEB: linear interpolation + spring-coupled UFF gradient "
                                           "relaxation on internal images.")
                             : fmt::format("Simplified NEB: linear interpolation + spring-coupled {} gradient "
                                           "relaxation on internal images; energies in kcal/mol.",
                                           name),
               "This is a low-cost exploratory path tool and not a full climbing-image / tangent-projected NEB "
               "implementation."};
  return out;
}

}  // namespace tessanor::dynamics
