#pragma once
// Spring-coupled gradient relaxation of a chain of images between two fixed
// end geometries (the engine of the simplified nudged-elastic-band path).
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "dynamics/verlet.hpp"

namespace tessanor::dynamics {

// Images 0 … n_images−1 linearly interpolated from `start` to `end` (the ends
// copied exactly), then `n_iter` simultaneous (Jacobi) steps on every internal
// image k: x_k += step_size · (spring_k · (x_{k+1} − 2x_k + x_{k−1}) − ∇E(x_k)),
// each image's step shrunk so that no atom moves more than kMaxAtomStep
// (0.1 Å). The internal images of one iteration run on the worker pool, so
// `surface` must be safe to call concurrently. Fails with "NEB diverged at
// iteration {}" (1-based) once an image's energy exceeds 1e6 kcal/mol or a
// coordinate exceeds 1e4 Å in magnitude (or either is NaN); a failed
// evaluation is its message with "(image {}, iteration {})". Argument checks
// belong to the caller (n_images ≥ 2, equal lengths). A chain of more than
// 8 GiB throws base::platform::TooLarge (a std::bad_alloc) before any work.
std::expected<std::vector<std::vector<double>>, std::string> relax_band(const EnergyGradient& surface,
                                                                        std::span<const double> start,
                                                                        std::span<const double> end,
                                                                        uint64_t n_images, uint64_t n_iter,
                                                                        double spring_k, double step_size);

}  // namespace tessanor::dynamics
