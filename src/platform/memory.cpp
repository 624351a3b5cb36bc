/*
 * Counts the bytes of planned allocations and refuses those above a limit read once from the
 * environment. Each product is kept twice, exactly in size_t and roughly in double: the exact
 * value decides, and the rough one gives the refusal a size to report when the exact one has
 * wrapped. An overflow flag, once set, survives every later add, and require_memory then refuses
 * whatever the limit is.
 */
#include "platform/memory.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/checked.hpp"

namespace tessanor::platform {
namespace {

constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::optional<size_t> parse_memory_limit_gib(const char* text) {
  if (text == nullptr) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const double gib = std::strtod(text, &end);
  if (end == text) return std::nullopt;
  while (is_blank(*end)) ++end;
  if (*end != '\0') return std::nullopt;
  // strtod reports overflow as ±HUGE_VAL with ERANGE; a huge limit is still a
  // limit, an underflow to zero is not.
  if (std::isnan(gib) || gib <= 0.0) return std::nullopt;
  if (errno == ERANGE && gib < 1.0) return std::nullopt;
  const double bytes = gib * kGiB;
  // 2^64 is exactly representable; at or past it the limit saturates.
  if (!(bytes < 18446744073709551616.0)) return std::numeric_limits<size_t>::max();
  const auto whole = static_cast<size_t>(bytes);
  // A positive value below one byte, such as 1e-10 GiB (about 0.1 bytes), truncates to zero and
  // counts as no limit given.
  if (whole == 0) return std::nullopt;
  return whole;
}

size_t memory_limit_bytes() {
  // Read on the first call only; later changes to the variable have no effect in this process.
  static const size_t limit =
      parse_memory_limit_gib(std::getenv("TESSANOR_MEMORY_LIMIT_GB")).value_or(kDefaultMemoryLimitBytes);
  return limit;
}

ByteCount& ByteCount::add(std::initializer_list<size_t> factors) {
  size_t product = 1;
  bool wrapped = false;
  double approx = 1.0;
  for (const size_t f : factors) {
    approx *= static_cast<double>(f);
    // After a wrap the loop goes on for approx alone, so the estimate still covers all factors.
    if (wrapped) continue;
    const auto next = checked_mul(product, f);
    if (next) {
      product = *next;
    } else {
      wrapped = true;
    }
  }
  approx_bytes += approx;
  if (wrapped || overflowed) {
    overflowed = true;
    return *this;
  }
  const auto sum = checked_add(bytes, product);
  if (sum) {
    bytes = *sum;
  } else {
    // bytes keeps its old value here, so it means nothing without a look at overflowed.
    overflowed = true;
  }
  return *this;
}

ByteCount& ByteCount::add(const ByteCount& other, size_t copies) {
  if (other.overflowed) {
    overflowed = true;
    approx_bytes += other.approx_bytes * static_cast<double>(copies);
    return *this;
  }
  return add({other.bytes, copies});
}

ByteCount dense_matrices(size_t copies, size_t n) { return ByteCount{}.add({copies, n, n, sizeof(double)}); }

void require_memory(std::string_view what, const ByteCount& count, size_t limit_bytes) {
  if (!count.overflowed && count.bytes <= limit_bytes) return;
  refuse_bytes(what, count.approx_bytes, limit_bytes);
}

void require_memory(std::string_view what, const ByteCount& count) {
  require_memory(what, count, memory_limit_bytes());
}

}  // namespace tessanor::platform
