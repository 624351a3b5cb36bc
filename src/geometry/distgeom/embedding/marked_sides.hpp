#pragma once
// Trial coordinates that keep every marked double bond outside a ring on its
// marked side. Distance geometry holds a marked pair only by its 1–4 and
// 1–5 windows, which a start from random coordinates or a long chain's
// metric-matrix draw can leave on the wrong side once minimised: the pair
// windows are a few of many, the error per atom stays under its limit, and
// the minimisation over the bounds does not turn a bond through its twist. The
// refinement's twofold torsion terms, which allow either side, can carry a
// bond with a two-coordinate N end over. Half a turn of one side about the
// bond's axis puts it right and keeps every distance within each side, so
// only pairs across the bond need minimising again.
#include <cstddef>
#include <span>

#include "chem/graph/molecule.hpp"
#include "chem/stereo/marks.hpp"

namespace tessanor::geometry::distgeom::embedding {

// Turns the part beyond the second end of each marked double bond whose
// marked substituents stand on the wrong side (strictly: a twist of exactly
// 90° is left alone) half a turn about the bond, in the x, y and z columns of
// the flat n × `dimension` `coords`. A bond in a ring is left as it is. The
// bonds are taken in the order given; returns how many were turned.
size_t turn_to_marked_sides(std::span<double> coords, size_t dimension, const MolGraph& graph,
                            std::span<const chem::stereo::DoubleBondMarks> marks);

}  // namespace tessanor::geometry::distgeom::embedding
