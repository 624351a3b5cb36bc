/*
 * Summarises a molecular graph in two passes: bonds first, marking aromatic atoms through their
 * endpoints, then atoms in index order, which keeps both centre lists ascending. The two centre
 * tests are independent, so one atom can land in both lists. The SMILES overload parses, then runs
 * the same passes.
 */
#include "chem/graph/features.hpp"

#include <algorithm>
#include <array>

namespace tessanor::chem::graph {
namespace {

// Sorting network for four values, then the number of distinct ones.
size_t distinct_of_four(std::array<uint8_t, 4> v) {
  const auto order = [&](size_t i, size_t j) {
    if (v[j] < v[i]) std::swap(v[i], v[j]);
  };
  order(0, 1);
  order(2, 3);
  order(0, 2);
  order(1, 3);
  order(1, 2);
  // Sorting put equal values side by side, so each step up is a new one: 6, 6, 1, 8 becomes 1, 6,
  // 6, 8 and gives 3.
  size_t distinct = 1;
  for (size_t i = 1; i < 4; ++i) distinct += v[i] != v[i - 1];
  return distinct;
}

}  // namespace

GraphFeatureAnalysis graph_features(const MolGraph& g) {
  GraphFeatureAnalysis r;
  r.aromatic_atoms.assign(g.atom_count(), false);
  for (size_t e = 0; e < g.bond_count(); ++e) {
    if (g.bond(e).order != BondOrder::Aromatic) continue;
    const auto [a, b] = g.endpoints(e);
    r.aromatic_atoms[a] = r.aromatic_atoms[b] = true;
    r.aromatic_bonds.emplace_back(a, b);
  }
  for (size_t i = 0; i < g.atom_count(); ++i) {
    const Atom& atom = g.atom(i);
    if (atom.chirality != Chirality::None) r.tagged_tetrahedral_centers.push_back(i);
    if (atom.hybridization != Hybridization::SP3) continue;
    std::array<uint8_t, 4> elements{};
    size_t k = 0;
    g.for_each_incident(static_cast<MolGraph::Index>(i), [&](MolGraph::Index, MolGraph::Index other) {
      if (k < 4) elements[k] = g.atom(other).element;
      // Counts past four, so an atom with five neighbours fails the test below instead of passing
      // on its first four.
      ++k;
    });
    if (k == 4 && distinct_of_four(elements) >= 3) r.inferred_tetrahedral_centers.push_back(i);
  }
  return r;
}

std::expected<GraphFeatureAnalysis, std::string> graph_features(std::string_view smiles) {
  auto m = Molecule::from_smiles(smiles);
  if (!m) return std::unexpected(std::move(m.error()));
  return graph_features(m->graph);
}

}  // namespace tessanor::chem::graph
