#pragma once
// The dense symmetric eigen-solver of the electronic-structure methods. Every
// method and every consumer of their matrices calls these two functions; they
// run LAPACK's divide-and-conquer drivers with single-threaded BLAS, so
// parallelism stays on the pool and results do not depend on the thread
// count. Their last bits follow the BLAS kernel: the seeded drivers, whose
// decisions must not, use fixed_order_eigen.hpp instead.
#include <expected>
#include <string>

#include <Eigen/Dense>

namespace tessanor::base::platform {

// Eigenpairs in ascending order of value (NaN-safe stable order), vectors as
// columns, each normalised (for the generalised problem: Bᵀ-normalised,
// Vᵀ B V = 1).
struct EigenPairs {
  Eigen::VectorXd values;
  Eigen::MatrixXd vectors;
};

// How symmetric_eigen runs. Driver: dsyevd's own calls, one after another,
// with its bits. Pooled: from order 256 on, the reduction to tridiagonal form
// runs as steps on the pool, per column the product of the trailing matrix
// with the reflector and per panel the trailing update, both in column blocks
// fixed by the order alone (tridiagonal_reduction.hpp); the back-
// transformation applies the panels to column blocks on the pool, and the
// tridiagonal matrix is solved by divide and conquer with its halves and
// merges on the pool (tridiagonal_eigen.hpp): the same bits for every thread
// count, within round-off of the driver's.
enum class EigenSchedule { Driver, Pooled };

// A = V diag(w) Vᵀ for symmetric A (only the lower triangle is read). Fails
// with `not_finite_message` when A or the result holds a value that is not a
// finite number, and with a LAPACK message when the driver does not converge.
std::expected<EigenPairs, std::string> symmetric_eigen(const Eigen::MatrixXd& a, const std::string& not_finite_message,
                                                       EigenSchedule schedule = EigenSchedule::Driver);

// A V = B V diag(w) for symmetric A and symmetric positive-definite B. Fails
// as symmetric_eigen does, and with "overlap matrix is not positive definite"
// when B is not.
std::expected<EigenPairs, std::string> generalized_symmetric_eigen(const Eigen::MatrixXd& a,
                                                                   const Eigen::MatrixXd& b,
                                                                   const std::string& not_finite_message);

// The one-time BLAS set-up the functions here run on first use (kernel
// choice, one thread). It edits the process environment, so a program that
// may call them from several threads runs it first, before any thread starts.
void prepare_blas();

// A · op(B) with op(B) = B or Bᵀ, through BLAS dgemm (several times Eigen's
// product at these sizes without wider vector instructions). Large products
// run on the pool in fixed tiles (column blocks, row blocks when tall), each
// a single-threaded dgemm over the whole inner dimension: the result is the
// same for every thread count.
// The shapes must agree (an exception otherwise: a broken invariant).
Eigen::MatrixXd multiply(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b, bool transpose_b = false);

}  // namespace tessanor::base::platform
