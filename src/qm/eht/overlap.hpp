#pragma once
// Overlap matrix of the EHT valence basis, each pair from the shared STO-nG
// overlap routine (qm/wavefunction/sto_ng), on the expansions of that module's
// table.
#include <span>

#include <Eigen/Dense>

#include "qm/eht/basis.hpp"

namespace tessanor::qm::eht::overlap {

// S over the basis (column-major, symmetric). The diagonal is exactly 1; the
// contractions are not renormalised, so off-diagonal values use the tabulated
// coefficients as they are. An empty basis gives a 0 × 0 matrix.
Eigen::MatrixXd build_overlap_matrix(std::span<const EhtBasisFunction> basis);

}  // namespace tessanor::qm::eht::overlap
