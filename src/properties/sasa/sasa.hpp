#pragma once
// Solvent-accessible surface areas by the Shrake–Rupley method: each atom gets
// a sphere of its surface radius plus the probe radius, a fixed set of test
// points is spread over it, and its exposed area is the sphere's area times
// the fraction of points that lie inside no other atom's sphere.
// A. Shrake, J. A. Rupley, J. Mol. Biol. 79, 351–371 (1973).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "base/platform/types.hpp"

namespace tessanor::properties::sasa {

// Test points per atom used by every caller.
inline constexpr size_t kNumPoints = 960;

struct SasaResult {
  double total_sasa = 0.0;          // Å², sum of atom_sasa in atom order
  std::vector<double> atom_sasa;    // Å² per atom
  double probe_radius = 0.0;        // Å, after snapping to 1.4
  size_t num_points = kNumPoints;   // test points per atom
};

// n unit vectors on a golden-angle spiral about the y axis: point 0 is
// (0, 1, 0) and point n − 1 is (0, −1, 0). n = 1 gives the single point
// (0, 1, 0), n = 0 nothing.
std::vector<Vec3> sphere_points(size_t n);

// Surface radius (Å) of atomic number z; 1.7 for every element without a row.
double vdw_radius(uint8_t z);

// Exposed area (Å²) of atom i: 4π·radii[i]² times the fraction of the points
// c_i + radii[i]·u that lie strictly inside no sphere (positions[j], radii[j])
// with j ≠ i. The plain all-pairs loop; `atom_areas` gives the same numbers
// faster. Needs i and every partner index valid in both lists.
double exposed_point_count(size_t i, std::span<const Vec3> positions, std::span<const double> radii,
                           std::span<const Vec3> points);

// exposed_point_count of every atom against the 960-point set, in atom order,
// computed in parallel over atoms with a per-atom neighbour list (every point
// gets the verdict of the all-pairs loop).
std::vector<double> atom_areas(std::span<const Vec3> positions, std::span<const double> radii);

// Refuses a probe radius that is negative, NaN or infinite (below −1.2 Å the
// sphere radii turn negative and the areas would still come out positive), or
// so large that the sphere areas of n_atoms atoms overflow a double.
std::expected<void, std::string> validate_probe_radius(double probe_radius, size_t n_atoms);

// SASA of a molecule with radii vdw_radius + probe. A probe within 1e-10 of
// 1.4 is taken as exactly 1.4. One position per element.
SasaResult compute_sasa(std::span<const uint8_t> elements, std::span<const Vec3> positions, double probe_radius);

}  // namespace tessanor::properties::sasa
