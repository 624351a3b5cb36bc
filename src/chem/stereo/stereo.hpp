#pragma once
// Stereocentres (R/S) and stereogenic double bonds (E/Z) of a molecule. The
// elements are found from the graph and the CIP ranking alone; labels come
// from atom positions when they are given. Stereo marks written in the SMILES
// are not read.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform/types.hpp"
#include "chem/graph/molecule.hpp"

namespace tessanor::chem::stereo {

struct Stereocenter {
  size_t atom_index = 0;
  uint8_t element = 0;
  std::vector<size_t> substituent_indices;  // highest CIP priority first
  std::vector<size_t> priorities;           // 1, 2, 3, 4
  std::optional<std::string> configuration;  // "R", "S", or absent
};

struct DoubleBondStereo {
  size_t atom1 = 0;  // first endpoint of the bond
  size_t atom2 = 0;
  std::optional<std::string> configuration;  // "E", "Z", or absent
  std::optional<size_t> high_priority_sub1;  // best neighbour of atom1 other than atom2
  std::optional<size_t> high_priority_sub2;
};

struct StereoAnalysis {
  std::vector<Stereocenter> stereocenters;  // ascending atom index
  std::vector<DoubleBondStereo> double_bonds;  // ascending bond index
  size_t n_stereocenters = 0;
  size_t n_double_bonds = 0;
};

// `positions` (Å, by atom index) may be empty, shorter or longer than the
// atom count: a label is given only when every atom it uses has a position.
StereoAnalysis analyze_stereo(const MolGraph& graph, std::span<const Vec3> positions);

}  // namespace tessanor::chem::stereo

namespace tessanor::chem::stereo {

// Parses the SMILES and analyses it with the flat coordinates (x0, y0, z0, …
// in the parsed atom order; empty for none). Errors: the parser's message,
// "coords length must be a multiple of 3", or "coords length {} != 3 * {}
// atoms = {}" (every coordinate message starts with "coords length").
std::expected<stereo::StereoAnalysis, std::string> stereo_analysis(std::string_view smiles,
                                                                    std::span<const double> coords);

inline constexpr char kCoordsMultipleOf3[] = "coords length must be a multiple of 3";

}  // namespace tessanor::chem::stereo
