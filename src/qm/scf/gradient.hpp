#pragma once
// Analytic nuclear gradients of the closed-shell Gaussian-basis energies
// (restricted Hartree–Fock, HF-3c's Hartree–Fock part, and the Coulomb part of
// Kohn–Sham), written in the converged density P and the energy-weighted
// density W = ½ P F P alone, so that any electron count the SCF was run for is
// covered:
//   dE/dR = dV_nn/dR + Σ P dH/dR − Σ W dS/dR + ½ Σ Γ d(μν|λσ)/dR,
//   Γ_μνλσ = P_μν P_λσ − x·¼ (P_μλ P_νσ + P_μσ P_νλ)
// (x = 1 for Hartree–Fock, 0 for a pure functional). The integral derivatives
// come from the library's one Obara–Saika kernel, each Gaussian's centre
// derivative being 2α times the function one quantum higher minus n times the
// one below. Positions in bohr, gradients in hartree/bohr, 3 values per atom.
#include <cstdint>
#include <span>
#include <vector>

#include <Eigen/Dense>

#include "base/platform/types.hpp"
#include "qm/scf/shells.hpp"

namespace tessanor::qm::scf::gradient {

// W = ½ P F P: for a self-consistent closed-shell P = 2 Σ_occ c cᵀ and
// F c = ε S c, this is 2 Σ_occ ε c cᵀ.
Eigen::MatrixXd energy_weighted_density(const Eigen::MatrixXd& density, const Eigen::MatrixXd& fock);

// Gradient of Σ_{A<B} Z_A Z_B / R_AB over pairs farther apart than 1e-10 bohr,
// as one_electron::nuclear_repulsion counts them.
std::vector<double> nuclear_repulsion_gradient(std::span<const uint8_t> elements, std::span<const Vec3> positions);

// Σ_μν P_μν dH_μν/dR − W_μν dS_μν/dR, H = T + V over the nuclei of `elements`
// and `positions` (the operator's own centres included). Rows of shell pairs
// on the pool, partial gradients summed in row order.
std::vector<double> one_electron_gradient(std::span<const Shell> shells, std::span<const uint8_t> elements,
                                          std::span<const Vec3> positions, const Eigen::MatrixXd& density,
                                          const Eigen::MatrixXd& energy_weighted);

// ½ Σ Γ d(μν|λσ)/dR over the unique quartets (eight-fold symmetry, the fourth
// centre by translational invariance) with the list's own Schwarz and
// primitive screening, so that it is the gradient of the energy as computed.
// Fixed chunks of bra pairs on the pool, summed in chunk order; the interrupt
// is polled per bra pair. `n_atoms` sizes the result.
std::vector<double> two_electron_gradient(std::span<const Shell> shells, size_t n_atoms,
                                          const Eigen::MatrixXd& density, double exchange_scale);

// The whole closed-shell Hartree–Fock gradient from a converged density and
// its Fock matrix.
std::vector<double> hartree_fock_gradient(std::span<const Shell> shells, std::span<const uint8_t> elements,
                                          std::span<const Vec3> positions, const Eigen::MatrixXd& density,
                                          const Eigen::MatrixXd& fock);

}  // namespace tessanor::qm::scf::gradient
