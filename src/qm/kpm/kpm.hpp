#pragma once
// Kernel polynomial method on the extended-Hückel matrices: density of states
// from exact Chebyshev trace moments of H, and Mulliken populations from a
// Chebyshev expansion of the zero-temperature density matrix.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "qm/eht/basis.hpp"

namespace tessanor::qm::kpm {

// Highest Chebyshev order kpm_dos accepts (each order costs one n × n product).
inline constexpr size_t kMaxOrder = 100000;
// Terms of the density-matrix expansion and steps of the chemical-potential bisection.
inline constexpr size_t kDensityTerms = 100;
inline constexpr size_t kBisectionSteps = 60;

struct KpmDosResult {
  std::vector<double> energies;   // eV, the fixed grid
  std::vector<double> total_dos;  // states / eV
  double e_min = 0.0;             // eV, window used
  double e_max = 0.0;
  size_t order = 0;
};

struct KpmMullikenResult {
  std::vector<double> mulliken_charges;     // e, one per input atom
  std::vector<double> orbital_populations;  // one per basis function
};

// DOS of the Hamiltonian matrix H (eV) alone. Fails for order 0 or above kMaxOrder.
// An empty H gives zero densities and NaN bounds.
std::expected<KpmDosResult, std::string> kpm_dos(const Eigen::MatrixXd& h, size_t order);

// Mulliken charges of the `n_atoms` input atoms with valence counts from
// `elements`; the chemical potential is bisected until the expansion holds
// `n_electrons`. Fails only when the overlap matrix cannot be decomposed.
std::expected<KpmMullikenResult, std::string> kpm_mulliken(std::span<const uint8_t> elements,
                                                           std::span<const eht::EhtBasisFunction> basis,
                                                           const Eigen::MatrixXd& s, const Eigen::MatrixXd& h,
                                                           double n_electrons);

}  // namespace tessanor::qm::kpm
