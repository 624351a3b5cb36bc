#pragma once
// Gradients of sums over atom pairs on the pool: the rows of a batch compute
// the pair vectors ∂E_ab/∂R_a (b > a) into their own slots, then the batch is
// added to the gradient in pair order (R_b takes the negative). The sum is
// the one a serial loop over pairs forms, for any thread count, and the
// buffer holds one batch of rows.
#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "base/platform/interrupt.hpp"
#include "base/platform/pool.hpp"
#include "base/platform/types.hpp"

namespace tessanor::qm::xtb {

inline constexpr size_t kPairGradientRows = 64;

// pair(a, b) → Vec3 for a < b; gradient holds 3n values.
template <class Pair>
void add_pair_gradient(size_t n, std::span<double> gradient, Pair&& pair) {
  std::vector<Vec3> slots(std::min(n, kPairGradientRows) * n);
  for (size_t first = 0; first < n; first += kPairGradientRows) {
    const size_t last = std::min(n, first + kPairGradientRows);
    base::platform::parallel_for(last - first, 1, [&](size_t row) {
      const size_t a = first + row;
      for (size_t b = a + 1; b < n; ++b) slots[row * n + b] = pair(a, b);
    });
    base::platform::check_interrupt();
    for (size_t a = first; a < last; ++a)
      for (size_t b = a + 1; b < n; ++b) {
        const Vec3& v = slots[(a - first) * n + b];
        for (size_t c = 0; c < 3; ++c) {
          gradient[3 * a + c] += v[c];
          gradient[3 * b + c] -= v[c];
        }
      }
  }
}

}  // namespace tessanor::qm::xtb
