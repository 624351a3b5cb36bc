/*
 * Finds the bonds a conformer can be twisted about and carries out the twist on a coordinate
 * matrix. find_rotatable_torsions filters the bond list, walks the graph for the atoms on one side
 * of each bond and stores them with a dihedral and its trial angles. The current value can be
 * measured with dihedral_angle, and the moving atoms turned by rotate_moving_atoms with atoms[1]
 * and atoms[2] as the axis. Atom indices are used unchecked, so molecule and coordinates must
 * number the atoms alike.
 */
#include "geometry/torsion_scan/torsion_scan.hpp"

#include <cmath>
#include <deque>

#include <Eigen/Geometry>

#include "chem/graph/paths.hpp"

namespace tessanor::geometry::torsion_scan {
namespace {

using Index = MolGraph::Index;
using Vec3f = Eigen::Vector3f;

constexpr float kPi = 3.1415927f;

// (k × π) / 6 in single precision, multiplication first.
std::vector<float> multiples_of_sixth(std::initializer_list<int> ks) {
  std::vector<float> out;
  for (int k : ks) out.push_back(static_cast<float>(k) * kPi / 6.0f);
  return out;
}

// Every atom reachable from `root` without passing `blocked`, breadth first in
// neighbour order, both excluded.
std::vector<uint64_t> side_of(const MolGraph& g, Index root, Index blocked) {
  std::vector<bool> visited(g.atom_count(), false);
  // Marking both ends first keeps them out of the result and stops the walk from crossing the
  // bond. Atoms are marked when queued, not when popped, so one reached by two paths is listed
  // once.
  visited[root] = visited[blocked] = true;
  std::deque<Index> queue;
  for (Index nb : g.neighbors(root)) {
    if (visited[nb]) continue;
    visited[nb] = true;
    queue.push_back(nb);
  }
  std::vector<uint64_t> side;
  while (!queue.empty()) {
    const Index a = queue.front();
    queue.pop_front();
    side.push_back(a);
    for (Index nb : g.neighbors(a)) {
      if (visited[nb]) continue;
      visited[nb] = true;
      queue.push_back(nb);
    }
  }
  return side;
}

Index first_neighbour_except(const MolGraph& g, Index atom, Index except) {
  Index found = MolGraph::kNone;
  g.for_each_incident(atom, [&](Index, Index other) {
    if (found == MolGraph::kNone && other != except) found = other;
  });
  return found;
}

Vec3f row(const Coords& x, uint64_t i) { return x.row(static_cast<Eigen::Index>(i)).transpose(); }

}  // namespace

std::vector<float> candidate_angles(std::span<const Atom> atoms, uint64_t b, uint64_t c) {
  const Hybridization hb = atoms[b].hybridization, hc = atoms[c].hybridization;
  const bool sp2_b = hb == Hybridization::SP2, sp2_c = hc == Hybridization::SP2;
  const bool sp3_b = hb == Hybridization::SP3, sp3_c = hc == Hybridization::SP3;
  if (sp2_b && sp2_c) return multiples_of_sixth({0, 6});
  if (sp3_b && sp3_c) return multiples_of_sixth({2, 6, 10});
  // k = 10 is 5π/3, which dihedral_angle reports as −π/3: compare the two modulo 2π.
  if ((sp2_b && sp3_c) || (sp3_b && sp2_c)) return multiples_of_sixth({0, 2, 4, 6, 8, 10});
  return multiples_of_sixth({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
}

std::vector<RotatableTorsion> find_rotatable_torsions(const Molecule& molecule) {
  const MolGraph& g = molecule.graph;
  const size_t n = g.atom_count();
  std::vector<RotatableTorsion> out;
  for (size_t e = 0; e < g.bond_count(); ++e) {
    if (g.bond(e).order != BondOrder::Single) continue;
    const auto [b, c] = g.endpoints(e);
    if (g.degree(b) < 2 || g.degree(c) < 2) continue;
    // A bond in a ring of up to eight atoms cannot turn on its own.
    if (chem::graph::shortest_path_avoiding_two(g, b, c, b, c, 7)) continue;
    const Index a = first_neighbour_except(g, b, c);
    const Index d = first_neighbour_except(g, c, b);
    std::vector<uint64_t> c_side = side_of(g, c, b);
    const size_t k = c_side.size();
    RotatableTorsion t;
    // With n = 10, eight atoms lie off the bond: k = 4 keeps the c side, while k = 5 exceeds 3 and
    // reverses the dihedral, so that moving_atoms still hangs on atoms[2].
    if (k > (n - 2) - k) {
      t.atoms = {d, c, b, a};
      t.moving_atoms = side_of(g, b, c);
      t.candidate_angles = candidate_angles(g.atoms(), c, b);
    } else {
      t.atoms = {a, b, c, d};
      t.moving_atoms = std::move(c_side);
      t.candidate_angles = candidate_angles(g.atoms(), b, c);
    }
    out.push_back(std::move(t));
  }
  return out;
}

float dihedral_angle(const Coords& x, uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
  const Vec3f b1 = row(x, b) - row(x, a);
  const Vec3f b2 = row(x, c) - row(x, b);
  const Vec3f b3 = row(x, d) - row(x, c);
  const Vec3f n1 = b1.cross(b2);
  const Vec3f n2 = b2.cross(b3);
  const Vec3f m = n1 / n1.norm();
  const Vec3f q = n2 / n2.norm();
  const Vec3f u = b2 / b2.norm();
  // For a = (1,0,0), b at the origin, c = (0,0,1) and d = (0,1,1), m is (0,1,0) and q is (−1,0,0),
  // so xv = 0, yv = −1 and the angle is −π/2.
  const float xv = m.dot(q);
  const float yv = m.cross(u).dot(q);
  return std::atan2(yv, xv);
}

void rotate_moving_atoms(Coords& x, std::span<const uint64_t> moving, uint64_t from, uint64_t to, float angle) {
  if (std::abs(angle) < 1e-8f) return;
  const Vec3f o = row(x, from);
  Vec3f k = row(x, to) - o;
  const float len = k.norm();
  if (len < 1e-8f) return;
  k /= len;
  const float cs = std::cos(angle), sn = std::sin(angle);
  for (const uint64_t i : moving) {
    const Vec3f r = row(x, i) - o;
    // Rodrigues' formula: the part of r along k stays, the part across it turns. o and k are
    // copies taken before the loop, so writing rows cannot shift the axis; an index listed twice
    // would turn twice.
    const Vec3f p = o + cs * r + sn * k.cross(r) + ((1.0f - cs) * k.dot(r)) * k;
    x.row(static_cast<Eigen::Index>(i)) = p.transpose();
  }
}

}  // namespace tessanor::geometry::torsion_scan
