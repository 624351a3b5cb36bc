#pragma once
// Overlap matrix of the EHT valence basis from analytic Gaussian integrals.
#include <span>

#include <Eigen/Dense>

#include "qm/eht/basis.hpp"

namespace tessanor::qm::eht::overlap {

// S over the basis (column-major, symmetric). The diagonal is exactly 1; the
// contractions are not renormalised, so off-diagonal values use the tabulated
// coefficients as they are. An empty basis gives a 0 × 0 matrix.
Eigen::MatrixXd build_overlap_matrix(std::span<const EhtBasisFunction> basis);

// One-dimensional overlap I(l1, l2) of (x − A)^l1 (x − B)^l2 about the product
// centre P, without the Gaussian prefactor (Obara–Saika recurrence);
// pa = P − A, pb = P − B, gamma = sum of the two exponents.
double overlap_1d(unsigned l1, unsigned l2, double pa, double pb, double gamma);

}  // namespace tessanor::qm::eht::overlap
