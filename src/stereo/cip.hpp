#pragma once
// Cahn–Ingold–Prelog ranking of the neighbours of an atom by rule 1a
// (atomic number) on the hierarchical digraph.
//
// Each neighbour, seen from the centre, is expanded into a tree of the atoms
// within six bonds of it. A multiple bond is written as duplicated atoms on
// both of its ends: an atom reached through a double (or aromatic) bond gets a
// childless copy of the atom it came from, and the atom it came from gets a
// copy of it; a triple bond gives two copies each way. Two trees are compared
// sphere by sphere: first the roots, then the sets of atoms one bond further
// out, each set in descending order and the sets taken in the order of their
// ranked branches, and so on. Isotopes, phantom atoms and the later rules are
// not used.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graph/molecule.hpp"

namespace tessanor::stereo {

struct CipNode {
  uint8_t atomic_number = 0;
  std::vector<CipNode> children;  // highest-ranking first; empty for leaves and duplicates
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

}  // namespace tessanor::stereo
