/*
 * Refuses a memory request above a limit by throwing TooLarge with both sizes in GiB; the product
 * is taken in doubles, which do not wrap.
 */
#include "platform/checked.hpp"

#include <fmt/format.h>

namespace tessanor::platform {

void require_bytes(std::string_view what, double count, double item_bytes, size_t limit_bytes) {
  const double bytes = count * item_bytes;
  // Exactly the limit passes; a NaN product fails the comparison and is refused.
  if (bytes <= static_cast<double>(limit_bytes)) return;
  refuse_bytes(what, bytes, limit_bytes);
}

void refuse_bytes(std::string_view what, double bytes, size_t limit_bytes) {
  constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
  throw TooLarge(
      fmt::format("{} needs {:.1f} GiB (limit {:g} GiB)", what, bytes / kGiB, static_cast<double>(limit_bytes) / kGiB));
}

}  // namespace tessanor::platform
