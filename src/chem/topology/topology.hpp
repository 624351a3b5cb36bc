#pragma once
// Transition-metal coordination centres of a 3D structure: ligands by a
// covalent-radius cutoff, geometry by the best match of the metal-to-ligand
// directions with ideal direction sets.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "base/platform/types.hpp"

namespace tessanor::chem::topology {

enum class CoordinationGeometry : uint8_t {
  Linear = 0,
  Trigonal = 1,
  Tetrahedral = 2,
  SquarePlanar = 3,
  TrigonalBipyramidal = 4,
  Octahedral = 5,
  Unknown = 6,
};

// "Linear", "Trigonal", "Tetrahedral", "SquarePlanar", "TrigonalBipyramidal",
// "Octahedral", "Unknown"
const char* name(CoordinationGeometry geometry);

struct MetalCoordinationCenter {
  size_t atom_index = 0;
  uint8_t element = 0;
  std::vector<size_t> ligand_indices;  // ascending
  size_t coordination_number = 0;
  CoordinationGeometry geometry = CoordinationGeometry::Unknown;
  double geometry_score = 0.0;  // 1 for a perfect match, in [0, 1]
};

struct TopologyAnalysisResult {
  std::vector<MetalCoordinationCenter> metal_centers;  // ascending atom order
  std::vector<std::string> warnings;
};

inline constexpr char kNoMetalWarning[] = "No transition-metal centers detected for topology analysis.";

// Scandium to zinc, yttrium to cadmium, hafnium to mercury.
bool is_transition_metal(uint8_t element);

// The least total cost Σ(1 − u·R e) over all one-to-one assignments of the
// ligand directions u to the ideal directions e, each assignment taken after
// the proper rotation R that best superposes the ideal set on the ligand
// directions, so the result does not depend on the orientation of the input.
// `ideal` must have as many directions as there are ligands.
double match_ideal_directions(std::span<const Vec3> directions, std::span<const Vec3> ideal);

// Fails only when a transition metal is present and the positions do not
// cover every atom.
std::expected<TopologyAnalysisResult, std::string> topology_analysis(std::span<const uint8_t> elements,
                                                                     std::span<const Vec3> positions);

}  // namespace tessanor::chem::topology
