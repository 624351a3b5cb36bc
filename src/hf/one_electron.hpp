#pragma once
// One-electron integrals of the HF-3c basis: overlap, kinetic energy and
// nuclear attraction over contracted Cartesian s and p shells (bohr, hartree).
#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <Eigen/Dense>

#include "hf/basis.hpp"

namespace tessanor::hf::overlap_kin {

// Overlap and kinetic blocks of the shell pair (A, B), each nA·nB values stored
// row by row with A's component as the row: element (a, b) at a·nB + b.
std::pair<std::vector<double>, std::vector<double>> overlap_kinetic_matrices(const basis::HfShell& a,
                                                                             const basis::HfShell& b);

// S and T (n × n) from the blocks of every ordered shell pair.
std::pair<Eigen::MatrixXd, Eigen::MatrixXd> overlap_and_kinetic(std::span<const basis::HfShell> shells);

}  // namespace tessanor::hf::overlap_kin

namespace tessanor::hf::nuclear {

// V (n × n): attraction of every nucleus (charge Z as a float) at its bohr
// position.
Eigen::MatrixXd nuclear_attraction_matrix(std::span<const basis::HfShell> shells, std::span<const uint8_t> elements,
                                          std::span<const Vec3> positions_bohr);

}  // namespace tessanor::hf::nuclear
