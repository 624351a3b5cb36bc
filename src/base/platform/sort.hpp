#pragma once
// Ordering helpers that stay defined when values are NaN: std::sort with a
// comparator that is not a strict weak order (as `<` is with NaN) is undefined.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <span>
#include <vector>

namespace tessanor::base::platform {

// Total order for doubles: ascending numbers, NaN after everything.
inline bool nan_last_less(double a, double b) {
  const bool na = std::isnan(a), nb = std::isnan(b);
  if (na || nb) return !na && nb;
  return a < b;
}

// Stable ascending permutation of `values` (NaN last, ties keep index order).
inline std::vector<size_t> stable_ascending_order(std::span<const double> values) {
  std::vector<size_t> order(values.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t i, size_t j) { return nan_last_less(values[i], values[j]); });
  return order;
}

inline void sort_ascending(std::vector<double>& values) {
  std::stable_sort(values.begin(), values.end(), nan_last_less);
}

}  // namespace tessanor::base::platform
