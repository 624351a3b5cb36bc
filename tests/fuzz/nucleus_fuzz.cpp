// Fuzz driver for the nucleus text parser: any byte string must either parse
// to a nucleus whose own label and name parse back to it, or fail with the
// message that quotes the text unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "nmr/nucleus.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tessanor::nmr::Nucleus;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = Nucleus::from_str(text);
  if (parsed) {
    if (parsed->ordinal() >= Nucleus::kCount) std::abort();
    const auto by_label = Nucleus::from_str(parsed->label());
    const auto by_name = Nucleus::from_str(parsed->name());
    if (!by_label || !by_name || !(*by_label == *parsed) || !(*by_name == *parsed)) std::abort();
  } else {
    const std::string prefix = "Unknown nucleus '" + std::string(text) + "'. Supported: 1H, ";
    if (parsed.error().compare(0, prefix.size(), prefix) != 0) std::abort();
  }
  return 0;
}
