#include "chem/charges/charges.hpp"

#include <vector>

#include "chem/graph/molecule.hpp"

namespace tessanor::chem::charges {

std::expected<gasteiger::ChargeResult, std::string> compute_charges(std::string_view smiles) {
  auto mol = Molecule::from_smiles(smiles);
  if (!mol) return std::unexpected(std::move(mol.error()));
  const MolGraph& g = mol->graph;
  std::vector<uint8_t> elements;
  std::vector<int8_t> formal_charges;
  elements.reserve(g.atom_count());
  formal_charges.reserve(g.atom_count());
  for (const Atom& atom : g.atoms()) {
    elements.push_back(atom.element);
    formal_charges.push_back(atom.formal_charge);
  }
  std::vector<std::pair<size_t, size_t>> bonds;
  bonds.reserve(g.bond_count());
  for (size_t e = 0; e < g.bond_count(); ++e) {
    const auto [a, b] = g.endpoints(e);
    bonds.emplace_back(a, b);
  }
  return gasteiger::gasteiger_charges(elements, bonds, formal_charges);
}

}  // namespace tessanor::chem::charges
