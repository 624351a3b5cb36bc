#include "platform/checked.hpp"

#include <fmt/format.h>

namespace tessanor::platform {

void require_bytes(std::string_view what, double count, double item_bytes, size_t limit_bytes) {
  const double bytes = count * item_bytes;
  const double limit = static_cast<double>(limit_bytes);
  if (bytes <= limit) return;
  constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
  throw TooLarge(fmt::format("{} needs {:.1f} GiB (limit {:g} GiB)", what, bytes / kGiB, limit / kGiB));
}

}  // namespace tessanor::platform
