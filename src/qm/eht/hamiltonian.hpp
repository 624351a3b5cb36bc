#pragma once
// Wolfsberg–Helmholz Hamiltonian of the EHT valence basis.
#include <optional>
#include <span>

#include <Eigen/Dense>

#include "qm/eht/basis.hpp"

namespace tessanor::qm::eht::hamiltonian {

// The Wolfsberg–Helmholz constant used when the caller gives none.
inline constexpr double kDefaultK = 1.75;

// H_ii = VSIP_i (eV); H_ij = (K/2) · S_ij · (H_ii + H_jj) with K/2 = 0.875
// unless a custom K is given. The diagonal of S is not read.
Eigen::MatrixXd build_hamiltonian(std::span<const EhtBasisFunction> basis, const Eigen::MatrixXd& s,
                                  std::optional<double> k = std::nullopt);

}  // namespace tessanor::qm::eht::hamiltonian
