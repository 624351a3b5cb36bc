#pragma once
// Checked size arithmetic for sizes that come from callers: an overflow is
// reported instead of wrapping into a small, wrong allocation.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace tessanor::platform {

inline std::optional<size_t> checked_mul(size_t a, size_t b) {
  size_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
  return r;
}

inline std::optional<size_t> checked_add(size_t a, size_t b) {
  size_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
  return r;
}

// Truncation of a double towards zero into a signed integer type, saturating at
// the limits and mapping NaN to 0 (a plain cast of such values is undefined).
template <class Int>
Int saturating_cast(double x) {
  static_assert(sizeof(Int) <= 8);
  if (x != x) return Int{0};
  constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
  // 2^digits is exactly representable; anything at or above it saturates.
  constexpr double hi_excl = [] {
    double v = 1.0;
    for (int i = 0; i < std::numeric_limits<Int>::digits; ++i) v *= 2.0;
    return v;
  }();
  if (x <= lo) return std::numeric_limits<Int>::min();
  if (x >= hi_excl) return std::numeric_limits<Int>::max();
  return static_cast<Int>(x);
}

}  // namespace tessanor::platform
