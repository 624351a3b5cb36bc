#pragma once
// MMFF94 atom-typing rules as rows: a SMARTS pattern whose first atom is the
// atom typed, its MMFF symbolic type and the numeric type (MMFFDEF). The
// patterns are read on the molecule as MMFF perceives it: a Kekulé structure
// in which only the rings MMFF's aromaticity model accepts carry aromatic
// bonds, so `a` and `:` mean MMFF-aromatic. For each atom the first row that
// matches wins: specific rows come before general ones.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tessanor::forcefields::mmff94::typing_rules {

struct TypeRule {
  std::string_view smarts;  // the typed atom first
  std::string_view symbol;  // MMFFSYMB symbolic type (one of those the numeric type stands for)
  uint8_t type;             // MMFF94 numeric type
};

// A hydrogen takes its type from its parent: its parent's numeric type must
// be one of `parent_types` (all zero: any type) and the pattern must match.
struct HydrogenRule {
  std::string_view smarts;  // the hydrogen first
  std::array<uint8_t, 6> parent_types;
  std::string_view symbol;
  uint8_t type;
};

std::span<const TypeRule> heavy_atom_rules();
std::span<const HydrogenRule> hydrogen_rules();

}  // namespace tessanor::forcefields::mmff94::typing_rules
