#pragma once
// The optimiser's entry point by method: the registry's surface, then
// `minimize`.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/surface/surface.hpp"
#include "chem/graph/molecule.hpp"
#include "dynamics/methods/registry.hpp"
#include "dynamics/optimize/optimizer.hpp"
#include "geometry/conformer/search.hpp"
#include "qm/wavefunction/electron_count.hpp"

namespace tessanor::dynamics::optimize {

// optimize(): the method's surface (the registry's row), the molecule's
// bonds (force fields) and minimize (with options.check_minimum, the lowest
// mode once the criteria hold). Errors: those of the row's surface.
std::expected<OptimizeResult, std::string> optimize(const methods::MethodEntry& method,
                                                    const methods::MethodRequest& request,
                                                    std::span<const double> coords, Options options);

// The conformer search with every sample relaxed on `method` (default
// criteria, at most 300 steps, the Cartesian engine's model refreshed every
// kSearchModelRefreshSteps steps), then a descent by single-bond turns from
// the lowest (geometry/conformer/search_entry.hpp), before the minima are
// ranked and merged into distinct ones (geometry/conformer/minima.hpp);
// energies are the method's at the minima, in kcal/mol. The molecule's own
// charge is used.
// Errors: those of the search and of the method's surface.
// Every 10th step: on MMFF94 a 50-sample search took 0.39-0.67 of its
// every-step time on four of the conformer bench's molecules.
inline constexpr size_t kSearchModelRefreshSteps = 10;

std::expected<geometry::conformer::ConformerSearchResult, std::string> search_relaxed_conformers(
    const std::string& smiles, uint64_t n_samples, uint64_t seed, double rmsd_threshold, const methods::MethodEntry& method);

}  // namespace tessanor::dynamics::optimize
