#pragma once
// Trial coordinates for distance geometry: the metric-matrix embedding of
// random distances drawn between the bounds (Crippen & Havel, "Distance
// Geometry and Molecular Conformation", 1988) with its leading eigenvectors from
// power iteration and deflation (from the dense symmetric solver above
// kDenseSolveAtomLimit atoms), and random coordinates in a box for when that
// keeps failing. Coordinates are flat n × D, atom-major: coordinate p of atom i
// at [i·D + p].
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/platform/rng.hpp"
#include "geometry/distgeom/bounds/bounds.hpp"

namespace tessanor::geometry::distgeom::embedding::coordinates {

using base::platform::MinstdRng;

// Threshold of the zero-eigenvalue test.
inline constexpr double kEigvalTol = 0.001;

// Largest residual ‖M·v − λ·v‖ / (|λ|·‖v‖) of an eigenpair kept when the power
// iteration has not settled to 1e-3 in 1000 steps.
inline constexpr double kPowerResidualTol = 1e-3;

// Molecules of more atoms than this take the metric matrix's largest
// eigenvalues from the library's dense symmetric solver at once; smaller ones
// try the power iteration first and turn to the dense solver when it fails.
// In a long chain the power iteration often failed (a negative eigenvalue
// near a positive one in magnitude) and took a fifth of the run in its 1000
// steps; at 98 atoms it cost an alkane a third more time than the dense
// solver, at 50 atoms a few percent of the run.
inline constexpr size_t kDenseSolveAtomLimit = 50;

struct EigenPair {
  double value = 0.0;
  std::vector<double> vector;  // unit length
};

// The k eigenpairs of largest magnitude of the symmetric n × n row-major
// `metric`, in the order found. Each start vector comes from a fresh MinstdRng
// seeded base_seed + 0, + 1, + 3, + 6 … (32-bit wrap-around). Fails when an
// iterate collapses (|λ| < 1e-10), or when λ has not settled to 1e-3 in 1000
// steps and the last iterate is no eigenpair to kPowerResidualTol either.
std::optional<std::vector<EigenPair>> power_eigen_solver(std::vector<double> metric, size_t n,
                                                         size_t k, uint32_t base_seed);

// The k largest eigenvalues (largest first) of the symmetric n × n row-major
// `metric` and their unit eigenvectors (largest entry positive), from the
// fixed-order dense solver: the same bits on every CPU and BLAS kernel. Fails
// when the matrix holds a value that is not a finite number or the solver
// fails.
std::optional<std::vector<EigenPair>> leading_eigenpairs(const std::vector<double>& metric, size_t n, size_t k);

// Coordinates in `dimension` columns from distances drawn uniformly between the
// bounds with `rng`; columns without a positive eigenvalue are filled with
// uniform values in (−1, 1]. Fails (no message; with DEBUG_EMBED set a
// diagnostic line goes to standard error) on an eigenvalue too close to zero
// for n ≥ 4, or when the eigenpairs cannot be found.
std::optional<std::vector<double>> embed_from_bounds(const bounds::BoundsMatrix& bounds,
                                                     size_t dimension, MinstdRng& rng);

// n atoms uniformly in a cube of edge 2·max(∛n, 2.5) centred on the origin,
// n·dimension draws.
std::vector<double> random_coordinates(size_t n, size_t dimension, MinstdRng& rng);

namespace detail {

// w = metric · v for the n × n row-major `metric` (w holding n numbers), each
// w[i] summed over j in ascending order from 0.0, as the plain loop gives it.
void metric_times(const std::vector<double>& metric, size_t n, const std::vector<double>& v, std::vector<double>& w);

}  // namespace detail

}  // namespace tessanor::geometry::distgeom::embedding::coordinates
