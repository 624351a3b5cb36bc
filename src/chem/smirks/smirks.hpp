#pragma once
// SMIRKS reactions ("reactant>>product" with atom maps): parsing and
// validation, and matching of the reactant side against molecules. Nothing is
// rewritten: a successful application reports the product side as text.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "chem/graph/molecule.hpp"

namespace tessanor::chem::smirks {

struct SmirksTransform {
  std::vector<std::string> reactant_smarts;  // trimmed reactant side cut at every '.'
  std::vector<std::string> product_smarts;   // trimmed product side cut at every '.'
  std::string smirks;                        // the text as passed in
};

struct SmirksResult {
  std::vector<std::string> products;  // on success the product components, else empty
  uint64_t n_transforms = 0;          // 1 on success, 0 on failure
  bool success = false;
  std::vector<std::string> messages;  // one per matched component, or the one reason for failure
};

// Atom-map number → ordinal of the atom carrying it, from a textual scan of one
// side (brackets are not parsed as SMARTS here).
using AtomMapTable = std::unordered_map<uint64_t, size_t>;

// Atom-map number → molecule atom of one match.
using MappedAtoms = std::map<uint64_t, size_t>;

std::expected<SmirksTransform, std::string> parse_smirks(std::string_view smirks);

std::expected<AtomMapTable, std::string> collect_atom_maps(std::string_view side);

// The mapped-atom table of each match of one reactant component, in match
// order, at most `max_matches` of them; or the component's SMARTS error.
std::expected<std::vector<MappedAtoms>, std::string> apply_transform(const Molecule& mol, std::string_view component,
                                                                     size_t max_matches = SIZE_MAX);

// Errors: the SMIRKS, SMILES and reactant-SMARTS messages. A reactant that does
// not match is a failure result, not an error.
std::expected<SmirksResult, std::string> apply_smirks(std::string_view smirks, std::string_view smiles);

}  // namespace tessanor::chem::smirks
