// Fuzz driver of the nucleus text parser: any byte string must either parse
// to a nucleus whose own label and variant name parse back to it, or fail with
// the message that quotes the text (control characters escaped, cut at 100
// bytes) and lists the labels.
#include <string>

#include "base/platform/echo.hpp"
#include "fuzz_support.hpp"
#include "spectra/nmr/nucleus.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tessanor::spectra::nmr::Nucleus;
  using tessanor::fuzz::require;
  const auto text = tessanor::fuzz::as_text(data, size);
  const auto parsed = Nucleus::from_str(text);
  if (!parsed) {
    const std::string prefix = "Unknown nucleus '" + tessanor::base::platform::echoed(text) + "'. Supported: 1H, ";
    require(parsed.error().compare(0, prefix.size(), prefix) == 0, "a refusal quotes the text and lists the labels");
    return 0;
  }
  require(parsed->ordinal() < Nucleus::kCount, "a parsed nucleus is one of the 85");
  const auto by_label = Nucleus::from_str(parsed->label());
  const auto by_name = Nucleus::from_str(parsed->name());
  require(by_label && *by_label == *parsed, "the label parses back to the nucleus");
  require(by_name && *by_name == *parsed, "the variant name parses back to the nucleus");
  return 0;
}
