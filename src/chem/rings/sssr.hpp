#pragma once
// Smallest set of smallest rings: as many rings as the graph has independent
// cycles, taken greedily from the shortest ring through each bond, smallest
// first, each independent of those before it over GF(2). Independent of the
// small-ring finder in distgeom/validation (different sizes, choice and order).
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "chem/graph/molecule.hpp"

namespace tessanor::chem::rings {

struct RingInfo {
  std::vector<size_t> atoms;  // walking order: consecutive atoms and last–first are bonded
  size_t size = 0;
  bool is_aromatic = false;
};

struct SssrResult {
  std::vector<RingInfo> rings;                      // selection order
  std::vector<size_t> atom_ring_count;              // per atom, hydrogens included
  std::vector<std::vector<size_t>> atom_ring_sizes;  // per atom, in ring order
  std::vector<size_t> ring_size_histogram;          // entry s: rings of s atoms
};

namespace sssr {
SssrResult find_sssr(const MolGraph& g);
}  // namespace sssr

// find_sssr on the molecule of `smiles`, or the SMILES reader's message.
std::expected<SssrResult, std::string> sssr_from_smiles(std::string_view smiles);

}  // namespace tessanor::chem::rings
