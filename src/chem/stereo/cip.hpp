#pragma once
// Cahn–Ingold–Prelog ranking of the neighbours of an atom by rule 1a
// (atomic number) on the hierarchical digraph.
//
// Each neighbour, seen from the centre, is expanded into a tree of the atoms
// within six bonds of it. A multiple bond is written as duplicated atoms on
// both of its ends: an atom reached through a double bond gets a childless
// copy of the atom it came from, and the atom it came from gets a copy of it;
// a triple bond gives two copies each way. Two trees are compared sphere by
// sphere: first the roots, then the sets of atoms one bond further out, each
// set in descending order and the sets taken in the order of their ranked
// branches, and so on. Isotopes, phantom atoms and the later rules are not
// used.
//
// Aromatic bonds are not duplicated one by one: that would give every ring
// atom two duplicates (one per ring bond) where each Kekulé structure gives it
// at most one, and an aryl carbon would rank like a carbon with four carbon
// neighbours. Following the IUPAC 2013 recommendations for mancude rings
// (P-92.1.4.4), an aromatic atom that takes part in a ring double bond in a
// Kekulé structure carries exactly one duplicate, whose atomic number is the
// mean over the aromatic neighbours it could be double-bonded to; atoms that
// give a lone pair or carry an exocyclic multiple bond (pyrrole N–H, furan O,
// thiophene S, the C of a ring C=O) carry none for the ring.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "chem/graph/molecule.hpp"

namespace tessanor::chem::stereo {

struct CipNode {
  uint8_t atomic_number = 0;      // the whole part for an averaged duplicate
  std::vector<CipNode> children;  // highest-ranking first; empty for leaves and duplicates
  // The fractional part of an aromatic duplicate's averaged atomic number,
  // fraction_numerator / fraction_denominator (numerator below denominator,
  // reduced); 0/1 for every other node. Compared exactly.
  uint32_t fraction_numerator = 0;
  uint32_t fraction_denominator = 1;
};

inline constexpr unsigned kCipDepth = 6;

// The tree of `atom` reached from `parent`, `depth` bonds deep (a node built
// at depth 0 is a leaf). Only the immediate parent is excluded at each step,
// so a walk may come back round a ring.
CipNode build_cip_node(const MolGraph& graph, MolGraph::Index atom, MolGraph::Index parent, unsigned depth);

// Rule-1a order of two trees: greater means higher priority.
std::strong_ordering cip_node_cmp(const CipNode& a, const CipNode& b);

// True when neighbour `a` of `centre` ranks strictly above neighbour `b`: the
// "less than" under which an ascending sort lists the highest priority first.
bool cip_is_less(const MolGraph& graph, MolGraph::Index centre, MolGraph::Index a, MolGraph::Index b);

}  // namespace tessanor::chem::stereo
