#include "base/platform/memory.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "base/platform/checked.hpp"

namespace tessanor::base::platform {
namespace {

constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::optional<size_t> parse_memory_limit_gib(const char* text) {
  if (text == nullptr) return std::nullopt;
  std::string_view t(text);
  while (!t.empty() && is_blank(t.front())) t.remove_prefix(1);
  while (!t.empty() && is_blank(t.back())) t.remove_suffix(1);
  // from_chars: the same reading under every locale, no hex, no sign games.
  double gib = 0.0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), gib);
  if (ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
  if (!std::isfinite(gib) || !(gib > 0.0)) return std::nullopt;
  // To the nearest byte, so that 0.001 reads back as 0.001 GiB.
  const auto whole = saturating_cast<size_t>(gib * kGiB + 0.5);
  if (whole == 0) return std::nullopt;
  return whole;
}

size_t memory_limit_bytes() {
  static const size_t limit =
      parse_memory_limit_gib(std::getenv("TESSANOR_MEMORY_LIMIT_GB")).value_or(kDefaultMemoryLimitBytes);
  return limit;
}

ByteCount& ByteCount::add(std::initializer_list<size_t> factors) {
  size_t product = 1;
  bool wrapped = false;
  double approx = 1.0;
  // A zero factor makes the product zero however large the others are.
  for (const size_t f : factors)
    if (f == 0) return *this;
  for (const size_t f : factors) {
    approx *= static_cast<double>(f);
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

}  // namespace tessanor::base::platform
