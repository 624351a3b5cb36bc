// SMIRKS parsed and applied: first line the reaction, the rest the SMILES.
#include "chem/smirks/smirks.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessanor;
  const auto [reaction, smiles] = fuzz::split_first_line(fuzz::as_text(data, size));
  const auto parsed = chem::smirks::parse_smirks(reaction);
  const auto applied = chem::smirks::apply_smirks(reaction, smiles);
  if (applied) fuzz::require(parsed.has_value(), "an applied reaction parses");
  return 0;
}
