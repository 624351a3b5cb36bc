#pragma once
// Periodic metal–organic frameworks from a named net: one metal atom on every
// node, one two-carbon linker centred on and aligned with every edge, in a
// cubic cell, optionally replicated into a supercell.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessanor::geometry::materials {

enum class NodeGeometry : uint8_t { Linear = 0, Trigonal = 1, Tetrahedral = 2, SquarePlanar = 3, Octahedral = 4 };

using Triple = std::array<double, 3>;

struct ConnectionPoint {
  std::string label;
  Triple position;   // Å
  Triple direction;  // unit vector
};

struct BuildingUnit {
  std::string name;
  std::vector<uint8_t> elements;
  std::vector<Triple> positions;  // Å, in the unit's own frame
  std::vector<ConnectionPoint> connection_points;

  // Appends a connection point with the direction normalised; a direction of
  // length 1e-12 or less becomes (0, 0, 1).
  void add_connection_point(const Triple& position, const Triple& direction, std::string_view label);
};

struct TopologyEdge {
  size_t from = 0;
  size_t to = 0;
  std::array<int32_t, 3> cell_offset{};  // `to` lies in the home cell displaced by this
};

struct FrameworkTopology {
  std::string name;
  std::vector<Triple> nodes;  // fractional
  std::vector<TopologyEdge> edges;
};

struct CrystalStructure {
  size_t num_atoms = 0;
  std::vector<uint8_t> elements;
  std::vector<Triple> frac_coords;
  std::vector<Triple> cart_coords;  // Å
  std::vector<std::string> labels;  // "node_{}" or "linker_{}"
  std::array<Triple, 3> lattice{};  // one lattice vector per row, Å
};

// The geometry by its exact lower-case name, or nothing.
std::optional<NodeGeometry> parse_node_geometry(std::string_view name);

// "metal_node": the metal at the origin with one "metal" connection point per
// direction of the geometry.
BuildingUnit metal_node_unit(uint8_t metal, NodeGeometry geometry);

// "linear_linker": two carbons 1.4 Å apart on the x axis, centred.
BuildingUnit linear_linker_unit();

// "pcu", "dia" or "sql", or nothing.
std::optional<FrameworkTopology> named_topology(std::string_view name);

// The largest supercell factor: the atom count grows with its cube.
inline constexpr size_t kMaxSupercell = 32;

}  // namespace tessanor::geometry::materials

namespace tessanor::geometry::materials::assembly {

// Errors, in the order tested: "Unknown geometry: {}", "Unknown topology: {}",
// "supercell must be <= 32", "lattice_a must be finite and non-zero", and
// "lattice_a {} gives non-finite coordinates". A supercell of 0 or 1 is the
// single cell; a negative lattice_a is used as it comes. Fractional
// coordinates are not wrapped into the cell.
std::expected<CrystalStructure, std::string> assemble_framework(std::string_view topology, uint8_t metal,
                                                                std::string_view geometry, size_t supercell,
                                                                double lattice_a);

}  // namespace tessanor::geometry::materials::assembly
