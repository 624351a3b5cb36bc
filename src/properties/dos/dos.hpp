#pragma once
// Densities of states: a unit-area Gaussian c · exp(−a (E − ε)²) per orbital,
// every orbital weighted 1 (no occupation or spin factor).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "qm/eht/basis.hpp"

namespace tessanor::properties::dos {

// Largest energy grid accepted from a caller.
inline constexpr uint64_t kMaxPoints = 10'000'000;

// Σ_{i<m} c · exp(−a (E − ε_i)²) at every grid energy, each sum started at
// −0.0 (m = 0 gives −0.0). Grid chunks run on the pool.
std::vector<double> total_dos_curve(std::span<const double> grid, std::span<const double> orbital_energies, size_t m,
                                    double c, double a);

// Mulliken weights of orbital k on each atom, normalised to sum 1 unless the
// raw sum is at most 1e-12 in magnitude.
std::vector<double> orbital_atom_weights(size_t k, size_t n_atoms, std::span<const qm::eht::EhtBasisFunction> basis,
                                         const std::vector<std::vector<double>>& coefficients,
                                         const Eigen::MatrixXd& s);

// Σ_{i<m} weights[i][atom] · c · exp(−a (E − ε_i)²) at every grid energy.
std::vector<double> atom_projected_dos(size_t atom, std::span<const double> grid, size_t m,
                                       const std::vector<std::vector<double>>& weights,
                                       std::span<const double> orbital_energies, double c, double a);

struct DosResult {
  std::vector<double> energies;   // eV
  std::vector<double> total_dos;  // states per eV
  double sigma = 0.0;             // eV
};

// Refuses a width that is not a positive finite number and a grid above
// kMaxPoints points.
std::expected<void, std::string> check_arguments(double sigma, uint64_t n_points);

// E_k = e_min + k · (e_max − e_min) / max(n − 1, 1), k = 0 … n − 1.
std::vector<double> energy_grid(double e_min, double e_max, size_t n_points);

// The Gaussian DOS of the first m orbital energies with width sigma (eV).
DosResult gaussian_dos(std::span<const double> orbital_energies, size_t m, double sigma, double e_min, double e_max,
                       size_t n_points);

}  // namespace tessanor::properties::dos
