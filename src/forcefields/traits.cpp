#include "forcefields/traits.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/platform/pool.hpp"

namespace tessanor::forcefields {

void check_atom(size_t a, std::span<const double> coords, std::span<double> gradient) {
  // 3a + 2 < size, with the first test keeping 3a + 2 from wrapping around.
  constexpr size_t kMaxAtom = (std::numeric_limits<size_t>::max() - 2) / 3;
  if (a > kMaxAtom || 3 * a + 2 >= coords.size() || 3 * a + 2 >= gradient.size())
    throw std::out_of_range("force-field term atom " + std::to_string(a) + " outside coordinates of " +
                            std::to_string(coords.size()) + " values");
}

namespace {

// Runs hold at least kMinRun terms (small fields stay on the calling thread)
// and there are at most kMaxRuns of them, so the per-run gradient vectors cost
// little next to the terms themselves.
constexpr size_t kMinRun = 512;
constexpr size_t kMaxRuns = 64;

struct Partial {
  double energy = 0.0;
  std::vector<double> gradient;
};

// The fold over one contiguous run: terms add straight into the run's own
// gradient vector, in list order.
Partial energy_gradient_fold(const TermList& terms, size_t begin, size_t end, std::span<const double> coords,
                             size_t length) {
  Partial p{0.0, std::vector<double>(length, 0.0)};
  for (size_t t = begin; t < end; ++t) p.energy += terms[t]->evaluate(coords, p.gradient);
  return p;
}

// Fixed runs of `grain` terms folded on the pool, then combined left to right.
Partial energy_gradient_reduce(const TermList& terms, size_t grain, std::span<const double> coords, size_t length) {
  return base::platform::parallel_reduce(
      terms.size(), grain, Partial{0.0, std::vector<double>(length, 0.0)},
      [&](size_t begin, size_t end) { return energy_gradient_fold(terms, begin, end, coords, length); },
      [](Partial acc, Partial part) {
        acc.energy += part.energy;
        for (size_t k = 0; k < acc.gradient.size(); ++k) acc.gradient[k] += part.gradient[k];
        return acc;
      });
}

}  // namespace

namespace traits {

double compute_system_energy_and_gradients(const TermList& terms, std::span<const double> coords,
                                           std::span<double> gradient) {
  const size_t n = terms.size();
  const size_t grain = std::max(kMinRun, (n + kMaxRuns - 1) / kMaxRuns);
  const size_t length = gradient.size();
  if (n <= grain) {
    // One run: the terms add straight into the caller's zeroed buffer, which
    // is the same sum as the general path without its two extra passes.
    std::fill(gradient.begin(), gradient.end(), 0.0);
    double energy = 0.0;
    for (const auto& term : terms) energy += term->evaluate(coords, gradient);
    return energy;
  }
  const Partial total = energy_gradient_reduce(terms, grain, coords, length);
  std::copy(total.gradient.begin(), total.gradient.end(), gradient.begin());
  return total.energy;
}

}  // namespace traits
}  // namespace tessanor::forcefields
