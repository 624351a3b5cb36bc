/*
 * Turns a net name, a metal and a cell edge into a crystal. The names are resolved first, to a
 * node geometry and to a net of fractional nodes and edges. cell_atoms then places one copy of the
 * node unit per node and one copy of the linker unit per edge; it works in Å, because the units
 * are given in Å, and returns fractional positions. assemble_framework tiles these into the
 * supercell and derives the Cartesian coordinates from the final fractional ones and the final
 * lattice, so the two sets agree.
 */
#include "geometry/materials/assembly.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/platform/echo.hpp"

namespace tessanor::geometry::materials {
namespace {

using Matrix3 = std::array<Triple, 3>;

// Row-vector convention: cart = f · L, f = cart · L⁻¹.
Triple row_times(const Triple& f, const Matrix3& m) {
  // Sums the rows of m weighted by f, so with lattice vectors as rows f = (1, 0, 0) gives the
  // first lattice vector.
  return {f[0] * m[0][0] + f[1] * m[1][0] + f[2] * m[2][0], f[0] * m[0][1] + f[1] * m[1][1] + f[2] * m[2][1],
          f[0] * m[0][2] + f[1] * m[1][2] + f[2] * m[2][2]};
}

// The column-vector product m · v, which is the convention rotation_from_x builds its matrix for.
// Using row_times there would apply the transpose, which is the opposite rotation.
Triple times(const Matrix3& m, const Triple& v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// The general 3 × 3 inverse: adjugate times 1/det.
Matrix3 inverse(const Matrix3& m) {
  // The three cofactors of the first row serve twice: they expand the determinant and they form
  // the first column of the inverse.
  const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
  const double inv_det = 1.0 / det;
  Matrix3 r{};
  r[0][0] = c00 * inv_det;
  r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inv_det;
  r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inv_det;
  r[1][0] = c01 * inv_det;
  r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inv_det;
  r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inv_det;
  r[2][0] = c02 * inv_det;
  r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inv_det;
  r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inv_det;
  return r;
}

// Serves both as the cubic lattice of edge a and, with a = 1, as the unit matrix the rotation
// starts from.
Matrix3 scaled_identity(double a) { return {Triple{a, 0.0, 0.0}, Triple{0.0, a, 0.0}, Triple{0.0, 0.0, a}}; }

// The rotation turning the x axis into the unit vector u (Rodrigues, with the
// two parallel cases taken apart).
Matrix3 rotation_from_x(const Triple& u) {
  // Since u has length 1, its x component is the cosine of the angle between the x axis and u.
  const double c = u[0];
  // Near either parallel case the cross product below shrinks to nothing and k would tend to 0/0,
  // hence the early returns.
  if (c > 0.999999999999) return scaled_identity(1.0);
  // A half-turn about z. Negating x alone would also reach u, but as a reflection that swaps
  // handedness.
  if (c < -0.999999999999) return {Triple{-1.0, 0.0, 0.0}, Triple{0.0, -1.0, 0.0}, Triple{0.0, 0.0, 1.0}};
  // The cross product x × u: its direction is the rotation axis, its length the sine of the angle.
  const Triple v{0.0, -u[2], u[1]};
  const double k = (1.0 - c) / (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // Cross-product matrix of v; the result is I + vx + k·vx². For u = (0, 1, 0): c = 0, v = (0, 0,
  // 1), k = 1, and the first column becomes (0, 1, 0), which is where x is sent.
  const Matrix3 vx{Triple{0.0, -v[2], v[1]}, Triple{v[2], 0.0, -v[0]}, Triple{-v[1], v[0], 0.0}};
  Matrix3 r = scaled_identity(1.0);
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) {
      double vx2 = 0.0;
      for (size_t l = 0; l < 3; ++l) vx2 += vx[i][l] * vx[l][j];
      r[i][j] += vx[i][j] + k * vx2;
    }
  return r;
}

Triple add(const Triple& a, const Triple& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

// An atom of the single cell before tiling. The label carries the index of the node or edge it
// came from.
struct CellAtom {
  uint8_t element;
  Triple frac;
  std::string label;
};

// Node atoms come first, then linker atoms, each in the order of the net. With the units built
// below, "pcu" gives 1 + 3·2 = 7 atoms, "dia" 2 + 4·2 = 10 and "sql" 1 + 2·2 = 5.
std::vector<CellAtom> cell_atoms(const FrameworkTopology& net, const BuildingUnit& node, const BuildingUnit& linker,
                                 const Matrix3& lattice) {
  const Matrix3 inv = inverse(lattice);
  std::vector<CellAtom> atoms;
  for (size_t t = 0; t < net.nodes.size(); ++t) {
    const Triple centre = row_times(net.nodes[t], lattice);
    for (size_t i = 0; i < node.elements.size(); ++i)
      atoms.push_back({node.elements[i], row_times(add(centre, node.positions[i]), inv), fmt::format("node_{}", t)});
  }
  for (size_t e = 0; e < net.edges.size(); ++e) {
    const TopologyEdge& edge = net.edges[e];
    const Triple& to = net.nodes[edge.to];
    const Triple c_a = row_times(net.nodes[edge.from], lattice);
    // The offset selects the periodic image the edge ends on. In "pcu" both ends are node 0, so
    // without it the edge would have no length. With a = 10 and offset (1, 0, 0) the midpoint is
    // (5, 0, 0) and the carbons land at x = 4.3 and 5.7, fractional 0.43 and 0.57.
    const Triple c_b = row_times({to[0] + edge.cell_offset[0], to[1] + edge.cell_offset[1], to[2] + edge.cell_offset[2]},
                                 lattice);
    const Triple d{c_b[0] - c_a[0], c_b[1] - c_a[1], c_b[2] - c_a[2]};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // An edge without length has no direction to align a linker with, and the division below would
    // fail.
    if (length < 1e-12) continue;
    const Matrix3 r = rotation_from_x({d[0] / length, d[1] / length, d[2] / length});
    const Triple mid{(c_a[0] + c_b[0]) / 2, (c_a[1] + c_b[1]) / 2, (c_a[2] + c_b[2]) / 2};
    // Rotation comes before translation, so the linker turns about its own origin, which then
    // lands on the edge's midpoint.
    for (size_t i = 0; i < linker.elements.size(); ++i)
      atoms.push_back(
          {linker.elements[i], row_times(add(mid, times(r, linker.positions[i])), inv), fmt::format("linker_{}", e)});
  }
  return atoms;
}

}  // namespace

void BuildingUnit::add_connection_point(const Triple& position, const Triple& direction, std::string_view label) {
  const double length =
      std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
  // The comparison is also false for a NaN length, so such a direction takes the fallback too.
  const Triple unit = length > 1e-12 ? Triple{direction[0] / length, direction[1] / length, direction[2] / length}
                                     : Triple{0.0, 0.0, 1.0};
  connection_points.push_back({std::string(label), position, unit});
}

std::optional<NodeGeometry> parse_node_geometry(std::string_view name) {
  if (name == "linear") return NodeGeometry::Linear;
  if (name == "trigonal") return NodeGeometry::Trigonal;
  if (name == "tetrahedral") return NodeGeometry::Tetrahedral;
  if (name == "square_planar") return NodeGeometry::SquarePlanar;
  if (name == "octahedral") return NodeGeometry::Octahedral;
  return std::nullopt;
}

BuildingUnit metal_node_unit(uint8_t metal, NodeGeometry geometry) {
  // h is sin 120°, for the trigonal directions; s is 1/√3, which makes (±s, ±s, ±s) a unit vector.
  constexpr double h = 0.8660254037844386, s = 0.5773502691896258;
  std::vector<Triple> directions;
  switch (geometry) {
    case NodeGeometry::Linear: directions = {{1, 0, 0}, {-1, 0, 0}}; break;
    case NodeGeometry::Trigonal: directions = {{1, 0, 0}, {-0.5, h, 0}, {-0.5, -h, 0}}; break;
    case NodeGeometry::Tetrahedral: directions = {{s, s, s}, {s, -s, -s}, {-s, s, -s}, {-s, -s, s}}; break;
    case NodeGeometry::SquarePlanar: directions = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}; break;
    case NodeGeometry::Octahedral:
      directions = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
      break;
  }
  BuildingUnit unit{"metal_node", {metal}, {Triple{0, 0, 0}}, {}};
  for (const Triple& d : directions) unit.add_connection_point({0, 0, 0}, d, "metal");
  return unit;
}

BuildingUnit linear_linker_unit() {
  // The linker must lie along x and be centred on the origin, because cell_atoms turns the x axis
  // onto the edge and moves the origin to its midpoint.
  BuildingUnit unit{"linear_linker", {6, 6}, {Triple{-0.7, 0, 0}, Triple{0.7, 0, 0}}, {}};
  unit.add_connection_point({-1.4, 0, 0}, {-1, 0, 0}, "carboxylate");
  unit.add_connection_point({1.4, 0, 0}, {1, 0, 0}, "carboxylate");
  return unit;
}

std::optional<FrameworkTopology> named_topology(std::string_view name) {
  // Each edge is listed from one end only: the neighbour at −x is the +x edge of the cell before
  // it. Listing both would place two linkers on one edge.
  if (name == "pcu") return FrameworkTopology{"pcu", {{0, 0, 0}}, {{0, 0, {1, 0, 0}}, {0, 0, {0, 1, 0}}, {0, 0, {0, 0, 1}}}};
  if (name == "dia")
    return FrameworkTopology{"dia",
                             {{0, 0, 0}, {0.25, 0.25, 0.25}},
                             {{0, 1, {0, 0, 0}}, {0, 1, {-1, 0, 0}}, {0, 1, {0, -1, 0}}, {0, 1, {0, 0, -1}}}};
  if (name == "sql") return FrameworkTopology{"sql", {{0, 0, 0}}, {{0, 0, {1, 0, 0}}, {0, 0, {0, 1, 0}}}};
  return std::nullopt;
}

}  // namespace tessanor::geometry::materials

namespace tessanor::geometry::materials::assembly {

std::expected<CrystalStructure, std::string> assemble_framework(std::string_view topology, uint8_t metal,
                                                                std::string_view geometry, size_t supercell,
                                                                double lattice_a) {
  const auto node_geometry = parse_node_geometry(geometry);
  if (!node_geometry) return std::unexpected(fmt::format("Unknown geometry: {}", base::platform::echoed(geometry)));
  const auto net = named_topology(topology);
  if (!net) return std::unexpected(fmt::format("Unknown topology: {}", base::platform::echoed(topology)));
  // The atom count is s³ times the cell's: a bare integer must not overflow it.
  if (supercell > kMaxSupercell) return std::unexpected(fmt::format("supercell must be <= {}", kMaxSupercell));
  // Zero would make every fractional coordinate non-finite and drop every linker.
  if (!std::isfinite(lattice_a) || lattice_a == 0.0) return std::unexpected("lattice_a must be finite and non-zero");

  const std::vector<CellAtom> cell =
      cell_atoms(*net, metal_node_unit(metal, *node_geometry), linear_linker_unit(), scaled_identity(lattice_a));

  CrystalStructure out;
  if (supercell > 1) {
    const double s = static_cast<double>(supercell);
    // At the largest factor this is 32³ · 10 = 327680 atoms for "dia".
    const size_t n = supercell * supercell * supercell * cell.size();
    out.elements.reserve(n);
    out.frac_coords.reserve(n);
    out.labels.reserve(n);
    for (size_t i = 0; i < supercell; ++i)
      for (size_t j = 0; j < supercell; ++j)
        for (size_t k = 0; k < supercell; ++k)
          for (const CellAtom& a : cell) {
            out.elements.push_back(a.element);
            // Shifting by whole cells and dividing by s keeps the spacing in Å once the lattice is
            // s times longer. With s = 2 and a = 10, 0.43 in copy i = 1 becomes 0.715, and 0.715 ·
            // 20 = 14.3 = 4.3 + 10.
            out.frac_coords.push_back({(a.frac[0] + static_cast<double>(i)) / s,
                                       (a.frac[1] + static_cast<double>(j)) / s,
                                       (a.frac[2] + static_cast<double>(k)) / s});
            // Copies keep their label, so in a supercell "node_0" occurs once per copy and does
            // not identify a single atom.
            out.labels.push_back(a.label);
          }
    out.lattice = scaled_identity(lattice_a * s);
  } else {
    // A factor of 0 comes here as well and yields the single cell.
    for (const CellAtom& a : cell) {
      out.elements.push_back(a.element);
      out.frac_coords.push_back(a.frac);
      out.labels.push_back(a.label);
    }
    out.lattice = scaled_identity(lattice_a);
  }
  out.cart_coords.reserve(out.frac_coords.size());
  for (const Triple& f : out.frac_coords) out.cart_coords.push_back(row_times(f, out.lattice));
  // A tiny or huge lattice_a is finite yet overflows the fractional or the
  // Cartesian coordinates of the units it scales.
  const auto finite = [](const Triple& t) { return std::isfinite(t[0]) && std::isfinite(t[1]) && std::isfinite(t[2]); };
  if (!std::ranges::all_of(out.frac_coords, finite) || !std::ranges::all_of(out.cart_coords, finite))
    return std::unexpected(fmt::format("lattice_a {} gives non-finite coordinates", lattice_a));
  out.num_atoms = out.elements.size();
  return out;
}

}  // namespace tessanor::geometry::materials::assembly
