// SMARTS text compiled and matched: first line the pattern, the rest a SMILES
// to search (a fixed drug-like molecule when it does not parse).
#include <span>

#include "chem/smarts/matcher.hpp"
#include "chem/smarts/pattern.hpp"
#include "fuzz_support.hpp"

namespace {

const tessanor::Molecule& fallback_molecule() {
  static const tessanor::Molecule mol =
      *tessanor::Molecule::from_smiles("C[C@H](N)C(=O)Oc1ccc2[nH]c(C#N)cc2c1S(=O)(=O)NC1CC1/C=C/Cl");
  return mol;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessanor;
  const auto [pattern_text, smiles] = fuzz::split_first_line(fuzz::as_text(data, size));
  const auto pattern = chem::smarts::parse_smarts(pattern_text);
  if (!pattern) return 0;
  const auto parsed = Molecule::from_smiles(smiles);
  const Molecule& mol = parsed ? *parsed : fallback_molecule();
  const auto context = chem::smarts::pattern_uses_ring_context(*pattern) ? std::optional(chem::smarts::matcher::build_ring_context(mol))
                                                                   : std::nullopt;
  // Enumeration can grow combinatorially with the pattern; a few hundred
  // matches already reach every code path.
  size_t seen = 0;
  chem::smarts::matcher::for_each_match(mol, *pattern, context ? &*context : nullptr, [&](std::span<const size_t> match) {
    for (const size_t atom : match) fuzz::require(atom < mol.graph.atom_count(), "match atom is an atom");
    return ++seen < 256;
  });
  return 0;
}
