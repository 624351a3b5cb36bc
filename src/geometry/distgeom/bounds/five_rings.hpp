#pragma once
// Planar five-membered rings with an atom of the third row or below
// (thiophene, thiazole, thiadiazole, selenophene …) are far from regular
// pentagons: a C–S bond is 0.3 Å longer than a C–C bond and the angle at sulfur
// is about 90°. Their interior angles are taken from the pentagon that their own
// bond lengths close, so the 1–2 and 1–3 bounds of the ring agree and smoothing
// has nothing to squeeze. Rings of first-row atoms (furan, pyrrole, imidazole)
// are near enough to regular to keep the 108° ring angle.
#include <array>
#include <vector>

#include "chem/graph/molecule.hpp"

namespace tessanor::geometry::distgeom::bounds::five_rings {

using Index = MolGraph::Index;
using Ring = std::array<Index, 5>;  // walking order: consecutive atoms and last–first are bonded

// Five-membered rings whose five atoms are all SP2 and one at least has Z ≥ 11,
// in the small-ring finder's order.
std::vector<Ring> planar_five_rings(const MolGraph& g);

// Interior angles (radians) of the planar pentagon with side k joining
// vertices k and k+1 (mod 5) and the given side lengths: the pentagon whose
// vertices lie on one circle, the one such pentagon for any five sides. Angle k
// is at vertex k. Sides that no such pentagon with its centre inside fits
// give the regular 108° everywhere.
std::array<double, 5> pentagon_angles(const std::array<double, 5>& sides);

}  // namespace tessanor::geometry::distgeom::bounds::five_rings
