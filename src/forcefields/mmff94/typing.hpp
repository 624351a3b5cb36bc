#pragma once
// MMFF94 atom types and partial charges (Halgren, J. Comput. Chem. 17,
// 490-519 (1996), part I; types from MMFFSYMB/MMFFDEF/MMFFAROM, charges from
// MMFFCHG/MMFFPBCI). MMFF94 and MMFF94s share both.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "chem/graph/molecule.hpp"

namespace tessanor::forcefields::mmff94 {

struct Mmff94Typing {
  std::vector<uint8_t> type;      // MMFF94 numeric atom type per atom (1..99), in the Molecule's atom order
  std::vector<double> charge;     // MMFF94 partial charge per atom (e), sums to the net formal charge
  std::vector<uint8_t> aromatic;  // 1 where MMFF's aromaticity model calls the atom aromatic
  // Per bond of the molecule's graph (edge order), the order MMFF reads: AROMATIC
  // in MMFF's aromatic rings, a Kekulé SINGLE or DOUBLE elsewhere (a pyridone's
  // ring, aromatic to the SMILES reader, is Kekulé here). MMFF's bond type
  // index is 1 for a SINGLE bond between two sbmb or two aromatic types.
  std::vector<BondOrder> bond_order;
};

// Errors are the user-visible text, naming the atom (index, element) and its
// neighbours: "mmff94: no MMFF94 atom type for atom 3 (Fe) bonded to C1, C2".
std::expected<Mmff94Typing, std::string> assign_mmff94_types(const Molecule& molecule);

}  // namespace tessanor::forcefields::mmff94
