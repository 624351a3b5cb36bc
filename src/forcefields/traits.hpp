#pragma once
// Whole-force-field evaluation on the worker pool.
#include <span>

#include "forcefields/contribution.hpp"

namespace tessanor::forcefields::traits {

// Total energy (kcal/mol) of `terms` at `coords`. `gradient` (same length as
// `coords`) is overwritten with the summed gradient. The sum runs on the pool
// over runs of terms whose boundaries depend only on the term count, and the
// runs are combined in list order, so the result is bit-identical for every
// thread count.
double compute_system_energy_and_gradients(const TermList& terms, std::span<const double> coords,
                                           std::span<double> gradient);

}  // namespace tessanor::forcefields::traits
