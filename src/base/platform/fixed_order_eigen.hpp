#pragma once
// The symmetric eigen-solver of the seeded drivers (embedding, refinement,
// conformer search): plain loops in one fixed order, no BLAS, no LAPACK. Its
// bits follow the build alone, never the BLAS kernel or the CPU it runs on,
// so an embedding's decisions (which eigenvectors, their signs, whether an
// attempt is kept) are the same everywhere. symmetric_eigen (linalg.hpp)
// stays the solver of the electronic-structure methods, whose matrices are
// large and whose results only have to agree to rounding.
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace tessanor::base::platform {

// The `count` largest eigenpairs of a symmetric matrix, the largest first.
struct LeadingEigenPairs {
  std::vector<double> values;                // descending
  std::vector<std::vector<double>> vectors;  // unit length, largest component positive
};

// `a` is the order-n matrix row by row (only the lower triangle is read).
// Householder reduction to tridiagonal form, its eigenvalues by implicit QL
// with Wilkinson shifts, each wanted vector by inverse iteration on the
// tridiagonal matrix (orthogonalised within a cluster of close values) and
// back-transformed. Fails with `not_finite_message` on a value that is not
// finite, and with a message when QL does not converge. A broken size (a not
// n², count > n) is an exception.
std::expected<LeadingEigenPairs, std::string> fixed_order_leading_eigenpairs(std::span<const double> a, size_t n,
                                                                             size_t count,
                                                                             const std::string& not_finite_message);

}  // namespace tessanor::base::platform
