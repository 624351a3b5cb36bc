/*
 * Builds a force field from element numbers and bond pairs alone, with one term object per
 * interaction instead of one per kind. `build_generic_field` copies the graph into plain arrays
 * for `build_terms`, which makes the neighbour lists first, since that step also checks the bond
 * indices the other steps use. Torsions and van der Waals terms share one path walk and so cover
 * the same end atoms.
 */
#include "forcefields/mmff94/generic_builder.hpp"

#include <memory>
#include <stdexcept>

#include "forcefields/mmff94/generic_terms.hpp"

namespace tessanor::forcefields::mmff94 {
namespace {

using Bonds = std::span<const std::pair<size_t, size_t>>;
using Neighbours = std::vector<std::vector<size_t>>;

// Throws on an index outside the atom list, before writing to either list. A bond given twice
// would list each neighbour twice.
Neighbours neighbour_lists(size_t n_atoms, Bonds bonds) {
  Neighbours out(n_atoms);
  for (const auto& [a, b] : bonds) {
    if (a >= n_atoms || b >= n_atoms) throw std::out_of_range("bond outside the atom list");
    out[a].push_back(b);
    out[b].push_back(a);
  }
  return out;
}

// Indexes `elements` unchecked, relying on `neighbour_lists` having run. The rest length is the
// sum of two radii: C-H gives 0.76 + 0.31 = 1.07 Å.
void add_bonds(TermList& terms, std::span<const uint8_t> elements, Bonds bonds) {
  for (const auto& [a, b] : bonds)
    terms.push_back(std::make_unique<GenericBondStretch>(a, b, kBondForceConstant,
                                                        bond_radius(elements[a]) + bond_radius(elements[b])));
}

void add_angles(TermList& terms, const Neighbours& nbrs) {
  for (size_t j = 0; j < nbrs.size(); ++j)
    for (size_t p = 0; p < nbrs[j].size(); ++p)
      for (size_t q = p + 1; q < nbrs[j].size(); ++q)
        terms.push_back(std::make_unique<GenericAngleBend>(nbrs[j][p], j, nbrs[j][q], kAngleForceConstant, kTheta0));
}

// Calls f(i, a, b, l) for every path i–a–b–l over each bond (a, b) in order.
template <class F>
void for_each_dihedral_path(Bonds bonds, const Neighbours& nbrs, F&& f) {
  for (const auto& [a, b] : bonds)
    for (const size_t i : nbrs[a]) {
      // b is itself a neighbour of a, so it is skipped as an end atom; the test l != i below drops
      // paths that close a three-membered ring.
      if (i == b) continue;
      for (const size_t l : nbrs[b])
        if (l != a && l != i) f(i, a, b, l);
    }
}

// With V1 and V3 zero only the twofold part acts, lowest at 0° and 180° and highest at 90°.
void add_torsions(TermList& terms, Bonds bonds, const Neighbours& nbrs) {
  for_each_dihedral_path(bonds, nbrs, [&](size_t i, size_t a, size_t b, size_t l) {
    terms.push_back(std::make_unique<GenericTorsion>(i, a, b, l, 0.0, kTorsionV2, 0.0));
  });
}

// Only 1–4 pairs, once per path joining them; farther pairs get no term.
void add_vdw(TermList& terms, Bonds bonds, const Neighbours& nbrs) {
  // Opposite atoms of a six-membered ring are joined by two such paths, so that pair gets two
  // terms and twice the energy.
  for_each_dihedral_path(bonds, nbrs, [&](size_t i, size_t, size_t, size_t l) {
    terms.push_back(std::make_unique<GenericVdw>(i, l, kVdwRStar, kVdwEpsilon));
  });
}

}  // namespace

double bond_radius(uint8_t element) {
  switch (element) {
    case 1: return 0.31;
    case 6: return 0.76;
    case 7: return 0.71;
    case 8: return 0.66;
    case 9: return 0.57;
    case 15: return 1.07;
    case 16: return 1.05;
    case 17: return 1.02;
    case 35: return 1.2;
    case 53: return 1.39;
    default: return 1.0;
  }
}

TermList build_terms(std::span<const uint8_t> elements, Bonds bonds) {
  const Neighbours nbrs = neighbour_lists(elements.size(), bonds);
  TermList terms;
  add_bonds(terms, elements, bonds);
  add_angles(terms, nbrs);
  add_torsions(terms, bonds, nbrs);
  add_vdw(terms, bonds, nbrs);
  return terms;
}

TermList build_generic_field(const Molecule& molecule) {
  const MolGraph& g = molecule.graph;
  std::vector<uint8_t> elements(g.atom_count());
  for (size_t a = 0; a < elements.size(); ++a) elements[a] = g.atom(a).element;
  std::vector<std::pair<size_t, size_t>> bonds(g.bond_count());
  for (size_t e = 0; e < bonds.size(); ++e) {
    // Keeping edge order matters, because the term order follows it.
    const auto [a, b] = g.endpoints(e);
    bonds[e] = {a, b};
  }
  return build_terms(elements, bonds);
}

}  // namespace tessanor::forcefields::mmff94
