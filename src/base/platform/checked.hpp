#pragma once
// Checked size arithmetic for sizes that come from callers: an overflow is
// reported instead of wrapping into a small, wrong allocation.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace tessanor::base::platform {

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

// A size refusal: a request needs more memory than the library allows for
// it. It is a std::bad_alloc, so it goes wherever running out of memory goes;
// the binding layer raises MemoryError with its text.
class TooLarge : public std::bad_alloc {
 public:
  explicit TooLarge(std::string message) : message_(std::make_shared<const std::string>(std::move(message))) {}
  const char* what() const noexcept override { return message_->c_str(); }

 private:
  std::shared_ptr<const std::string> message_;  // shared: copying an exception must not throw
};

// Refuses `count` items of `item_bytes` bytes each beyond `limit_bytes` with
// "{what} needs {x} GiB (limit {y} GiB)". The product is formed in double, so
// a count whose byte size overflows size_t is refused, not wrapped.
void require_bytes(std::string_view what, double count, double item_bytes, size_t limit_bytes);

// Throws TooLarge "{what} needs {x} GiB (limit {y} GiB)" for a request of
// `bytes` against `limit_bytes`; the one place that text is written.
[[noreturn]] void refuse_bytes(std::string_view what, double bytes, size_t limit_bytes);

}  // namespace tessanor::base::platform
