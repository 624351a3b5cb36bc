#pragma once
// Pulay's DIIS (Chem. Phys. Lett. 73, 393 (1980)) for the restricted SCF and
// the Kohn–Sham driver: a sliding window of Fock matrices with their
// commutator errors F P S − S P F, extrapolated by the unbounded B-matrix
// solve. (The HF-3c loop keeps a DIIS of its own in src/hf/.)
#include <cstddef>
#include <optional>
#include <vector>

#include <Eigen/Dense>

namespace tessanor::scf {

struct Diis {
  std::vector<Eigen::MatrixXd> fock_history;   // oldest first
  std::vector<Eigen::VectorXd> error_history;  // column-major flattened errors, oldest first
  size_t max_size = 0;

  static Diis with_capacity(size_t max_size);
};

namespace diis {

// Stores F with its error F·P·S − S·P·F, evicting the oldest pair when the
// window is full. A window of size 0 stores nothing.
void push(Diis& diis, const Eigen::MatrixXd& fock, const Eigen::MatrixXd& density, const Eigen::MatrixXd& overlap);

// Σ c_i F_i with Σ c_i = 1 minimising |Σ c_i e_i|; nothing with fewer than two
// pairs or when the LU factor of the bordered B matrix has an exactly zero
// pivot.
std::optional<Eigen::MatrixXd> extrapolate(const Diis& diis);

// Solves A x = b by LU with partial (row) pivoting; nothing when a pivot is
// exactly 0.0. The DIIS solve, exposed for its tests.
std::optional<Eigen::VectorXd> lu_solve(Eigen::MatrixXd a, Eigen::VectorXd b);

}  // namespace diis
}  // namespace tessanor::scf
