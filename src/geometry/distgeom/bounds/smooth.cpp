#include <algorithm>
#include <stdexcept>
#include <vector>

#include "base/platform/interrupt.hpp"
#include "geometry/distgeom/bounds/bounds.hpp"

namespace tessanor::geometry::distgeom::bounds {

// Element (a, b) with a < b is the upper bound of the pair, (b, a) the lower.
// The sweep over pairs (i, j > i) for one k walks row i of the upper bounds
// and, from a transposed copy, of the lower ones, and reads the pairs with k
// from a copy of row k: none of them changes while k is the pivot (i and j
// skip k). Read in place, the lower bounds and half of row k lay a row apart
// each: a polyene of 50 marks (208 atoms) spent 12 % of its embedding here,
// and the share grows with the atom count. Each pair sees the comparisons of
// the plain loop in its order, so the bits are the same.
bool triangle_smooth(BoundsMatrix& matrix, double tolerance) {
  if (matrix.values.size() != matrix.size * matrix.size)
    throw std::logic_error("triangle_smooth: bounds matrix is not square");
  const size_t n = matrix.size;
  double* v = matrix.values.data();
  std::vector<double> lower(n * n);  // lower[i * n + j], i < j: the lower bound of (i, j)
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) lower[i * n + j] = v[j * n + i];
  const auto write_back = [&] {
    for (size_t i = 0; i < n; ++i)
      for (size_t j = i + 1; j < n; ++j) v[j * n + i] = lower[i * n + j];
  };
  std::vector<double> upper_k(n), lower_k(n);  // the bounds of (k, j)
  for (size_t k = 0; k < n; ++k) {
    base::platform::check_interrupt();
    for (size_t j = 0; j < n; ++j) {
      upper_k[j] = k < j ? v[k * n + j] : v[j * n + k];
      lower_k[j] = k < j ? lower[k * n + j] : lower[j * n + k];
    }
    for (size_t i = 0; i < n; ++i) {
      if (i == k) continue;
      const double u_ik = upper_k[i];
      const double l_ik = lower_k[i];
      double* const u_row = v + i * n;
      double* const l_row = lower.data() + i * n;
      // Pairs (i, j) for j in [from, to); false at a pair whose bounds cross.
      const auto sweep = [&](size_t from, size_t to) {
        for (size_t j = from; j < to; ++j) {
          const double u_kj = upper_k[j];
          double& u = u_row[j];
          double& l = l_row[j];
          // Comparisons written so that a NaN candidate never wins (and
          // without branches: minsd and maxsd keep the second operand).
          const double through_k = u_ik + u_kj, c1 = l_ik - u_kj, c2 = lower_k[j] - u_ik;
          u = through_k < u ? through_k : u;
          l = c1 > l ? c1 : l;
          l = c2 > l ? c2 : l;
          if (l > u) {
            if (tolerance > 0.0 && l > 1e-6 && (l - u) / l < tolerance) {
              u = l;
            } else {
              return false;
            }
          }
        }
        return true;
      };
      if (!sweep(i + 1, std::max(i + 1, k)) || !sweep(std::max(i + 1, k + 1), n)) {
        write_back();
        return false;
      }
    }
  }
  write_back();
  return true;
}

}  // namespace tessanor::geometry::distgeom::bounds
