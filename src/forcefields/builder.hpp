#pragma once
// Force fields assembled from a molecular graph. The result depends only on
// the graph, so one term list serves every geometry of the molecule.
#include "chem/graph/molecule.hpp"
#include "forcefields/contribution.hpp"

namespace tessanor::forcefields::builder {

// The UFF term list of `molecule`: all bond, then angle, torsion, inversion and
// van der Waals terms, each group in atom/bond index order. Never fails; a
// molecule without bonds gets van der Waals terms only.
TermList build_uff(const Molecule& molecule);

}  // namespace tessanor::forcefields::builder
