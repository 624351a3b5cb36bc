/*
 * Finds stereo elements in two passes over the graph, atoms first and then bonds. In both, the
 * neighbours' CIP trees decide whether an element exists, and positions are consulted only
 * afterwards, so an element without usable coordinates is still returned, with its configuration
 * absent. The label functions take substituents chosen by rank, so ranking has to come before any
 * geometry.
 */
#include "chem/stereo/stereo.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/platform/vec3.hpp"
#include "chem/stereo/cip.hpp"

namespace tessanor::chem::stereo {
namespace {

using Index = MolGraph::Index;

// Below this signed volume (Å³, not normalised) the four substituents are
// taken as coplanar and no R/S is given.
constexpr double kMinChiralVolume = 1e-6;

// Keeps each tree beside its atom so that the sort compares finished trees and does not rebuild
// them at each comparison.
struct Ranked {
  Index atom;
  CipNode tree;
};

// Passing the centre as parent stops each tree from stepping straight back through it.
std::vector<Ranked> trees_of(const MolGraph& graph, Index centre, std::span<const Index> neighbours) {
  std::vector<Ranked> out;
  out.reserve(neighbours.size());
  for (const Index x : neighbours) out.push_back({x, build_cip_node(graph, x, centre, kCipDepth)});
  return out;
}

// Highest priority first; equal priorities keep neighbour order.
void rank(std::vector<Ranked>& ranked) {
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Ranked& a, const Ranked& b) { return cip_node_cmp(a.tree, b.tree) > 0; });
}

// Tests every pair, so it works before ranking. One tie is enough to reject a centre: the two
// hydrogens of a CH2 group have equal trees.
bool all_distinct(const std::vector<Ranked>& ranked) {
  for (size_t i = 0; i < ranked.size(); ++i)
    for (size_t j = i + 1; j < ranked.size(); ++j)
      if (cip_node_cmp(ranked[i].tree, ranked[j].tree) == 0) return false;
  return true;
}

// Guards the indexing in both label functions, since the position list may be shorter than the
// atom list.
bool has_positions(std::span<const Vec3> positions, std::initializer_list<size_t> atoms) {
  if (positions.empty()) return false;
  return std::ranges::all_of(atoms, [&](size_t a) { return a < positions.size(); });
}

using vec3::cross;
using vec3::dot;
using vec3::sub;

// Negative volume: seen from the side away from s4, s1 → s2 → s3 runs
// clockwise, which is R. A volume that is not a number gives no label.
std::optional<std::string> chirality_label(std::span<const Vec3> positions, std::span<const size_t> s) {
  // All three edges start at s4, the lowest priority. With s4 at the origin and s1, s2, s3 at 1 on
  // the x, y and z axes, the volume is +1, which gives S; swapping any two substituents flips the
  // sign.
  const Vec3 d1 = sub(positions[s[0]], positions[s[3]]);
  const Vec3 d2 = sub(positions[s[1]], positions[s[3]]);
  const Vec3 d3 = sub(positions[s[2]], positions[s[3]]);
  const double volume = dot(d1, cross(d2, d3));
  // Written as a negated >= because a NaN fails every comparison. A plain "volume < limit" test
  // would let NaN through to the S branch.
  if (!(std::abs(volume) >= kMinChiralVolume)) return std::nullopt;
  return volume < 0.0 ? "R" : "S";
}

// Dihedral sub1–a–b–sub2; only its magnitude matters for E/Z. A non-finite
// position gives no label.
std::optional<std::string> double_bond_label(const Vec3& p1, const Vec3& pa, const Vec3& pb, const Vec3& p2) {
  const Vec3 u1 = sub(pa, p1), u2 = sub(pb, pa), u3 = sub(p2, pb);
  const Vec3 w1 = cross(u1, u2), w2 = cross(u2, u3);
  const double norm = std::max(std::sqrt(dot(u2, u2)), 1e-12);
  // Dividing by the length of u2 gives both atan2 arguments the same scale. With both substituents
  // on one side of a flat bond, w1 and w2 are parallel and phi is 0 (Z); on opposite sides they
  // are antiparallel and |phi| is π (E).
  const double phi = std::atan2(dot(u2, cross(w1, w2)) / norm, dot(w1, w2));
  if (std::isnan(phi)) return std::nullopt;
  return std::abs(phi) < std::numbers::pi / 2 ? "Z" : "E";
}

std::optional<Stereocenter> stereocenter_at(const MolGraph& graph, Index c, std::span<const Vec3> positions) {
  if (graph.atom(c).element == 1) return std::nullopt;
  const std::vector<Index> neighbours = graph.neighbors(c);
  // Only neighbours present in the graph are counted, so an atom with three of them is not
  // reported.
  if (neighbours.size() != 4) return std::nullopt;
  std::vector<Ranked> ranked = trees_of(graph, c, neighbours);
  if (!all_distinct(ranked)) return std::nullopt;
  rank(ranked);
  Stereocenter centre;
  centre.atom_index = c;
  centre.element = graph.atom(c).element;
  for (size_t k = 0; k < ranked.size(); ++k) {
    centre.substituent_indices.push_back(ranked[k].atom);
    centre.priorities.push_back(k + 1);
  }
  const auto& s = centre.substituent_indices;
  // The centre's own position is required too, although the volume uses only the four
  // substituents.
  if (has_positions(positions, {c, s[0], s[1], s[2], s[3]})) centre.configuration = chirality_label(positions, s);
  return centre;
}

std::vector<Index> neighbours_except(const MolGraph& graph, Index a, Index b) {
  std::vector<Index> out = graph.neighbors(a);
  std::erase(out, b);
  return out;
}

// One end of a double bond is stereogenic when it has a substituent and its
// first two substituents differ; further ones are not compared.
bool end_is_stereogenic(const MolGraph& graph, Index end, std::span<const Index> subs) {
  if (subs.empty()) return false;
  // A lone substituent has no rival at its end, so nothing needs comparing.
  if (subs.size() < 2) return true;
  return cip_node_cmp(build_cip_node(graph, subs[0], end, kCipDepth), build_cip_node(graph, subs[1], end, kCipDepth)) != 0;
}

// Needs a non-empty list, because front() is read without a check; end_is_stereogenic has already
// turned away empty ends.
Index best_substituent(const MolGraph& graph, Index end, std::span<const Index> subs) {
  std::vector<Ranked> ranked = trees_of(graph, end, subs);
  rank(ranked);
  return ranked.front().atom;
}

std::optional<DoubleBondStereo> double_bond_at(const MolGraph& graph, size_t e, std::span<const Vec3> positions) {
  if (graph.bond(e).order != BondOrder::Double) return std::nullopt;
  const auto [a, b] = graph.endpoints(e);
  const std::vector<Index> la = neighbours_except(graph, a, b);
  const std::vector<Index> lb = neighbours_except(graph, b, a);
  if (!end_is_stereogenic(graph, a, la) || !end_is_stereogenic(graph, b, lb)) return std::nullopt;
  DoubleBondStereo bond;
  bond.atom1 = a;
  bond.atom2 = b;
  const Index s1 = best_substituent(graph, a, la);
  const Index s2 = best_substituent(graph, b, lb);
  bond.high_priority_sub1 = s1;
  bond.high_priority_sub2 = s2;
  if (has_positions(positions, {s1, a, b, s2}))
    bond.configuration = double_bond_label(positions[s1], positions[a], positions[b], positions[s2]);
  return bond;
}

}  // namespace

StereoAnalysis analyze_stereo(const MolGraph& graph, std::span<const Vec3> positions) {
  StereoAnalysis result;
  for (size_t c = 0; c < graph.atom_count(); ++c)
    if (auto centre = stereocenter_at(graph, static_cast<Index>(c), positions))
      result.stereocenters.push_back(std::move(*centre));
  for (size_t e = 0; e < graph.bond_count(); ++e)
    if (auto bond = double_bond_at(graph, e, positions)) result.double_bonds.push_back(std::move(*bond));
  // The counts repeat the list sizes, so they are taken after both loops.
  result.n_stereocenters = result.stereocenters.size();
  result.n_double_bonds = result.double_bonds.size();
  return result;
}

}  // namespace tessanor::chem::stereo
