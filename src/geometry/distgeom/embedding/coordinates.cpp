#include "geometry/distgeom/embedding/coordinates.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "base/platform/checked.hpp"
#include "base/platform/env.hpp"
#include "base/platform/interrupt.hpp"
#include "base/platform/fixed_order_eigen.hpp"
#include "base/platform/numfmt.hpp"

namespace tessanor::geometry::distgeom::embedding::coordinates {

namespace detail {

// Four rows' sums side by side, each over j in ascending order: the bits of
// one row at a time, without each sum waiting on the row before.
void metric_times(const std::vector<double>& metric, size_t n, const std::vector<double>& v, std::vector<double>& w) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const double* row = &metric[i * n];
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (size_t j = 0; j < n; ++j) {
      const double vj = v[j];
      s0 += row[j] * vj;
      s1 += row[n + j] * vj;
      s2 += row[2 * n + j] * vj;
      s3 += row[3 * n + j] * vj;
    }
    w[i] = s0, w[i + 1] = s1, w[i + 2] = s2, w[i + 3] = s3;
  }
  for (; i < n; ++i) {
    double sum = 0.0;
    const double* row = &metric[i * n];
    for (size_t j = 0; j < n; ++j) sum += row[j] * v[j];
    w[i] = sum;
  }
}

}  // namespace detail

namespace {

bool debug_embed() { return base::platform::env_switch("DEBUG_EMBED"); }

void normalize(std::vector<double>& v) {
  double norm2 = 0.0;
  for (const double x : v) norm2 += x * x;
  if (norm2 > 0.0) {
    const double norm = std::sqrt(norm2);
    for (double& x : v) x /= norm;
  }
}

// Whether ‖M·v − λ·v‖ ≤ kPowerResidualTol · |λ| · ‖v‖.
bool is_eigenpair(const std::vector<double>& metric, size_t n, const std::vector<double>& v, double lambda) {
  std::vector<double> w(n);
  detail::metric_times(metric, n, v, w);
  double residual2 = 0.0, norm2 = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double r = w[i] - lambda * v[i];
    residual2 += r * r;
    norm2 += v[i] * v[i];
  }
  return std::sqrt(residual2) <= kPowerResidualTol * std::abs(lambda) * std::sqrt(norm2);
}

// The dominant eigenpair of `metric` by power iteration from `v`.
std::optional<double> dominant_eigenpair(const std::vector<double>& metric, size_t n,
                                         std::vector<double>& v) {
  std::vector<double> w(n);
  double previous = -1e10;
  for (int iteration = 0; iteration < 1000; ++iteration) {
    // Every 16 steps: one step of a drug-sized matrix costs about a poll.
    if (iteration % 16 == 0) base::platform::check_interrupt();
    detail::metric_times(metric, n, v, w);
    size_t largest = 0;
    for (size_t i = 1; i < n; ++i)
      if (std::abs(w[i]) > std::abs(w[largest])) largest = i;
    const double lambda = w[largest];
    if (std::abs(lambda) < 1e-10) return std::nullopt;
    for (size_t i = 0; i < n; ++i) v[i] = w[i] / lambda;
    if (std::abs(lambda - previous) < 0.001) return lambda;
    previous = lambda;
  }
  // The settling test above is absolute, so it asks a large molecule (|λ| in
  // the thousands of Å²) for a few parts in 10⁷, and two leading eigenvalues
  // within a percent of each other never get there in 1000 steps, though the
  // iterate is already an eigenvector to far better than a start needs.
  // Judged relative to |λ| instead, such an iterate is kept; one still
  // swinging between eigenvalues of opposite sign is not.
  if (is_eigenpair(metric, n, v, previous)) return previous;
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<EigenPair>> power_eigen_solver(std::vector<double> metric, size_t n,
                                                         size_t k, uint32_t base_seed) {
  if (metric.size() != n * n || k > n)
    throw std::logic_error("power_eigen_solver: metric matrix and eigenpair count disagree");
  std::vector<EigenPair> pairs;
  uint32_t seed = base_seed;
  for (size_t p = 0; p < k; ++p) {
    seed += static_cast<uint32_t>(p);
    MinstdRng start(seed);
    std::vector<double> v(n);
    for (double& x : v) x = start.next_double();
    normalize(v);
    const auto lambda = dominant_eigenpair(metric, n, v);
    if (!lambda) return std::nullopt;
    normalize(v);
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) metric[i * n + j] -= *lambda * v[i] * v[j];
    pairs.push_back({*lambda, std::move(v)});
  }
  return pairs;
}

std::optional<std::vector<EigenPair>> leading_eigenpairs(const std::vector<double>& metric, size_t n, size_t k) {
  if (metric.size() != n * n || k > n)
    throw std::logic_error("leading_eigenpairs: metric matrix and eigenpair count disagree");
  // The solver reads the lower triangle; a value that is not finite anywhere
  // is still no metric matrix.
  if (!std::all_of(metric.begin(), metric.end(), [](double x) { return std::isfinite(x); })) return std::nullopt;
  // The fixed-order solver, not LAPACK's: which eigenvectors come back, and
  // their signs, choose the start of the embedding, and they must not follow
  // the BLAS kernel or the CPU.
  const auto solved =
      base::platform::fixed_order_leading_eigenpairs(metric, n, k, "metric matrix has non-finite entries");
  if (!solved) return std::nullopt;
  std::vector<EigenPair> pairs;
  for (size_t p = 0; p < k; ++p) pairs.push_back({solved->values[p], solved->vectors[p]});
  return pairs;
}

std::optional<std::vector<double>> embed_from_bounds(const bounds::BoundsMatrix& bounds,
                                                     size_t dimension, MinstdRng& rng) {
  const size_t n = bounds.size;
  if (bounds.values.size() != n * n || dimension == 0)
    throw std::logic_error("embed_from_bounds: bounds matrix not square or no dimension");
  if (!base::platform::checked_mul(n, n) || !base::platform::checked_mul(n, dimension))
    throw std::length_error("embed_from_bounds: too many atoms");

  // Squared random distances, symmetric, zero diagonal.
  std::vector<double> d2(n * n, 0.0);
  double sum_d2 = 0.0;
  for (size_t i = 1; i < n; ++i) {
    for (size_t j = 0; j < i; ++j) {
      const double lower = bounds.lower(i, j);
      const double d = lower + (bounds.upper(i, j) - lower) * rng.next_double();
      d2[i * n + j] = d2[j * n + i] = d * d;
      sum_d2 += d * d;
    }
  }

  // Squared distances from the centroid. One near zero or below is no reason
  // to give up the draw: drawn distances need not fit any point set, and the
  // leading eigenvectors still give a start the minimiser pulls into its
  // bounds. In an extended chain the drawn distances grow with the separation
  // along it, which puts its middle atoms at the centroid (exactly so for
  // points on a line): an alkane or carotenoid of 90-100 atoms threw away
  // its first 20 draws on every seed and started from random boxes, several
  // times slower than the same chain a few atoms longer.
  const bool large = n > kDenseSolveAtomLimit;
  const double nd = static_cast<double>(n);
  const double mean = sum_d2 / (nd * nd);
  std::vector<double> d0(n);
  for (size_t i = 0; i < n; ++i) {
    double row = 0.0;
    for (size_t j = 0; j < n; ++j) row += d2[i * n + j];
    d0[i] = row / nd - mean;
  }

  std::vector<double> metric(n * n);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) metric[i * n + j] = (d0[i] + d0[j] - d2[i * n + j]) / 2.0;

  const size_t k = std::min(n, dimension);
  const auto base_seed = static_cast<uint32_t>(base::platform::saturating_cast<int32_t>(sum_d2 / nd));
  // The power iteration fails where two leading eigenvalues of opposite sign
  // are close in magnitude, as in a chain's draws; the dense solver then
  // answers as it does for a large molecule instead of losing the draw.
  auto pairs = large ? leading_eigenpairs(metric, n, k) : power_eigen_solver(metric, n, k, base_seed);
  if (!pairs && !large) pairs = leading_eigenpairs(metric, n, k);
  if (!pairs) {
    if (debug_embed())
      fmt::print(stderr, "    {} failed, n={}, ndim={}, seed={}\n", large ? "leading_eigenpairs" : "power_eigen_solver",
                 n, dimension, static_cast<int32_t>(base_seed));
    return std::nullopt;
  }

  // Scale of each eigenvector column; a negative eigenvalue marks a column to
  // fill at random.
  std::vector<double> scale(k);
  size_t zero_count = 0;
  for (size_t p = 0; p < k; ++p) {
    const double lambda = (*pairs)[p].value;
    if (lambda > kEigvalTol) {
      scale[p] = std::sqrt(lambda);
    } else if (std::abs(lambda) < kEigvalTol) {
      scale[p] = 0.0;
      ++zero_count;
    } else {
      scale[p] = -1.0;
    }
  }
  if (zero_count > 0 && n >= 4) {
    if (debug_embed()) {
      std::vector<double> values;
      for (const auto& pair : *pairs) values.push_back(pair.value);
      fmt::print(stderr, "    zero_eigs={}, eigenvalues: [{}]\n", zero_count,
                 fmt::join(values, ", "));
    }
    return std::nullopt;
  }

  std::vector<double> coords(n * dimension);
  for (size_t i = 0; i < n; ++i) {
    for (size_t p = 0; p < dimension; ++p) {
      coords[i * dimension + p] = p < k && scale[p] >= 0.0
                                      ? scale[p] * (*pairs)[p].vector[i]
                                      : 1.0 - 2.0 * rng.next_double();
    }
  }
  return coords;
}

std::vector<double> random_coordinates(size_t n, size_t dimension, MinstdRng& rng) {
  const auto count = base::platform::checked_mul(n, dimension);
  if (!count) throw std::length_error("random_coordinates: too many atoms");
  const double side = 2.0 * std::max(std::cbrt(static_cast<double>(n)), 2.5);
  std::vector<double> coords(*count);
  for (double& x : coords) x = side * (rng.next_double() - 0.5);
  return coords;
}

}  // namespace tessanor::geometry::distgeom::embedding::coordinates
