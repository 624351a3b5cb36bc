#pragma once
// One-electron integrals over normalised contracted s and p shells by the
// Obara–Saika recurrences: overlap, kinetic energy, nuclear attraction, their
// assembly into the core Hamiltonian, and the nuclear repulsion energy.
// Atomic units.
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <Eigen/Dense>

#include "base/platform/types.hpp"
#include "qm/scf/shells.hpp"

namespace tessanor::qm::scf {

struct CoreMatrices {
  Eigen::MatrixXd overlap;           // S
  Eigen::MatrixXd kinetic;           // T
  Eigen::MatrixXd nuclear;           // V (attraction, negative definite)
  Eigen::MatrixXd core_hamiltonian;  // H = T + V
  size_t n_basis = 0;
};

namespace one_electron {

// Overlap and kinetic blocks of the shell pair (A, B), each n_A·n_B values
// row by row with A's component as the row (element (a, b) at a·n_B + b).
std::pair<std::vector<double>, std::vector<double>> overlap_kinetic_block(const Shell& a, const Shell& b);

// ⟨a|Σ_C −Z_C/|r − C||b⟩ block of the shell pair, laid out as above.
std::vector<double> nuclear_block(const Shell& a, const Shell& b, std::span<const uint8_t> elements,
                                  std::span<const Vec3> positions);

// S, T, V and H over the shells, the nuclei being the first
// min(|elements|, |positions|) atoms with charge Z. Exactly symmetric.
CoreMatrices build_core_matrices(std::span<const Shell> shells, std::span<const uint8_t> elements,
                                 std::span<const Vec3> positions);

// Σ_{A<B} Z_A Z_B / |R_A − R_B| (bohr, hartree) over pairs farther apart
// than 1e-10 bohr (the drivers refuse coinciding atoms first).
double nuclear_repulsion(std::span<const uint8_t> elements, std::span<const Vec3> positions);

}  // namespace one_electron
}  // namespace tessanor::qm::scf
