#include "base/platform/numfmt.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tessanor::base::platform {
namespace {

const char* non_finite(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  return nullptr;
}

}  // namespace

std::string fixed(double x, int digits) {
  if (const char* s = non_finite(x)) return s;
  if (digits < 0) digits = 0;
  if (digits > 300) digits = 300;
  // printf of the C library converts from the exact binary value with the
  // current rounding mode (ties to even), which is the rule we promise.
  const int n = std::snprintf(nullptr, 0, "%.*f", digits, x);
  std::string out(static_cast<size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, "%.*f", digits, x);
  return out;
}

std::string exp1(double x) {
  if (const char* s = non_finite(x)) return s;
  if (x == 0.0) return std::signbit(x) ? "-0.0e0" : "0.0e0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1e", x);
  std::string s(buf);
  const auto e = s.find('e');
  const std::string mantissa = s.substr(0, e);
  const long exponent = std::strtol(s.c_str() + e + 1, nullptr, 10);
  return mantissa + "e" + std::to_string(exponent);
}

std::string shortest(double x) {
  if (const char* s = non_finite(x)) return s;
  // Fixed notation of the shortest round-trip digits: at most 309 integer
  // digits and 1074 fraction digits (the smallest subnormal).
  char buf[1500];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

}  // namespace tessanor::base::platform
