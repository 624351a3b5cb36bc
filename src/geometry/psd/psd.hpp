#pragma once
// Two operations on square matrices given as flat lists: the projection onto
// the positive-semidefinite cone and the Frobenius distance.
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Dense>

namespace tessanor::geometry::psd {

inline constexpr const char* kLengthMessage = "matrix flat length must equal dim*dim";

// dim·dim, or nullopt when the product overflows (no list can have that length).
std::optional<size_t> flat_length(size_t dim);

// V diag(max(λ, 0)) Vᵀ of the row-major matrix read as symmetric from its
// lower triangle (the diagonal included), returned column by column. Fails with
// kLengthMessage when the length is not dim·dim, and with the solver's message
// for a matrix holding a value that is not finite. dim 0 gives an empty list.
std::expected<std::vector<double>, std::string> psd_projection(std::span<const double> matrix, size_t dim);

}  // namespace tessanor::geometry::psd

namespace tessanor::geometry::psd {

// √(Σ (A_ij − B_ij)²): the Frobenius distance (no manifold metric); equal shapes.
double psd_distance(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b);

}  // namespace tessanor::geometry::psd
