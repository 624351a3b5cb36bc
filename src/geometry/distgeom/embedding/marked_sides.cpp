/*
 * Each mark is tested by the sign of its dihedral's cosine, and a failing one has the atoms beyond
 * its second end collected by a graph walk and rotated in place. Later marks are therefore tested
 * on coordinates that earlier turns have already changed. One `seen` buffer, sized to the atom
 * count, serves every walk and is cleared at the start of each.
 */
#include "geometry/distgeom/embedding/marked_sides.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "base/platform/vec3.hpp"

namespace tessanor::geometry::distgeom::embedding {
namespace {

using vec3::at, vec3::cross, vec3::dot, vec3::sub;

bool on_wrong_side(std::span<const double> coords, size_t dimension, const chem::stereo::DoubleBondMarks& m) {
  const Vec3 p1 = at(coords, m.first, dimension), p2 = at(coords, m.second, dimension);
  const Vec3 axis = sub(p2, p1);
  const Vec3 n1 = cross(sub(p1, at(coords, m.at_first.substituent, dimension)), axis);
  const Vec3 n2 = cross(axis, sub(at(coords, m.at_second.substituent, dimension), p2));
  // n1 · n2 has the sign of the dihedral's cosine.
  const double c = dot(n1, n2);
  return chem::stereo::marked_cis(m, m.first, m.at_first.substituent, m.at_second.substituent) ? c < 0.0 : c > 0.0;
}

// The atoms reached from `second` without crossing its bond to `first`;
// empty when `first` is reached (the bond lies in a ring).
std::vector<MolGraph::Index> side_beyond(const MolGraph& graph, MolGraph::Index first, MolGraph::Index second,
                                         std::vector<uint8_t>& seen) {
  std::fill(seen.begin(), seen.end(), uint8_t{0});
  std::vector<MolGraph::Index> side{second};
  seen[second] = seen[first] = 1;
  for (size_t k = 0; k < side.size(); ++k) {
    bool ring = false;
    graph.for_each_incident(side[k], [&](MolGraph::Index, MolGraph::Index other) {
      // Must come before the `seen` test, since `first` is already flagged there. Only `second`
      // may touch `first` without closing a ring.
      if (other == first && side[k] != second) ring = true;
      if (seen[other]) return;
      seen[other] = 1;
      side.push_back(other);
    });
    if (ring) return {};
  }
  return side;
}

}  // namespace

size_t turn_to_marked_sides(std::span<double> coords, size_t dimension, const MolGraph& graph,
                            std::span<const chem::stereo::DoubleBondMarks> marks) {
  const size_t n = graph.atom_count();
  if (dimension < 3 || coords.size() != n * dimension)
    throw std::logic_error("turn_to_marked_sides: coordinates do not match the molecule");
  std::vector<uint8_t> seen(n);
  size_t turned = 0;
  for (const auto& m : marks) {
    if (!on_wrong_side(coords, dimension, m)) continue;
    const auto side = side_beyond(graph, m.first, m.second, seen);
    const Vec3 p1 = at(coords, m.first, dimension), axis = sub(at(coords, m.second, dimension), p1);
    const double length2 = dot(axis, axis);
    // The negated comparison also rejects a NaN length.
    if (side.empty() || !(length2 > 1e-16)) continue;
    // Half a turn about the axis through p1: v ↦ 2 (v·â) â − v.
    for (const MolGraph::Index atom : side) {
      const Vec3 v = sub(at(coords, atom, dimension), p1);
      const double along = 2.0 * dot(v, axis) / length2;
      // With p1 at the origin and axis (2, 0, 0), an atom at (3, 1, 0) gives along = 3 and lands
      // on (3, −1, 0). `second` itself gives along = 2 and stays put, up to rounding. Columns past
      // the third keep their values.
      for (size_t p = 0; p < 3; ++p) coords[atom * dimension + p] = p1[p] + along * axis[p] - v[p];
    }
    ++turned;
  }
  return turned;
}

}  // namespace tessanor::geometry::distgeom::embedding
