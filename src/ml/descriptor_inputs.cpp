/*
 * Parses a SMILES text and flattens the resulting graph into two lists, where each bond names its
 * ends by their positions in the element list. A parse failure is passed on with its message.
 */
#include "ml/descriptor_inputs.hpp"

#include "chem/graph/molecule.hpp"

namespace tessanor::ml {

namespace {

uint8_t order_code(BondOrder order) {
  using namespace tessanor::ml;
  switch (order) {
    case BondOrder::Double: return kDoubleCode;
    case BondOrder::Triple: return kTripleCode;
    case BondOrder::Aromatic: return kAromaticCode;
    case BondOrder::Single:
    // Unknown shares the single code, so count_rotatable may count such a bond as rotatable.
    case BondOrder::Unknown: break;
  }
  return kSingleCode;
}

}  // namespace

std::expected<DescriptorInputs, std::string> descriptor_inputs_from_smiles(std::string_view smiles) {
  auto mol = Molecule::from_smiles(smiles);
  if (!mol) return std::unexpected(std::move(mol.error()));
  const MolGraph& g = mol->graph;
  DescriptorInputs in;
  in.elements.reserve(g.atom_count());
  for (const Atom& a : g.atoms()) in.elements.push_back(a.element);
  in.bonds.reserve(g.bond_count());
  for (size_t e = 0; e < g.bond_count(); ++e) {
    const auto [a, b] = g.endpoints(e);
    in.bonds.emplace_back(a, b, order_code(g.bond(e).order));
  }
  return in;
}

}  // namespace tessanor::ml
