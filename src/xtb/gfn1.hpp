#pragma once
// The library's reduced GFN1-style tight-binding single point: it starts from
// the simple tight-binding solver, regroups the basis into shells, runs its
// own shell-charge cycle with a shell-resolved Coulomb kernel and Broyden
// mixing, and adds a pairwise repulsion and a D3-like two-body dispersion
// with a small built-in C6 table. It is not published GFN1-xTB. Energies in
// eV, positions in Å.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "platform/types.hpp"

namespace tessanor::xtb::gfn1 {

struct Gfn1Result {
  std::vector<double> orbital_energies;  // eV, ascending, last pass
  double total_energy = 0.0;             // dispersion + electronic + repulsive, eV
  double repulsive_energy = 0.0;         // eV
  double dispersion_energy = 0.0;        // eV
  double electronic_energy = 0.0;        // eV, last pass
  size_t n_basis = 0;
  size_t n_electrons = 0;
  double homo_energy = 0.0;  // eV
  double lumo_energy = 0.0;  // eV
  double gap = 0.0;          // eV
  std::vector<double> mulliken_charges;
  std::vector<std::array<double, 3>> shell_charges;  // per atom, by l; 0 for an absent shell
  bool converged = false;
  size_t scc_iterations = 0;
};

// Closed shells only: an odd electron count is refused before the
// tight-binding start.
std::expected<Gfn1Result, std::string> solve_gfn1(std::span<const uint8_t> elements, std::span<const Vec3> positions);

// q_k = reference occupation_k − Σ over the functions μ of shell k of (P·S)_μμ.
std::vector<double> shell_charges(const Eigen::MatrixXd& p, const Eigen::MatrixXd& s,
                                  std::span<const size_t> shell_of_function,
                                  std::span<const double> reference_occupations);

// The dispersion and repulsion sums (eV); exposed for the tests.
double dispersion_energy(std::span<const uint8_t> elements, std::span<const Vec3> positions);
double repulsive_energy(std::span<const uint8_t> elements, std::span<const Vec3> positions);

// Shell-resolved Coulomb kernel element between shells of hardness η_k, η_l
// (eV) on different atoms at distance r (bohr).
double coulomb_kernel(double eta_k, double eta_l, double r_bohr);

}  // namespace tessanor::xtb::gfn1
