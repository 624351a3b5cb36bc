#pragma once
// Simplified nudged-elastic-band path on a method of the registry (UFF by
// default): linear interpolation between two
// geometries, then spring-coupled gradient steps on the internal images. An
// exploratory path tool, not a climbing-image or tangent-projected NEB.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/wavefunction/electron_count.hpp"

namespace tessanor::dynamics {

struct NebImage {
  uint64_t index = 0;          // position in the chain
  std::vector<double> coords;  // flat, Å
  double potential_energy_kcal_mol = 0.0;
};

struct NebPathResult {
  std::vector<NebImage> images;  // chain order, ends included
  std::vector<std::string> notes;
};

// Errors, in the order tested: "n_images must be >= 2", "n_iter must be > 0",
// "step_size must be > 0" (also for a non-finite step), "spring_k must be
// finite", the parser's message, "start/end coords must each have length {}
// (3 * n_atoms)", and "NEB diverged at iteration {}" when an image's energy
// passes 1e6 kcal/mol or a coordinate 1e4 Å. Each image moves at most 0.1 Å
// per atom per iteration. The two ends are returned exactly as given.
// `method` is a registry name (an unknown one is the registry's error, after
// the coordinate check); energies are in kcal/mol whatever its unit, and a
// failed single point ends the path with its message.
std::expected<NebPathResult, std::string> simplified_neb_path(std::string_view smiles,
                                                              std::span<const double> start_coords,
                                                              std::span<const double> end_coords, uint64_t n_images,
                                                              uint64_t n_iter, double spring_k, double step_size,
                                                              std::string_view method = "uff",
                                                              const qm::wavefunction::ChargeSpin& state = {});

}  // namespace tessanor::dynamics
