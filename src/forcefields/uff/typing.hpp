#pragma once
// UFF atom typing from the molecular graph alone.
#include <cstdint>
#include <string_view>

#include "chem/graph/molecule.hpp"

namespace tessanor::forcefields::uff {

// The atom-type label of an atom: its element, whether any incident bond is
// aromatic, and its hybridization. Elements without a type of their own
// (including the wildcard 0) are typed "C_3".
std::string_view type_label(uint8_t element, bool aromatic, Hybridization hybridization);

}  // namespace tessanor::forcefields::uff
