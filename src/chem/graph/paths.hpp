#pragma once
// Bounded breadth-first path searches on a molecular graph and the ideal bond
// angle at an atom that the distance bounds build their 1–3 distances from.
#include <cstddef>
#include <optional>

#include "chem/graph/molecule.hpp"

namespace tessanor::chem::graph {

using Index = MolGraph::Index;

// Bonds on the shortest path from `start` to `target` that does not pass
// through `avoid`, searching at most `depth_limit` bonds deep. Two bonded atoms
// always give 1, whatever `avoid` and the limit. Neighbours are taken in graph
// order, and `target` is recognised before `avoid` is skipped.
std::optional<size_t> shortest_path_avoiding(const MolGraph& g, Index start, Index target, Index avoid,
                                             size_t depth_limit);

// Bonds on the shortest path of at least two bonds from `start` to `target`
// that passes through neither excluded atom, at most `hop_limit` bonds long.
// For a bond (u, v), (u, v, u, v, L) gives the smallest ring through the bond
// minus one, for rings of up to L + 1 atoms.
std::optional<size_t> shortest_path_avoiding_two(const MolGraph& g, Index start, Index target, Index excluded_a,
                                                 Index excluded_b, size_t hop_limit);

// True when two neighbours of `atom` are bonded to each other: the atom lies
// in a three-membered ring.
bool in_three_membered_ring(const MolGraph& g, Index atom);

// True when `atom` has three neighbours and each pair of them is joined by a
// path of at most six bonds that passes through neither `atom` nor the third
// neighbour: the atom is a bridgehead of a bicycle whose three rings have at
// most eight atoms each (quinuclidine, tropane's C1, bicyclo[3.3.1]nonane),
// and points its third bond out of the cage. The rim of two fused rings
// (indolizine, pyrrolizine) passes through the fusion partner and does not
// count.
bool is_cage_bridgehead(const MolGraph& g, Index atom);

// Ideal angle a–centre–b in radians from the centre's hybridization and the
// small rings (up to eight atoms) that the pair and the centre's other
// neighbour pairs close. `centre` must be an atom of the graph.
double ideal_angle(const MolGraph& g, Index centre, Index a, Index b);

}  // namespace tessanor::chem::graph
