#pragma once
// A quick structural summary of a SMILES graph: aromatic atoms and bonds (by
// bond order alone), atoms with a written tetrahedral mark, and atoms that look
// tetrahedral from their neighbourhood (sp3, four neighbours, at least three
// distinct neighbour elements). No ring or stereo perception is involved.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chem/graph/molecule.hpp"

namespace tessanor::chem::graph {

struct GraphFeatureAnalysis {
  std::vector<bool> aromatic_atoms;                         // per atom, hydrogens included
  std::vector<std::pair<size_t, size_t>> aromatic_bonds;    // (first, second) endpoint, bond order
  std::vector<size_t> tagged_tetrahedral_centers;           // ascending
  std::vector<size_t> inferred_tetrahedral_centers;         // ascending
};

GraphFeatureAnalysis graph_features(const MolGraph& g);

// On the molecule of `smiles`, or the reader's message.
std::expected<GraphFeatureAnalysis, std::string> graph_features(std::string_view smiles);

}  // namespace tessanor::chem::graph
