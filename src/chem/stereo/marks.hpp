#pragma once
// The cis/trans relation a SMILES writes across a double bond with '/' and
// '\' on the single bonds at its ends. Read once here; the distance bounds pin
// the marked pairs with it and the embedding rejects a conformer that puts a
// marked bond on the other side.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chem/graph/molecule.hpp"

namespace tessanor::chem::stereo {

// The marked substituent of one end of a double bond and its side: a '/' or
// '\' is read from the atom written before it (the bond's first endpoint), so
// seen from the double-bond atom the mark flips when the substituent was
// written first. A mark between two lowercase ring atoms sits on an AROMATIC
// bond (the Kekulé form's single bond, as in CCCC/N=c1/ssc(=O)n1C) and counts
// the same.
struct MarkedSide {
  MolGraph::Index substituent = 0;
  bool up = false;
};

struct DoubleBondMarks {
  size_t bond = 0;
  MolGraph::Index first = 0, second = 0;  // the bond's endpoints
  MarkedSide at_first, at_second;
};

// Every double bond with a marked single or aromatic bond at both ends, in
// bond-index order. At an end with two marked bonds the first in neighbour
// order is read.
std::vector<DoubleBondMarks> double_bond_marks(const MolGraph& graph);

// Whether `x`, a neighbour of the bond's end `x_end` other than its partner,
// and `y`, a neighbour of the other end, lie on one side of the bond by the
// marks. An end has two substituent positions, so an unmarked neighbour is on
// the side opposite its end's marked one.
bool marked_cis(const DoubleBondMarks& marks, MolGraph::Index x_end, MolGraph::Index x, MolGraph::Index y);

// A mark that no conformer can keep: it puts two atoms trans across a double
// bond although they close a ring of fewer than eight atoms with it, and only
// a ring of eight or more can hold a trans double bond (trans-cyclooctene).
// The text names the bond, the two atoms (0-based, in the SMILES order) and
// the ring size; nothing when every mark can hold. The first such bond in
// bond-index order is named.
std::optional<std::string> mark_no_conformer_can_keep(const MolGraph& graph, std::span<const DoubleBondMarks> marks);

}  // namespace tessanor::chem::stereo
