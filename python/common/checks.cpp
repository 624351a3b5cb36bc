// The check of the shared layer that needs the SMILES reader.
#include "common/checks.hpp"

#include "chem/graph/molecule.hpp"

namespace tessanor::python {

void require_elements_match_smiles(std::string_view smiles, std::span<const uint8_t> elements) {
  const auto molecule = Molecule::from_smiles(smiles);
  if (!molecule) return;
  const auto& g = molecule->graph;
  // Must precede the loop, which indexes the graph's atoms by positions in `elements`: a longer
  // list would ask for atoms the graph does not have.
  if (g.atom_count() != elements.size())
    throw value_error(fmt::format("elements has {} atoms but smiles has {} (hydrogens included)", elements.size(),
                                  g.atom_count()));
  // Compared by position, so a reordered list fails too: for "CO", elements starting 8, 6 stop at
  // i = 0, 8 against 6.
  for (size_t i = 0; i < elements.size(); ++i)
    if (g.atom(static_cast<MolGraph::Index>(i)).element != elements[i])
      throw value_error(fmt::format("elements[{}] is {} but atom {} of smiles is {}", i, elements[i], i,
                                    g.atom(static_cast<MolGraph::Index>(i)).element));
}

}  // namespace tessanor::python
