#include <algorithm>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/platform/interrupt.hpp"
#include "geometry/distgeom/bounds/bounds.hpp"

namespace tessanor::geometry::distgeom::bounds {
namespace {

// Row i of both bounds and the bounds of (i, k) and (k, j) for one pivot k.
struct RowThroughPivot {
  double* upper_i;        // upper bounds of (i, j), written
  double* lower_i;        // lower bounds of (i, j), written
  const double* upper_k;  // upper bounds of (k, j)
  const double* lower_k;  // lower bounds of (k, j)
  double upper_ik;
  double lower_ik;
};

// Pairs (i, j) for j in [from, to), in the order of the plain loop; false at
// the first pair whose bounds cross beyond the tolerance, the pairs after it
// left as they were. Comparisons written so that a NaN candidate never wins.
bool sweep_in_order(const RowThroughPivot& row, size_t from, size_t to, double tolerance) {
  double* const upper_i = row.upper_i;
  double* const lower_i = row.lower_i;
  const double* const upper_k = row.upper_k;
  const double* const lower_k = row.lower_k;
  const double u_ik = row.upper_ik, l_ik = row.lower_ik;
  for (size_t j = from; j < to; ++j) {
    const double u_kj = upper_k[j];
    double& u = upper_i[j];
    double& l = lower_i[j];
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
}

#if defined(__SSE2__)
// Two neighbouring pairs (i, j) and (i, j + 1) through the pivot, not yet
// stored. _mm_min_pd(a, b) is a < b ? a : b and _mm_max_pd(a, b) is
// a > b ? a : b, NaN included: the comparisons of sweep_in_order.
struct TwoPairs {
  __m128d upper;
  __m128d lower;
};

__m128d crossing(const TwoPairs& p) { return _mm_cmplt_pd(p.upper, p.lower); }
#endif

// The pairs of [from, to). Where SSE2 is there, two lanes at a time: each j
// is independent of the others (the bounds with k do not change while k is
// the pivot), so a block is computed without a branch and stored whole; a
// block with a crossing, where the tolerance and the stop need the order, is
// left as it was and goes through sweep_in_order. Eight pairs a step keep
// their bounds in registers until the crossing test, and the row's pointers
// sit in locals, which the stores cannot alias. On the 208-atom polyene this
// takes 41 % fewer instructions than the pairs one by one; the compiler's own
// vectorising of a plain block loop (GCC 12, -O2) kept the block in memory and
// took 14 % fewer. Elsewhere the pairs go one by one.
bool sweep(const RowThroughPivot& row, size_t from, size_t to, double tolerance) {
  size_t j = from;
#if defined(__SSE2__)
  double* const upper_i = row.upper_i;
  double* const lower_i = row.lower_i;
  const double* const upper_k = row.upper_k;
  const double* const lower_k = row.lower_k;
  const __m128d upper_ik = _mm_set1_pd(row.upper_ik), lower_ik = _mm_set1_pd(row.lower_ik);
  const auto two_pairs = [&](size_t at) {
    const __m128d u_kj = _mm_loadu_pd(upper_k + at);
    const __m128d through_k = _mm_add_pd(upper_ik, u_kj);
    const __m128d c1 = _mm_sub_pd(lower_ik, u_kj), c2 = _mm_sub_pd(_mm_loadu_pd(lower_k + at), upper_ik);
    return TwoPairs{_mm_min_pd(through_k, _mm_loadu_pd(upper_i + at)),
                    _mm_max_pd(c2, _mm_max_pd(c1, _mm_loadu_pd(lower_i + at)))};
  };
  const auto store = [&](size_t at, const TwoPairs& p) {
    _mm_storeu_pd(upper_i + at, p.upper);
    _mm_storeu_pd(lower_i + at, p.lower);
  };
  for (; to - j >= 8; j += 8) {
    const TwoPairs a = two_pairs(j), b = two_pairs(j + 2), c = two_pairs(j + 4), d = two_pairs(j + 6);
    if (_mm_movemask_pd(_mm_or_pd(_mm_or_pd(crossing(a), crossing(b)), _mm_or_pd(crossing(c), crossing(d)))) != 0) {
      if (!sweep_in_order(row, j, j + 8, tolerance)) return false;
      continue;
    }
    store(j, a);
    store(j + 2, b);
    store(j + 4, c);
    store(j + 6, d);
  }
  for (; to - j >= 2; j += 2) {
    const TwoPairs a = two_pairs(j);
    if (_mm_movemask_pd(crossing(a)) != 0) {
      if (!sweep_in_order(row, j, j + 2, tolerance)) return false;
      continue;
    }
    store(j, a);
  }
#endif
  return sweep_in_order(row, j, to, tolerance);
}

}  // namespace

// Element (a, b) with a < b is the upper bound of the pair, (b, a) the lower.
// The sweep over pairs (i, j > i) for one k walks row i of the upper bounds
// and, from a transposed copy, of the lower ones, and reads the pairs with k
// from a copy of row k: none of them changes while k is the pivot (i and j
// skip k). Read in place, the lower bounds and half of row k lay a row apart
// each: a polyene of 50 marks (208 atoms) spent 12 % of its embedding here,
// and the share grows with the atom count. Each pair sees the comparisons of
// the plain loop in its order, so the bits are the same, also those left
// behind where the bounds cross.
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
      const RowThroughPivot row{v + i * n, lower.data() + i * n, upper_k.data(), lower_k.data(), upper_k[i], lower_k[i]};
      if (!sweep(row, i + 1, std::max(i + 1, k), tolerance) || !sweep(row, std::max(i + 1, k + 1), n, tolerance)) {
        write_back();
        return false;
      }
    }
  }
  write_back();
  return true;
}

}  // namespace tessanor::geometry::distgeom::bounds
