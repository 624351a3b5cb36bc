#include "chem/graph/paths.hpp"

#include "chem/graph/shape.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace tessanor::chem::graph {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg104 = 1.8151424220741028;
constexpr double kDeg105 = 1.8325957145940461;
constexpr double kDeg109_5 = 1.911135530933791;
constexpr double kDeg112 = 1.9547687622336491;
constexpr double kDeg116 = 2.0245819323134224;
constexpr double kDeg120 = 2.0943951023931953;
constexpr size_t kRingSearchDepth = 8;
constexpr size_t kLargestRing = 8;

struct Entry {
  Index atom;
  size_t depth;
};

// Interior angle of a planar ring of n atoms, or the puckered values of
// saturated five- and larger rings.
double ring_angle(size_t n, Hybridization h) {
  if (n == 3 || n == 4 || h == Hybridization::SP2) return (1.0 - 2.0 / static_cast<double>(n)) * kPi;
  if (h == Hybridization::SP3D) return kDeg105;
  if (h == Hybridization::SP3) return n == 5 ? kDeg104 : kDeg109_5;
  return kDeg120;
}

double default_angle(Hybridization h) {
  switch (h) {
    case Hybridization::SP: return kPi;
    case Hybridization::SP2: return kDeg120;
    case Hybridization::SP3: return kDeg109_5;
    case Hybridization::SP3D: return kDeg105;
    case Hybridization::SP3D2: return kPi / 2.0;
    case Hybridization::Unknown: return kDeg109_5;
  }
  return kDeg109_5;
}

// The angle of a trigonal (sp2, three neighbours) centre, or nothing when the
// generic rule applies. A pair in a ring takes its ring angle; when all three
// pairs close rings (a fully fused centre) the angles must add to 2π, so a
// ring angle far from that complement gives way to it; a pair outside the
// rings shares what the ring pairs leave of 2π.
std::optional<double> trigonal_angle(const MolGraph& g, Index centre, Index a, Index b, Hybridization h) {
  const std::vector<Index> n = g.neighbors(centre);
  if (n.size() != 3) return std::nullopt;
  const std::array<std::array<Index, 2>, 3> pairs = {{{n[0], n[1]}, {n[0], n[2]}, {n[1], n[2]}}};
  std::array<bool, 3> in_ring{};
  std::array<double, 3> r{};
  int m = 0;
  for (size_t k = 0; k < 3; ++k) {
    const auto q = shortest_path_avoiding(g, pairs[k][0], pairs[k][1], centre, kRingSearchDepth);
    if (q && *q + 2 <= kLargestRing) {
      in_ring[k] = true;
      r[k] = ring_angle(*q + 2, h);
      ++m;
    }
  }
  const auto is_pair = [&](size_t k) {
    return (a == pairs[k][0] && b == pairs[k][1]) || (a == pairs[k][1] && b == pairs[k][0]);
  };
  const size_t s = is_pair(0) ? 0 : is_pair(1) ? 1 : 2;
  if (in_ring[s]) {
    if (m < 3) return r[s];
    double others = 0.0;
    for (size_t k = 0; k < 3; ++k)
      if (k != s) others += r[k];
    const double t = 2.0 * kPi - others;
    return std::abs(r[s] - t) > 0.05 ? t : r[s];
  }
  if (m == 1 || m == 2) {
    const double t = (2.0 * kPi - ((r[0] + r[1]) + r[2])) / static_cast<double>(3 - m);
    if (t > 0.0) return t;
  }
  return std::nullopt;
}

// The size of the ring of five to eight atoms that a and b, two neighbours of
// `centre`, close through none of the centre's other neighbours that passes through none of the centre's other neighbours: the ring
// of the pair itself, not the rim round a small ring fused beside it. At the
// fusion atom of a three- or four-ring such a pair keeps its own ring's angle
// (RDKit's choice too). Opened to 116° like the pairs outside every ring, it
// pushed the six-ring of a cyclopropene bridged over an arene so far that the
// sp2 end of the three-ring had to turn its substituent in line with the C=C
// (MMFF: 103-105° at such an atom of norcarane and of that bridge).
std::optional<size_t> own_ring(const MolGraph& g, Index centre, Index a, Index b) {
  std::vector<uint8_t> visited(g.atom_count(), 0);
  visited[centre] = 1;
  g.for_each_incident(centre, [&](Index, Index other) { visited[other] = other != b ? 1 : 0; });
  std::vector<Entry> queue{{a, 0}};
  for (size_t head = 0; head < queue.size(); ++head) {
    const Entry e = queue[head];
    if (e.depth + 3 > kLargestRing) continue;
    bool found = false;
    g.for_each_incident(e.atom, [&](Index, Index other) {
      if (found || visited[other]) return;
      if (other == b) {
        found = e.depth >= 2;  // five atoms or more; the smaller rings are the strained ones
        return;
      }
      visited[other] = 1;
      queue.push_back({other, e.depth + 1});
    });
    if (found) return e.depth + 3;
  }
  return std::nullopt;
}

// Strained sp3 centres: any neighbour pair closing a three-membered ring
// opens every angle to 116°, a four-membered one to 112°.
std::optional<double> strained_sp3_angle(const MolGraph& g, Index centre) {
  const std::vector<Index> n = g.neighbors(centre);
  bool four = false;
  for (size_t i = 0; i < n.size(); ++i)
    for (size_t j = i + 1; j < n.size(); ++j) {
      const auto q = shortest_path_avoiding(g, n[i], n[j], centre, kRingSearchDepth);
      if (q == 1u) return kDeg116;
      if (q == 2u) four = true;
    }
  if (four) return kDeg112;
  return std::nullopt;
}

}  // namespace

std::optional<size_t> shortest_path_avoiding(const MolGraph& g, Index start, Index target, Index avoid,
                                             size_t depth_limit) {
  const size_t n = g.atom_count();
  if (start >= n) return std::nullopt;
  bool direct = false;
  g.for_each_incident(start, [&](Index, Index other) { direct = direct || other == target; });
  if (direct) return 1;

  std::vector<uint8_t> visited(n, 0);
  std::vector<Entry> queue;
  queue.push_back({start, 0});
  visited[start] = 1;
  for (size_t head = 0; head < queue.size(); ++head) {
    const Entry e = queue[head];
    if (e.depth >= depth_limit) continue;
    std::optional<size_t> found;
    g.for_each_incident(e.atom, [&](Index, Index other) {
      if (found) return;
      if (other == target) {
        found = e.depth + 1;
        return;
      }
      if (other == avoid || visited[other]) return;
      visited[other] = 1;
      queue.push_back({other, e.depth + 1});
    });
    if (found) return found;
  }
  return std::nullopt;
}

std::optional<size_t> shortest_path_avoiding_two(const MolGraph& g, Index start, Index target, Index excluded_a,
                                                 Index excluded_b, size_t hop_limit) {
  const size_t n = g.atom_count();
  if (start >= n) return std::nullopt;
  std::vector<uint8_t> visited(n, 0);
  for (const Index x : {excluded_a, excluded_b, start})
    if (x < n) visited[x] = 1;
  std::vector<Entry> queue;
  g.for_each_incident(start, [&](Index, Index other) {
    if (other == target || visited[other]) return;
    visited[other] = 1;
    queue.push_back({other, 1});
  });
  for (size_t head = 0; head < queue.size(); ++head) {
    const Entry e = queue[head];
    if (e.depth >= hop_limit) continue;
    std::optional<size_t> found;
    g.for_each_incident(e.atom, [&](Index, Index other) {
      if (found) return;
      if (other == target) {
        found = e.depth + 1;
        return;
      }
      if (visited[other]) return;
      visited[other] = 1;
      queue.push_back({other, e.depth + 1});
    });
    if (found) return found;
  }
  return std::nullopt;
}

double ideal_angle(const MolGraph& g, Index centre, Index a, Index b) {
  const auto p = shortest_path_avoiding(g, a, b, centre, kRingSearchDepth);
  if (p == 1u) return kPi / 3.0;
  if (p == 2u) return kPi / 2.0;
  // An SP atom on a small ring is bent (see centre_shape): it takes a ring
  // angle as a trigonal atom would.
  Hybridization h = g.atom(centre).hybridization;
  if (h == Hybridization::SP && centre_shape(g, centre) == CentreShape::Bent) h = Hybridization::SP2;
  // The C of an ylide's double bond is pyramidal (see centre_shape).
  if (h == Hybridization::SP2 && g.atom(centre).element == 6 && g.degree(centre) == 3 &&
      centre_shape(g, centre) == CentreShape::Pyramidal)
    h = Hybridization::SP3;
  if (h == Hybridization::SP3) {
    if (const auto ring = own_ring(g, centre, a, b)) return ring_angle(*ring, h);
    if (const auto angle = strained_sp3_angle(g, centre)) return *angle;
  } else if (h == Hybridization::SP2) {
    if (const auto angle = trigonal_angle(g, centre, a, b, h)) return *angle;
  }
  if (p && *p + 2 <= kLargestRing) return ring_angle(*p + 2, h);
  return default_angle(h);
}

bool in_three_membered_ring(const MolGraph& g, Index atom) {
  const std::vector<Index> n = g.neighbors(atom);
  for (size_t i = 0; i < n.size(); ++i)
    for (size_t j = i + 1; j < n.size(); ++j)
      if (n[i] != atom && n[j] != atom && n[i] != n[j] && g.find_bond(n[i], n[j]) != MolGraph::kNone) return true;
  return false;
}

bool is_cage_bridgehead(const MolGraph& g, Index atom) {
  const std::vector<Index> n = g.neighbors(atom);
  if (n.size() != 3 || n[0] == n[1] || n[0] == n[2] || n[1] == n[2]) return false;
  for (size_t k = 0; k < 3; ++k) {
    const Index a = n[k], b = n[(k + 1) % 3], third = n[(k + 2) % 3];
    if (a == atom || b == atom || !shortest_path_avoiding_two(g, a, b, atom, third, 6)) return false;
  }
  return true;
}

}  // namespace tessanor::chem::graph
