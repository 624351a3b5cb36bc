#pragma once
// The distance bounds of a molecule from its graph alone: bonded pairs from
// ideal bond lengths, pairs two bonds apart from ideal angles, pairs three bonds
// apart from their cis/trans/free class, optionally pairs four bonds apart from
// two such classes, and van der Waals floors for every other pair.
#include <cstdint>

#include "chem/graph/molecule.hpp"
#include "chem/group_rules/group_rules.hpp"
#include "geometry/distgeom/bounds/bounds.hpp"

namespace tessanor::geometry::distgeom::bounds::matrix {

// The unsmoothed matrix; `one_five` adds the bounds of pairs four bonds apart.
// Double bonds with a '/' or '\' mark beside both ends fix their 1–4 paths as
// cis or trans as the marks say. An empty molecule gives a 0 × 0 matrix.
BoundsMatrix build_bounds_matrix(const Molecule& molecule, bool one_five);
// The same with the group angle and length rows already matched (geometry::
// group_rows of the molecule's graph), for a caller that builds more
// than one matrix.
BoundsMatrix build_bounds_matrix(const Molecule& molecule, const chem::group_rules::GroupMatches& group_rows,
                                 bool one_five);

// Van der Waals radius (Å) of an element.
double vdw_radius(uint8_t element);

}  // namespace tessanor::geometry::distgeom::bounds::matrix
