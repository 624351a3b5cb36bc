#pragma once
// A molecular orbital sampled on a regular box-shaped grid around the atoms.
#include <array>
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "base/platform/types.hpp"
#include "qm/eht/basis.hpp"

namespace tessanor::qm::eht::volume {

// Largest grid a caller may ask for (2^27 points, 512 MiB of values).
inline constexpr double kMaxGridPoints = 134217728.0;

struct VolumetricGrid {
  std::vector<float> values;  // point (ix, iy, iz) at (ix · ny + iy) · nz + iz
  Vec3 origin{};              // ångström, position of point (0, 0, 0)
  double spacing = 0.0;       // ångström
  std::array<size_t, 3> dims{};
};

// Grid dimensions for the atoms' bounding box widened by `padding` on every
// side: ⌈(max − min + 2·padding)/spacing⌉ + 1 points per axis (negative
// ceilings count as 0). Fails for a spacing that is not positive and finite,
// a non-finite padding, no atoms or non-finite positions, and for grids above
// kMaxGridPoints points.
std::expected<std::array<size_t, 3>, std::string> grid_dims(std::span<const Vec3> positions_angstrom,
                                                            double spacing, double padding);

// Samples orbital `mo_index` (column of the coefficient rows, one row per
// basis function) on the grid of grid_dims. Also fails when `mo_index` is not
// below the number of orbitals or the rows do not match the basis.
std::expected<VolumetricGrid, std::string> orbital_grid(std::span<const EhtBasisFunction> basis,
                                                        std::span<const std::vector<double>> coefficients,
                                                        size_t mo_index, std::span<const Vec3> positions_angstrom,
                                                        double spacing, double padding);

}  // namespace tessanor::qm::eht::volume
