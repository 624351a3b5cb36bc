/*
 * Tightens pairwise distance bounds with the triangle inequality, trying each point k as an
 * intermediate for each pair i, j, in Floyd-Warshall order.
 */
#include <cmath>
#include <stdexcept>

#include "distgeom/bounds/bounds.hpp"

namespace tessanor::distgeom::bounds {

// Works in place; a false return means contradictory bounds and leaves the matrix partly smoothed.
bool triangle_smooth(BoundsMatrix& matrix, double tolerance) {
  if (matrix.values.size() != matrix.size * matrix.size)
    throw std::logic_error("triangle_smooth: bounds matrix is not square");
  const size_t n = matrix.size;
  for (size_t k = 0; k < n; ++k) {
    for (size_t i = 0; i < n; ++i) {
      if (i == k) continue;
      const double u_ik = matrix.upper(i, k);
      const double l_ik = matrix.lower(i, k);
      for (size_t j = i + 1; j < n; ++j) {
        if (j == k) continue;
        const double u_kj = matrix.upper(k, j);
        double& u = matrix.upper(i, j);
        double& l = matrix.lower(i, j);
        u = std::fmin(u, u_ik + u_kj);
        // fmax passes over a NaN candidate (for example inf − inf).
        l = std::fmax(std::fmax(l, l_ik - u_kj), matrix.lower(j, k) - u_ik);
        if (l > u) {
          // Small conflicts are closed by raising the upper bound: l = 2.0 and u = 1.9 differ by
          // 0.05 relative to l, so a tolerance of 0.1 accepts them.
          if (tolerance > 0.0 && l > 1e-6 && (l - u) / l < tolerance) {
            u = l;
          } else {
            return false;
          }
        }
      }
    }
  }
  return true;
}

}  // namespace tessanor::distgeom::bounds
