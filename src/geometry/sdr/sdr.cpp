/*
 * Finds 3D coordinates for a set of pair distances by alternating two steps on a Gram matrix.
 * sdr_embed starts from the double-centred matrix of the squared distances, then repeatedly
 * projects it onto the positive-semidefinite matrices and nudges it towards the target distances,
 * until the relative change falls below the tolerance or the iterations run out. A last projection
 * is followed by the extraction of three axes. Solver failures on the way show up as NaN matrices
 * and coordinates, not as an error return.
 */
#include "geometry/sdr/sdr.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/platform/interrupt.hpp"
#include "base/platform/linalg.hpp"
#include "base/platform/sort.hpp"

namespace tessanor::geometry::sdr::projection {

namespace {
constexpr const char* kNotFinite = "SDR matrix is not finite";
}

PsdProjection project_psd(const Eigen::MatrixXd& a) {
  // Averaging with the transpose removes any asymmetry before the symmetric solver sees the
  // matrix.
  const Eigen::MatrixXd s = 0.5 * (a + a.transpose());
  auto eig = s.allFinite() ? base::platform::symmetric_eigen(s, kNotFinite)
                           : std::expected<base::platform::EigenPairs, std::string>(std::unexpected(kNotFinite));
  if (!eig) {
    // In sdr_embed the NaN makes the residual NaN, which is never below the tolerance, so the loop
    // runs on to its iteration limit without converging.
    return {Eigen::MatrixXd::Constant(a.rows(), a.cols(), std::numeric_limits<double>::quiet_NaN()), 0};
  }
  PsdProjection out;
  Eigen::VectorXd lambda = eig->values;
  for (Eigen::Index i = 0; i < lambda.size(); ++i) {
    if (lambda(i) < 0.0) {
      lambda(i) = 0.0;
      ++out.clamped;
    }
  }
  const Eigen::MatrixXd vd = eig->vectors * lambda.asDiagonal();
  out.matrix = vd * eig->vectors.transpose();
  return out;
}

}  // namespace tessanor::geometry::sdr::projection

namespace tessanor::geometry::sdr {
namespace {

using Eigen::Index;
using Eigen::MatrixXd;

constexpr const char* kNotFinite = "SDR matrix is not finite";

Index at(size_t i) { return static_cast<Index>(i); }

// Double-centred Gram matrix of the squared distances (classical scaling).
MatrixXd gram_matrix(std::span<const DistancePair> pairs, size_t n) {
  // Pairs that are not listed keep a squared distance of 0, and of a pair listed twice the last
  // distance counts.
  MatrixXd d = MatrixXd::Zero(at(n), at(n));
  for (const DistancePair& p : pairs) {
    const double d2 = p.distance * p.distance;
    d(at(p.i), at(p.j)) = d2;
    d(at(p.j), at(p.i)) = d2;
  }
  const double nn = static_cast<double>(n);
  const Eigen::VectorXd row_mean = d.rowwise().sum() / nn;
  const Eigen::RowVectorXd col_mean = d.colwise().sum() / nn;
  const double mean = d.sum() / (nn * nn);
  MatrixXd g(at(n), at(n));
  // Two atoms 2 apart: row, column and overall means are all 2, giving 1 on the diagonal and −1
  // off it. The implied squared distance is 1 + 1 + 2 = 4, as asked.
  for (Index j = 0; j < at(n); ++j)
    for (Index i = 0; i < at(n); ++i) g(i, j) = -0.5 * (d(i, j) - row_mean(i) - col_mean(j) + mean);
  return g;
}

// Moves the implied squared distance of every pair towards its target; the
// divisor 6 (the exact correction would use 4) under-relaxes each step.
void correct_distances(MatrixXd& y, std::span<const DistancePair> pairs) {
  for (const DistancePair& p : pairs) {
    const Index i = at(p.i), j = at(p.j);
    const double d2 = p.distance * p.distance;
    const double c = y(i, i) + y(j, j) - 2.0 * y(i, j);
    // Target and current distance are both zero, so there is nothing to correct.
    if (std::abs(d2) < 1e-15 && std::abs(c) < 1e-15) continue;
    // The four updates change c by 4·delta, two thirds of the gap: with d2 = 4 and c = 1, delta is
    // 0.5 and c becomes 3. Pairs are handled in turn, so one sharing an atom with an earlier pair
    // sees its changes.
    const double delta = (d2 - c) / 6.0;
    y(i, i) += delta;
    y(j, j) += delta;
    y(i, j) -= delta;
    y(j, i) -= delta;
  }
}

// Coordinates from the three largest eigenpairs of the projected Gram matrix.
std::vector<double> extract_coordinates(const MatrixXd& p, size_t n) {
  std::vector<double> coords(3 * n, 0.0);
  auto eig = p.allFinite() ? base::platform::symmetric_eigen(p, kNotFinite)
                           : std::expected<base::platform::EigenPairs, std::string>(std::unexpected(kNotFinite));
  if (!eig) {
    coords.assign(3 * n, std::numeric_limits<double>::quiet_NaN());
    return coords;
  }
  // Largest first; negating keeps NaN last and ties in the solver's order.
  const Eigen::VectorXd negated = -eig->values;
  const std::vector<size_t> order =
      base::platform::stable_ascending_order(std::span<const double>(negated.data(), static_cast<size_t>(negated.size())));
  // With fewer than three atoms the missing axes keep the zeros coords was filled with.
  const size_t axes = std::min<size_t>(3, order.size());
  // An eigenvalue within the solver's round-off (n·ε·λ_max) of zero is zero:
  // a planar or linear set of distances then gives exactly planar or linear
  // coordinates, whichever BLAS kernel ran, instead of a noise axis.
  const double largest = order.empty() ? 0.0 : eig->values(at(order[0]));
  const double zero_below = static_cast<double>(n) * std::numeric_limits<double>::epsilon() * std::max(largest, 0.0);
  for (size_t k = 0; k < axes; ++k) {
    const double lambda = eig->values(at(order[k]));
    const double s = lambda > zero_below ? std::sqrt(lambda) : 0.0;
    // Scaling by √λ makes the dot products of the coordinates reproduce the part of the Gram
    // matrix these axes carry.
    for (size_t a = 0; a < n; ++a) coords[3 * a + k] = s * eig->vectors(at(a), at(order[k]));
  }
  return coords;
}

double max_distance_error(std::span<const double> coords, std::span<const DistancePair> pairs) {
  double worst = 0.0;
  for (const DistancePair& p : pairs) {
    const double dx = coords[3 * p.i] - coords[3 * p.j];
    const double dy = coords[3 * p.i + 1] - coords[3 * p.j + 1];
    const double dz = coords[3 * p.i + 2] - coords[3 * p.j + 2];
    const double err = std::abs(std::sqrt(dx * dx + dy * dy + dz * dz) - p.distance);
    if (err > worst) worst = err;
  }
  return worst;
}

// A matrix that is not finite or that the solver rejects counts as 0.
size_t count_below(const MatrixXd& g, double threshold) {
  if (!g.allFinite()) return 0;
  auto eig = base::platform::symmetric_eigen(g, kNotFinite);
  if (!eig) return 0;
  size_t count = 0;
  for (Index i = 0; i < eig->values.size(); ++i)
    if (eig->values(i) < threshold) ++count;
  return count;
}

}  // namespace

std::expected<SdrResult, std::string> sdr_embed(std::span<const DistancePair> pairs, size_t n_atoms,
                                                size_t max_iterations, double tolerance) {
  // Checked before any matrix is indexed, and before the empty case, so a pair given with n_atoms
  // = 0 is an error.
  for (const DistancePair& p : pairs) {
    if (p.i >= n_atoms) return std::unexpected(fmt::format("atom index {} out of range for n_atoms {}", p.i, n_atoms));
    if (p.j >= n_atoms) return std::unexpected(fmt::format("atom index {} out of range for n_atoms {}", p.j, n_atoms));
  }
  if (n_atoms > kMaxAtoms) return std::unexpected(fmt::format("n_atoms must be <= {}", kMaxAtoms));

  SdrResult out;
  out.num_atoms = n_atoms;
  if (n_atoms == 0) return out;

  const MatrixXd g = gram_matrix(pairs, n_atoms);
  MatrixXd x = g;
  SdrConvergence& conv = out.convergence;
  // The condition only guards against a limit of 0, which leaves x at the starting matrix;
  // otherwise the loop ends through its breaks.
  while (max_iterations > 0) {
    base::platform::check_interrupt();
    const ::tessanor::geometry::sdr::projection::PsdProjection proj = ::tessanor::geometry::sdr::projection::project_psd(x);
    MatrixXd y = proj.matrix;
    correct_distances(y, pairs);
    const double diff = (y - x).norm();
    const double scale = y.norm();
    // The change is taken relative to the size of y, except when y is practically zero and the
    // division would be meaningless.
    const double residual = scale <= 1e-15 ? diff : diff / scale;
    ++conv.iterations;
    // A running total over the iterations, not a number of distinct eigenvalues.
    conv.neg_eigenvalues_removed += proj.clamped;
    conv.final_residual = residual;
    x = std::move(y);
    if (residual < tolerance) {
      conv.converged = true;
      break;
    }
    if (conv.iterations == max_iterations) break;
  }

  // The loop leaves x after a distance correction, which can bring negative eigenvalues back, so
  // it is projected once more.
  const MatrixXd p = ::tessanor::geometry::sdr::projection::project_psd(x).matrix;
  out.coords = extract_coordinates(p, n_atoms);
  out.max_distance_error = max_distance_error(out.coords, pairs);
  // Counted on the starting matrix g, not on the iterated x, so it describes the input distances;
  // the small negative threshold ignores round-off around zero.
  out.retries_avoided = count_below(g, -1e-8);
  return out;
}

}  // namespace tessanor::geometry::sdr
