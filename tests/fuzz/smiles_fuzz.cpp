// SMILES text → molecule (parser, implicit hydrogens, largest fragment).
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto mol = tessanor::Molecule::from_smiles(tessanor::fuzz::as_text(data, size));
  if (mol) tessanor::fuzz::check_molecule(*mol);
  return 0;
}
