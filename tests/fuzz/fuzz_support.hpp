#pragma once
// Shared by the fuzz drivers. A driver defines LLVMFuzzerTestOneInput, feeds
// the bytes to one text entry point and lets any fault abort: sanitizer
// reports, escaped exceptions and the invariant checks below.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "chem/graph/molecule.hpp"

namespace tessanor::fuzz {

inline std::string_view as_text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Drivers with two texts (pattern and molecule) take them split at the first
// newline; without one the second text is empty.
inline std::pair<std::string_view, std::string_view> split_first_line(std::string_view text) {
  const size_t cut = text.find('\n');
  if (cut == std::string_view::npos) return {text, {}};
  return {text.substr(0, cut), text.substr(cut + 1)};
}

inline void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
  }
}

// What every parsed molecule promises its consumers.
inline void check_molecule(const Molecule& mol) {
  const MolGraph& g = mol.graph;
  for (size_t e = 0; e < g.bond_count(); ++e) {
    const auto [a, b] = g.endpoints(e);
    require(a < g.atom_count() && b < g.atom_count(), "bond endpoint is an atom");
  }
  for (const auto& w : mol.written_neighbors) {
    require(w.atom < g.atom_count(), "chirality mark on an atom");
    for (const auto n : w.neighbors) require(n < g.atom_count(), "written neighbour is an atom");
  }
}

}  // namespace tessanor::fuzz
