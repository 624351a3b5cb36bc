#include "chem/stereo/marks.hpp"

#include <optional>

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

}  // namespace tessanor::chem::stereo
