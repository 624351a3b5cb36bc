#pragma once
// Aromaticity of rings written with alternating single and double bonds (or
// partly so): a ring, or a set of rings fused through a shared bond, whose atoms
// can all join a π system and that holds 4n + 2 π electrons reads as if its
// atoms had been written in lowercase. The electron count follows RDKit's
// default model: a carbon in a double bond gives one electron, a pyrrole N, a
// furan O or a carbanion its lone pair, a ring atom with an exocyclic double
// bond to a more electronegative atom none (tropone, pyridone); atoms with four
// neighbours, two multiple bonds or more than their usual valence cannot take
// part; a `*` lends one electron with a double bond in its ring and two
// without (two such in one ring: not aromatic). Rings of any size count; as
// in RDKit, rings of more than 24 atoms
// fuse with no other, sets of at most six fused rings are counted together,
// and an atom inside three rings of a set lends that set nothing. Rings
// already read as aromatic stay aromatic and lend their electrons to a fused
// ring written in Kekulé form.
#include <cstddef>
#include <cstdint>
#include <span>

#include "chem/graph/molecule.hpp"

namespace tessanor::chem::graph {

// Rings of more than this many atoms fuse with no other ring and are counted
// alone (RDKit's limit for members of a fused system).
inline constexpr size_t kMaxFusedRingAtoms = 24;

// Works on the atoms the text wrote, before hydrogens are added as atoms:
// `hydrogens[i]` is the number atom i will carry, `in_ring[e]` whether bond e
// lies on a cycle. Bonds of an aromatic ring get the order AROMATIC; a bond
// between two aromatic rings that no aromatic ring holds (the link of
// fluorene's five-membered ring, written `-` in lowercase) keeps its order, so
// a Kekulé spelling gives the graph of the lowercase one. Bond orders are the
// only thing changed; returns whether any changed.
bool perceive_aromaticity(MolGraph& g, std::span<const int> hydrogens, std::span<const uint8_t> in_ring);

// What perceive_keeping_aromatic found: whether every bond already aromatic
// stays so, and whether it changed any bond.
struct KeptAromatic {
  bool kept;
  bool changed;
};

// For a graph whose aromatic bonds stand for a Kekulé structure that exists
// (each atom short of its valence by one takes one double bond among them):
// whether the perception of that structure makes every one of them aromatic
// again. The electron counts of its rings are the same read either way, so
// then the bonds are set as perceive_aromaticity sets them on the Kekulé
// structure, and otherwise the graph is left as it was.
KeptAromatic perceive_keeping_aromatic(MolGraph& g, std::span<const int> hydrogens, std::span<const uint8_t> in_ring);

}  // namespace tessanor::chem::graph
