#pragma once
// Electrostatic potential of EHT Mulliken point charges on a regular grid
// around the molecule: V = Σ q_A / r_A in atomic units (e/bohr), r_A floored
// at 0.1 Å so that points on a nucleus stay finite.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "base/platform/types.hpp"

namespace tessanor::properties::esp {

// Largest grid accepted: 2²⁷ points (1 GiB of values).
inline constexpr size_t kMaxGridPoints = size_t{1} << 27;

struct GridGeometry {
  Vec3 origin{};      // Å
  double spacing = 0.5;  // Å, the value used
  std::array<size_t, 3> dims{};
};

struct EspGrid {
  std::vector<double> values;  // (i_x · n_y + i_y) · n_z + i_z, e/bohr
  Vec3 origin{};               // Å
  double spacing = 0.5;        // Å
  std::array<size_t, 3> dims{};
};

// The grid box: the atoms' bounding box widened by the padding on every side.
// A spacing that is not positive becomes 0.5 Å, a negative padding 0. Refuses
// a non-finite spacing or padding and a grid above kMaxGridPoints points.
std::expected<GridGeometry, std::string> grid_geometry(std::span<const Vec3> positions, double spacing,
                                                       double padding);

// Potential of the given charges (e) at the first charges.size() positions;
// the grid must respect kMaxGridPoints (grid_geometry's grids do).
std::vector<double> potential_on_grid(const GridGeometry& grid, std::span<const double> charges,
                                      std::span<const Vec3> positions);

// The grid of grid_geometry filled with the potential of the EHT Mulliken
// charges of the molecule with this total charge (they sum to it); errors are
// grid_geometry's texts, then the EHT solver's.
std::expected<EspGrid, std::string> compute_esp_grid(std::span<const uint8_t> elements,
                                                     std::span<const Vec3> positions, double spacing,
                                                     double padding, int64_t charge = 0);

}  // namespace tessanor::properties::esp
