#pragma once
// Steps of the sTDA spectrum, exposed for tests: the excitations of one EHT
// result inside the window 0.01 eV < ΔE ≤ limit, in discovery order.
#include <vector>

#include "eht/solver.hpp"
#include "population/population.hpp"
#include "reactivity/uvvis.hpp"

namespace tessanor::reactivity::detail {

// Pairs i < ⌊n_el/2⌋ ≤ a with f ≥ 1e-8; `frame` is the basis and overlap of
// the molecule `eht` was computed for.
std::vector<StdaExcitation> stda_excitations(const eht::EhtResult& eht, const population::EhtFrame& frame,
                                             double limit);

}  // namespace tessanor::reactivity::detail
