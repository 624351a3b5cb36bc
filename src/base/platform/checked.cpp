#include "base/platform/checked.hpp"

#include <string>

#include <fmt/format.h>

namespace tessanor::base::platform {

void require_bytes(std::string_view what, double count, double item_bytes, size_t limit_bytes) {
  const double bytes = count * item_bytes;
  if (bytes <= static_cast<double>(limit_bytes)) return;
  refuse_bytes(what, bytes, limit_bytes);
}

void refuse_bytes(std::string_view what, double bytes, size_t limit_bytes) {
  constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
  const double gib = bytes / kGiB;
  // Below a tenth of a GiB one decimal would print 0.0: three digits instead.
  const std::string size = gib < 0.1 ? fmt::format("{:.3g}", gib) : fmt::format("{:.1f}", gib);
  throw TooLarge(fmt::format("{} needs {} GiB (limit {:g} GiB)", what, size, static_cast<double>(limit_bytes) / kGiB));
}

}  // namespace tessanor::base::platform
