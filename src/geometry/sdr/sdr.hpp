#pragma once
// Embedding from interatomic distances by semidefinite relaxation: the
// double-centred Gram matrix of the squared distances is alternately projected
// onto the positive-semidefinite cone and corrected towards the requested
// distances; coordinates come from its three largest eigenpairs (classical
// multidimensional scaling on the relaxed Gram matrix).
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Dense>

namespace tessanor::geometry::sdr::projection {

struct PsdProjection {
  Eigen::MatrixXd matrix;
  size_t clamped = 0;  // eigenvalues below 0 set to 0
};

// P = V diag(max(λ, 0)) Vᵀ of ½(A + Aᵀ). A matrix holding a value that is not
// finite has no decomposition: its projection is all NaN with no count, so that
// non-finite input propagates instead of stopping the caller.
PsdProjection project_psd(const Eigen::MatrixXd& a);

}  // namespace tessanor::geometry::sdr::projection

namespace tessanor::geometry::sdr {

// Most atoms an embedding accepts: it holds several n × n matrices.
inline constexpr size_t kMaxAtoms = 10000;

struct DistancePair {
  size_t i = 0;
  size_t j = 0;
  double distance = 0.0;  // Å
};

struct SdrConvergence {
  size_t iterations = 0;
  bool converged = false;
  double final_residual = 1.0;
  size_t neg_eigenvalues_removed = 0;
};

struct SdrResult {
  std::vector<double> coords;  // x0, y0, z0, x1, … (Å)
  size_t num_atoms = 0;
  SdrConvergence convergence;
  double max_distance_error = 0.0;  // Å
  size_t retries_avoided = 0;       // eigenvalues of the initial Gram matrix below −1e-8
};

// Fails with "atom index {} out of range for n_atoms {}" for the first pair
// (in input order) naming an atom not below n_atoms, and with
// "n_atoms must be <= 10000" above the cap; both before any work.
std::expected<SdrResult, std::string> sdr_embed(std::span<const DistancePair> pairs, size_t n_atoms,
                                                size_t max_iterations, double tolerance);

}  // namespace tessanor::geometry::sdr
