#pragma once
// Distance bounds of distance geometry: for every pair of atoms a lower and an
// upper bound on their distance in ångström, and the triangle smoothing that
// makes them consistent.
#include <cstddef>
#include <vector>

namespace tessanor::geometry::distgeom::bounds {

// An n × n row-major table. For atoms i < j the element (i, j) above the
// diagonal is the upper bound and the element (j, i) below it the lower bound;
// the diagonal holds 0 and is never read. The accessors take the pair in either
// order.
struct BoundsMatrix {
  size_t size = 0;
  std::vector<double> values;

  // Every upper bound 1000.0, every lower bound and the diagonal 0.0.
  static BoundsMatrix unset(size_t n) {
    BoundsMatrix m{n, std::vector<double>(n * n, 0.0)};
    for (size_t i = 0; i < n; ++i)
      for (size_t j = i + 1; j < n; ++j) m.values[i * n + j] = 1000.0;
    return m;
  }

  double upper(size_t i, size_t j) const { return values[i < j ? i * size + j : j * size + i]; }
  double lower(size_t i, size_t j) const { return values[i < j ? j * size + i : i * size + j]; }
  double& upper(size_t i, size_t j) { return values[i < j ? i * size + j : j * size + i]; }
  double& lower(size_t i, size_t j) { return values[i < j ? j * size + i : i * size + j]; }
};

// Tightens the bounds in place with the triangle inequality (u(i,j) ≤
// u(i,k) + u(k,j); l(i,j) ≥ l(i,k) − u(k,j)) over every triple. Returns false at
// the first pair whose lower bound exceeds its upper bound, unless the excess
// is below `tolerance` as a fraction of the lower bound, in which case the upper
// bound is raised to the lower one. On false the matrix is left partly smoothed.
bool triangle_smooth(BoundsMatrix& matrix, double tolerance);

}  // namespace tessanor::geometry::distgeom::bounds
