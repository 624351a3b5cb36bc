#pragma once
// SMILES reader: fills an empty MolGraph with one atom per atom symbol and one
// bond per chain link, branch link or ring closure. It adds no hydrogens; the
// aromatic mark of a lowercase symbol is kept provisionally in
// `Atom::hybridization` (SP2 aromatic, SP3 otherwise) for the default bond rule
// and for Molecule::from_smiles, which completes the molecule.
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "chem/graph/molecule.hpp"

namespace tessanor::chem::smiles {

// Deepest branch nesting accepted; deeper text is refused instead of
// exhausting the call stack of the recursive chain reader.
inline constexpr size_t kMaxBranchDepth = 1000;

struct OpenRing {
  MolGraph::Index atom = MolGraph::kNone;  // kNone while the number is not open
  BondOrder order = BondOrder::Single;
  BondDirection direction = BondDirection::None;
  bool written = false;  // an explicit '-' before the digit
  // Position reserved in the opener's written-neighbour list, or kNone when
  // the opener carries no chirality mark.
  MolGraph::Index slot = MolGraph::kNone;
};

struct ParserState {
  std::string_view text;
  size_t pos = 0;
  MolGraph graph;
  std::array<OpenRing, 100> open_rings{};  // by ring number 1–99
  size_t depth = 0;
  // Chirality-marked atoms in atom order, with their written neighbours so far
  // (hydrogens are inserted by Molecule::from_smiles), and whether each had a
  // preceding atom (which then stays first).
  std::vector<WrittenNeighbors> written;
  std::vector<uint8_t> preceded;
  // Atoms read with no atom before them to bond to: the first, each after a
  // '.', and those of a branch opened before any atom ("(C)CC"). Every other
  // atom is bonded to the one before it, so with at most one such atom the
  // graph is one piece.
  size_t unbonded = 0;
};

// Reads one chain from the current position up to the end of the text or a
// ')' (left unread), nesting itself for branches.
std::expected<void, std::string> parse_chain(ParserState& state, bool has_previous, MolGraph::Index previous);

// Reads the whole text into an empty state: one top-level chain, then refuses
// a ')' that closes no branch and ring numbers left open.
std::expected<void, std::string> parse(ParserState& state);

}  // namespace tessanor::chem::smiles
