/*
 * Turns bond orders and hybridizations into fixed text, and finds an atom's written neighbour
 * order by binary search.
 */
#include "chem/graph/molecule.hpp"

#include <algorithm>

namespace tessanor {

const char* name(BondOrder order) {
  switch (order) {
    case BondOrder::Single: return "SINGLE";
    case BondOrder::Double: return "DOUBLE";
    case BondOrder::Triple: return "TRIPLE";
    case BondOrder::Aromatic: return "AROMATIC";
    case BondOrder::Unknown: return "UNKNOWN";
  }
  // Reached only by a value outside the enumerators, such as a cast 7.
  return "UNKNOWN";
}

const char* name(Hybridization hybridization) {
  switch (hybridization) {
    case Hybridization::SP: return "SP";
    case Hybridization::SP2: return "SP2";
    case Hybridization::SP3: return "SP3";
    case Hybridization::SP3D: return "SP3D";
    case Hybridization::SP3D2: return "SP3D2";
    case Hybridization::Unknown: return "Unknown";
  }
  return "Unknown";
}

const std::vector<MolGraph::Index>* Molecule::written_order(MolGraph::Index atom) const {
  const auto it = std::lower_bound(written_neighbors.begin(), written_neighbors.end(), atom,
                                   [](const WrittenNeighbors& w, MolGraph::Index a) { return w.atom < a; });
  // The search stops at the first entry not below `atom`: with entries for 2 and 5, asking for 3
  // lands on 5, hence the equality test.
  if (it == written_neighbors.end() || it->atom != atom) return nullptr;
  // Points into `written_neighbors`, so changing that vector can invalidate it.
  return &it->neighbors;
}

}  // namespace tessanor
