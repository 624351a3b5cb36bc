#pragma once
// The inputs of the descriptor code from a SMILES text: one element per atom
// (added hydrogens included) and one coded bond per bond, in graph order.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "ml/descriptors.hpp"

namespace tessanor::ml {

struct DescriptorInputs {
  std::vector<uint8_t> elements;
  std::vector<tessanor::ml::CodedBond> bonds;
};

// The parser's message on failure (the bindings raise it as ValueError).
// Order codes: SINGLE 1, DOUBLE 2, TRIPLE 3, AROMATIC 4, UNKNOWN 1.
std::expected<DescriptorInputs, std::string> descriptor_inputs_from_smiles(std::string_view smiles);

}  // namespace tessanor::ml
