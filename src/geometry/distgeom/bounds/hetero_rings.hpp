#pragma once
// Interior angles of flat heteroaromatic rings. A two-coordinate ring N (the
// N of pyridine, pyrimidine, imidazole, pyrazole), the S of a thiophene or
// thiazole and the O of a furan or oxazole bend their own ring angle and those of the atoms around them
// by amounts that add up, position by position, as substituent effects on a
// benzene ring do: pyrimidine's N–C–N is two ortho effects of 3.6°, its
// C–N–C the N's own and a meta effect. The regular hexagon put pyridine's
// C–N–C 3.4° wide, the pentagon a thiophene's bond lengths close its C–S–C
// about 7° wide.
#include <span>
#include <vector>

#include "chem/graph/molecule.hpp"

namespace tessanor::geometry::distgeom::bounds::hetero_rings {

using Index = MolGraph::Index;

// An angle a–centre–b of a ring atom's bond out of the ring.
struct ExocyclicAngle {
  Index centre, a, b;
  double angle;  // radians
};

struct RingAngles {
  std::vector<Index> ring;     // walking order: consecutive atoms and last–first are bonded
  std::vector<double> angles;  // radians, angle k at ring[k]
  // The H on a C beside a furan's O leans towards the O: MMFF94 and GFN2-xTB
  // H–C–O 115.6 and 117.3°, H–C–C 134.0 and 132.0° (furan). Shared evenly,
  // H–C–O came out 9° wide.
  std::vector<ExocyclicAngle> exocyclic;
};

// Whether g holds a two-coordinate neutral SP2 N, O or S, the atom every ring
// below needs: without one the ring search can be left out.
bool may_hold_one(const MolGraph& g);

// Of `rings` (chem::rings::find_rings of g, which the bounds builder searches
// once for all its steps), those of five or six SP2 atoms holding a
// two-coordinate neutral N or, in a five-ring, a two-coordinate neutral S or
// O, in that order; five-rings holding any other atom of Z ≥ 11 are left to
// the pentagon their bond lengths close (five_rings.hpp).
std::vector<RingAngles> hetero_ring_angles(const MolGraph& g, std::span<const std::vector<size_t>> rings);

}  // namespace tessanor::geometry::distgeom::bounds::hetero_rings
