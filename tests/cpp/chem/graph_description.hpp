#pragma once
// One line per atom and per bond of everything a consumer reads of a graph,
// so two readings of one molecule compare as whole graphs.
#include <string>
#include <vector>

#include "chem/graph/molecule.hpp"

namespace tessanor::testing_support {

// Per atom element, charge, hybridization, chirality; per bond endpoints,
// order and direction (so every hydrogen too). Not the bracket's hydrogen
// count: [nH] writes one where N does not.
inline std::vector<std::string> describe_graph(const MolGraph& g) {
  std::vector<std::string> out;
  for (const Atom& a : g.atoms())
    out.push_back(std::to_string(a.element) + " " + std::to_string(a.formal_charge) + " " + name(a.hybridization) +
                  " " + std::to_string(static_cast<int>(a.chirality)));
  for (size_t e = 0; e < g.bond_count(); ++e) {
    const auto [a, b] = g.endpoints(e);
    out.push_back(std::to_string(a) + "-" + std::to_string(b) + " " + name(g.bond(e).order) + " " +
                  std::to_string(static_cast<int>(g.bond(e).direction)));
  }
  return out;
}

}  // namespace tessanor::testing_support
