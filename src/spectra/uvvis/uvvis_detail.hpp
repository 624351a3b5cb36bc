#pragma once
// Steps of the sTDA spectrum, exposed for tests: the excitations of one EHT
// result inside the window 0.01 eV < ΔE ≤ limit, in discovery order.
#include <vector>

#include "properties/population/population.hpp"
#include "qm/eht/solver.hpp"
#include "spectra/uvvis/uvvis.hpp"

namespace tessanor::spectra::uvvis::detail {

// Pairs i < ⌊n_el/2⌋ ≤ a with f ≥ 1e-8; `frame` is the basis and overlap of
// the molecule `eht` was computed for.
std::vector<StdaExcitation> stda_excitations(const qm::eht::EhtResult& eht, const properties::population::EhtFrame& frame,
                                             double limit);

}  // namespace tessanor::spectra::uvvis::detail
