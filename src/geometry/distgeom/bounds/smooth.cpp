#include <stdexcept>

#include "base/platform/interrupt.hpp"
#include "geometry/distgeom/bounds/bounds.hpp"

namespace tessanor::geometry::distgeom::bounds {

bool triangle_smooth(BoundsMatrix& matrix, double tolerance) {
  if (matrix.values.size() != matrix.size * matrix.size)
    throw std::logic_error("triangle_smooth: bounds matrix is not square");
  const size_t n = matrix.size;
  double* v = matrix.values.data();
  // Element (a, b) with a < b is the upper bound of the pair, (b, a) the lower.
  const auto upper = [&](size_t a, size_t b) -> double& { return a < b ? v[a * n + b] : v[b * n + a]; };
  const auto lower = [&](size_t a, size_t b) -> double& { return a < b ? v[b * n + a] : v[a * n + b]; };
  for (size_t k = 0; k < n; ++k) {
    base::platform::check_interrupt();
    for (size_t i = 0; i < n; ++i) {
      if (i == k) continue;
      const double u_ik = upper(i, k);
      const double l_ik = lower(i, k);
      for (size_t j = i + 1; j < n; ++j) {
        if (j == k) continue;
        const double u_kj = upper(k, j);
        double& u = v[i * n + j];
        double& l = v[j * n + i];
        // Comparisons written so that a NaN candidate never wins.
        if (const double through_k = u_ik + u_kj; through_k < u) u = through_k;
        if (const double c1 = l_ik - u_kj; c1 > l) l = c1;
        if (const double c2 = lower(j, k) - u_ik; c2 > l) l = c2;
        if (l > u) {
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

}  // namespace tessanor::geometry::distgeom::bounds
