#pragma once
// User text quoted inside an error message: control characters escaped, so
// that every message stays one line, and anything past 100 bytes cut (at a
// character boundary) and marked "...", so that a megabyte argument does not
// come back as a megabyte message.
#include <algorithm>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace tessanor::base::platform {

inline std::string echoed(std::string_view s) {
  constexpr size_t kMaxEcho = 100;
  // Text from Python is valid UTF-8: step back over continuation bytes.
  size_t cut = std::min(s.size(), kMaxEcho);
  while (cut < s.size() && cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  std::string out;
  for (size_t k = 0; k < cut; ++k) {
    const auto c = static_cast<unsigned char>(s[k]);
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c < 0x20 || c == 0x7f)
      out += fmt::format("\\u{:04x}", c);
    else
      out += static_cast<char>(c);
  }
  if (cut < s.size()) out += "...";
  return out;
}

}  // namespace tessanor::base::platform
