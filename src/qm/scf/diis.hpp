#pragma once
// Pulay's DIIS (Chem. Phys. Lett. 73, 393 (1980)) for the restricted SCF and
// the Kohn–Sham driver: a sliding window of Fock matrices with their
// commutator errors F P S − S P F, extrapolated by the unbounded B-matrix
// solve. (The HF-3c loop keeps a DIIS of its own in src/qm/hf/.)
#include <cstddef>
#include <optional>
#include <vector>

#include <Eigen/Dense>

namespace tessanor::qm::scf::diis {

struct Diis {
  std::vector<Eigen::MatrixXd> fock_history;   // oldest first
  std::vector<Eigen::VectorXd> error_history;  // column-major flattened errors, oldest first
  size_t max_size = 0;

  static Diis with_capacity(size_t max_size);
};

// Largest entry of a newest error, relative to max(1, largest Fock entry),
// below which the newest Fock matrix is taken as self-consistent and nothing
// is extrapolated (rounding noise of F·P·S is about n·1e-16 of that scale).
inline constexpr double kNegligibleError = 1e-11;

// Stores F with its error F·P·S − S·P·F, evicting the oldest pair when the
// window is full. A window of size 0 stores nothing.
void push(Diis& diis, const Eigen::MatrixXd& fock, const Eigen::MatrixXd& density, const Eigen::MatrixXd& overlap);

// Stores F with an error its caller has formed (PM3's orthogonal basis:
// F·P − P·F), evicting as push does.
void push_error(Diis& diis, const Eigen::MatrixXd& fock, const Eigen::MatrixXd& error);

// Σ c_i F_i with Σ c_i = 1 minimising |Σ c_i e_i|; nothing with fewer than two
// pairs, when the newest error is negligible (see kNegligibleError), or when
// the LU factor of the bordered B matrix has an exactly zero pivot.
std::optional<Eigen::MatrixXd> extrapolate(const Diis& diis);

// Solves A x = b by LU with partial (row) pivoting; nothing when a pivot is
// exactly 0.0. The DIIS solve, exposed for its tests.
std::optional<Eigen::VectorXd> lu_solve(Eigen::MatrixXd a, Eigen::VectorXd b);

}  // namespace tessanor::qm::scf::diis
