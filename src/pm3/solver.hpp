#pragma once
// The library's reduced PM3 model: a closed-shell SCF in an s/sp valence
// basis with the PM3 element parameters, one-centre two-electron terms, one
// point-charge-like two-centre integral per atom pair acting on the atomic
// electron populations, resonance integrals proportional to a 1s Slater
// overlap, the PM3 core–core repulsion and a heat of formation from atomic
// reference energies. It omits the core attraction and two-centre exchange
// of published PM3, so its energies are not PM3 heats of formation.
// Positions in Å, energies in eV, heat of formation in kcal/mol.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "platform/types.hpp"

namespace tessanor::pm3 {

struct Pm3Result {
  std::vector<double> orbital_energies;  // eV, ascending
  std::vector<double> mulliken_charges;  // per atom, core charge − population
  double electronic_energy = 0.0;        // eV
  double nuclear_repulsion = 0.0;        // eV
  double total_energy = 0.0;             // eV
  double heat_of_formation = 0.0;        // kcal/mol
  size_t n_basis = 0;
  size_t n_electrons = 0;
  double homo_energy = 0.0;  // eV
  double lumo_energy = 0.0;  // eV
  double gap = 0.0;          // eV
  size_t scf_iterations = 0;
  bool converged = false;
};

std::expected<Pm3Result, std::string> compute_pm3(std::span<const uint8_t> elements, std::span<const Vec3> positions);

namespace solver {

struct BasisFunction {
  size_t atom = 0;
  uint8_t l = 0;  // 0 s, 1 p
  uint8_t m = 0;
};

struct Pm3SolverState {
  Pm3Result result;
  Eigen::MatrixXd density;
  Eigen::MatrixXd coefficients;  // column k: orbital k, ascending energy
  std::vector<double> orbital_energies;
  std::vector<BasisFunction> basis;
  size_t n_occ = 0;
};

// Closed shells only: an odd electron count, or more electron pairs than
// orbitals, is refused.
std::expected<Pm3SolverState, std::string> solve_pm3(std::span<const uint8_t> elements,
                                                     std::span<const Vec3> positions);

// Overlap of two normalised 1s Slater functions with exponents ζ_a, ζ_b
// (bohr⁻¹) at distance r (bohr), clamped to [−1, 1].
double slater_1s_overlap(double zeta_a, double zeta_b, double r_bohr);

// Row μ of the two-electron matrix G: the one-centre terms of μ's atom on
// density P, plus the two-centre potential V_μ on the diagonal.
std::vector<double> fock_row(size_t mu, std::span<const BasisFunction> basis, std::span<const uint8_t> elements,
                             const Eigen::MatrixXd& p, std::span<const double> v);

// Energy of the free atom in this model, eV.
double atom_reference_energy(uint8_t z);

}  // namespace solver
}  // namespace tessanor::pm3
