#pragma once
// The iteration skeleton of the self-consistency loops that keep a mixer of
// their own: the tight-binding model and GFN1 (qm/xtb/charge_cycle, Broyden
// on charges), GFN2 (qm/xtb/gfn2, Broyden on charges and multipoles) and PM3
// (qm/pm3/solver, DIIS on the Fock matrix). The Gaussian-basis methods share
// a closed-shell driver of their own (qm/scf/driver).
//
// One iteration is: interrupt check → step (build the Fock matrix of the
// current input, solve, form the output) → convergence test → mix (the next
// input). The skeleton counts the iterations and reports whether the test
// passed; the method owns its quantities, its mixer and its criterion.
#include <cmath>
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <utility>

#include "base/platform/interrupt.hpp"

namespace tessanor::qm::wavefunction::self_consistency {

struct Outcome {
  size_t iterations = 0;  // steps taken, at most the cap
  bool converged = false;
};

// Runs at most `max_iterations` iterations with the caller's callbacks:
//   step(k)      → std::expected<void, std::string>; k counts from 0; an error ends the loop and is returned;
//   converged(k) → bool, the test of the output of step k against its input;
//   mix()        → void, turns the output of the last step into the next input (and keeps what the
//                  next test compares with, such as the energy).
// The last allowed iteration does not mix, so without convergence the input
// is still the one the last step used.
template <class Step, class Converged, class Mix>
std::expected<Outcome, std::string> iterate(size_t max_iterations, Step&& step, Converged&& converged, Mix&& mix) {
  Outcome out;
  for (size_t k = 0; k < max_iterations; ++k) {
    base::platform::check_interrupt();
    out.iterations = k + 1;
    if (auto done = step(k); !done) return std::unexpected(std::move(done.error()));
    if (converged(k)) {
      out.converged = true;
      break;
    }
    if (k + 1 < max_iterations) mix();
  }
  return out;
}

// Root-mean-square change from `input` to `output` (same length; 0 when
// empty), the charge test of the Broyden-mixed loops.
inline double rms_change(std::span<const double> output, std::span<const double> input) {
  double s = 0.0;
  for (size_t i = 0; i < output.size(); ++i) s += (output[i] - input[i]) * (output[i] - input[i]);
  return output.empty() ? 0.0 : std::sqrt(s / static_cast<double>(output.size()));
}

}  // namespace tessanor::qm::wavefunction::self_consistency
