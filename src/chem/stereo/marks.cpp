#include "chem/stereo/marks.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

namespace tessanor::chem::stereo {
namespace {

using Index = MolGraph::Index;

std::optional<MarkedSide> marked_side(const MolGraph& g, Index end, Index partner) {
  std::optional<MarkedSide> side;
  g.for_each_incident(end, [&](Index e, Index other) {
    const Bond& bond = g.bond(e);
    const bool single = bond.order == BondOrder::Single || bond.order == BondOrder::Aromatic;
    if (side || other == partner || bond.direction == BondDirection::None || !single) return;
    const bool written_before = g.endpoints(e).first == other;
    side = MarkedSide{other, (bond.direction == BondDirection::Up) != written_before};
  });
  return side;
}

bool up_side(const MarkedSide& s, Index atom) { return atom == s.substituent ? s.up : !s.up; }

// Atoms in the smallest ring through the double bond first=second and its
// neighbours u (of first) and v (of second), if it has fewer than eight:
// a breadth-first walk from u to v that never enters the bond's own atoms.
std::optional<size_t> small_ring_size(const MolGraph& g, Index first, Index second, Index u, Index v) {
  constexpr size_t kMaxPathBonds = 4;  // u..v in at most 4 bonds: a ring of at most 7 atoms
  std::vector<Index> frontier{u}, seen{u};
  for (size_t bonds = 0; bonds <= kMaxPathBonds; ++bonds) {
    std::vector<Index> next;
    for (const Index x : frontier) {
      if (x == v) return bonds + 3;
      g.for_each_incident(x, [&](Index, Index y) {
        if (y == first || y == second || std::find(seen.begin(), seen.end(), y) != seen.end()) return;
        seen.push_back(y);
        next.push_back(y);
      });
    }
    frontier = std::move(next);
  }
  return std::nullopt;
}

std::vector<Index> substituents(const MolGraph& g, Index end, Index partner) {
  std::vector<Index> out;
  g.for_each_incident(end, [&](Index, Index other) {
    if (other != partner && other != end) out.push_back(other);
  });
  return out;
}

}  // namespace

std::vector<DoubleBondMarks> double_bond_marks(const MolGraph& graph) {
  std::vector<DoubleBondMarks> out;
  for (size_t e = 0; e < graph.bond_count(); ++e) {
    if (graph.bond(e).order != BondOrder::Double) continue;
    const auto [a, b] = graph.endpoints(e);
    const auto side_a = marked_side(graph, a, b), side_b = marked_side(graph, b, a);
    if (side_a && side_b) out.push_back({e, a, b, *side_a, *side_b});
  }
  return out;
}

bool marked_cis(const DoubleBondMarks& marks, Index x_end, Index x, Index y) {
  const bool x_first = marks.first == x_end;
  return up_side(x_first ? marks.at_first : marks.at_second, x) ==
         up_side(x_first ? marks.at_second : marks.at_first, y);
}

std::optional<std::string> mark_no_conformer_can_keep(const MolGraph& graph, std::span<const DoubleBondMarks> marks) {
  for (const DoubleBondMarks& m : marks) {
    for (const Index u : substituents(graph, m.first, m.second)) {
      for (const Index v : substituents(graph, m.second, m.first)) {
        if (marked_cis(m, m.first, u, v)) continue;
        const auto ring = small_ring_size(graph, m.first, m.second, u, v);
        if (!ring) continue;
        // In a three-ring both ends share one neighbour, which the marks
        // then put on opposite sides of the bond at once.
        if (u == v)
          return fmt::format(
              "The E/Z mark on the double bond between atoms {} and {} cannot hold: it puts atom {}, bonded to "
              "both ends in a ring of 3 atoms, trans to itself",
              m.first, m.second, u);
        return fmt::format(
            "The E/Z mark on the double bond between atoms {} and {} cannot hold: it puts atoms {} and {} trans, "
            "but they close a ring of {} atoms with that bond, and a ring needs at least 8 atoms to hold a trans "
            "double bond",
            m.first, m.second, u, v, *ring);
      }
    }
  }
  return std::nullopt;
}

}  // namespace tessanor::chem::stereo
