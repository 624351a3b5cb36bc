#pragma once
// Lower-casing of user-given names that are matched against ASCII tables.
#include <string>
#include <string_view>

namespace tessanor::base::platform {

// The text as full Unicode lower-casing would leave it for a comparison
// with ASCII names: ASCII letters lowered, the Kelvin sign U+212A turned into
// 'k' (the one non-ASCII character whose lower case is ASCII), every other
// byte kept (its lower case is not ASCII, so it can never match).
inline std::string lower_for_ascii_match(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 'A' && c <= 'Z') {
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x84 &&
               static_cast<unsigned char>(text[i + 2]) == 0xAA) {
      out.push_back('k');
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace tessanor::base::platform
