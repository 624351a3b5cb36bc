#pragma once
// Atom-centred quadrature grid of the Kohn–Sham code: Becke's radial map on
// Gauss–Chebyshev nodes, an angular set per shell, and size-adjusted Becke
// cell weights (A. D. Becke, J. Chem. Phys. 88, 2547 (1988)).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/platform/types.hpp"

namespace tessanor::qm::dft {

struct GridPoint {
  double x = 0.0, y = 0.0, z = 0.0;  // bohr
  double weight = 0.0;               // radial × angular × Becke
  size_t atom = 0;                   // atom the point was generated around
};

namespace grid {

// (x, y, z, w): a unit vector and its weight in steradians.
using AngularPoint = std::array<double, 4>;

// Lebedev's 26-point set (V. I. Lebedev, Zh. Vychisl. Mat. Mat. Fiz. 15, 48
// (1975)): axes, cube corners, edge midpoints; exact for polynomials to degree 7.
std::vector<AngularPoint> lebedev_26();

// Level 0: six axis points; 1: Lebedev 26; 2: Lebedev directions plus 84
// spiral points, equal weights; 3 and above: 302-point Fibonacci spiral.
std::vector<AngularPoint> angular_set(uint8_t level);

// Radial shells per atom of a level: 50, 75, 100, 150.
size_t radial_shells(uint8_t level);

// Becke's radial-map midpoint radius of an element, bohr (1.5 Å beyond Ar).
double radial_scale(uint8_t z);

// Every point of every atom, atom by atom, shell by shell (outermost first),
// angular point by angular point; points with |weight| ≤ 1e-30 are dropped.
// `elements` and `positions` (bohr) have the same length.
std::vector<GridPoint> build_molecular_grid(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                            uint8_t level);

}  // namespace grid

namespace becke {

// Size-adjustment radius of an element, bohr (1.5 Å for the unlisted ones).
double size_radius(uint8_t z);

// The atom pairs of a molecule with what the cell function needs of them
// (distance and size adjustment), computed once for all grid points.
struct Cells {
  struct Pair {
    size_t b, c;
    double distance;    // bohr
    double adjustment;  // Becke's a_bc, clamped to [−½, ½]
  };
  std::vector<Vec3> positions;
  std::vector<Pair> pairs;  // b < c, coinciding atoms left out

  Cells(std::span<const uint8_t> elements, std::span<const Vec3> positions);
  // Normalised cell weight of point p for atom `atom`; `scratch` holds two
  // vectors of the atom count between calls.
  double weight(const Vec3& p, size_t atom, std::vector<double>& scratch) const;
  // d ln w/dR of that weight for every atom (3 values per atom, added into
  // `out`, scaled by `scale`), the point moving with `atom` as the grid's
  // points do. Nothing where the weight is 0 or the normalisation has
  // vanished (the weight is then a constant).
  void add_log_weight_gradient(const Vec3& p, size_t atom, double scale, std::vector<double>& scratch,
                               std::span<double> out) const;
};

// Normalised Becke cell weight of point p (bohr) for atom `atom`.
double becke_weight(const Vec3& p, size_t atom, std::span<const uint8_t> elements, std::span<const Vec3> positions);

}  // namespace becke
}  // namespace tessanor::qm::dft
