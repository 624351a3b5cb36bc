#pragma once
// The closed-shell Hartree–Fock iteration of HF-3c: canonical orthogonaliser,
// Fock build from the packed two-electron list, Pulay DIIS (SVD solve,
// coefficient cap, reset after a run of rising errors).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "hf/basis.hpp"

namespace tessanor::hf::fock {

// F = H + G(P) with G_ij = Σ_kl P_kl [(ij|kl) − ½(ik|jl)], read from the
// packed list in one sequential pass.
Eigen::MatrixXd build_fock(const Eigen::MatrixXd& h, const Eigen::MatrixXd& p, std::span<const double> eri);

// ½ Σ_ij P_ij (H_ij + F_ij).
double electronic_energy(const Eigen::MatrixXd& p, const Eigen::MatrixXd& h, const Eigen::MatrixXd& f);

}  // namespace tessanor::hf::fock

namespace tessanor::hf::scf {

struct RhfSettings {
  uint64_t max_iterations = 300;
  double energy_tolerance = 1e-8;       // hartree
  double commutator_tolerance = 1e-6;   // Frobenius norm of FPS − SPF
  uint64_t diis_size = 6;
  double level_shift = 0.0;  // hartree; a positive value raises the virtual space
};

struct RhfResult {
  std::vector<double> orbital_energies;  // hartree, ascending; m ≤ n entries
  Eigen::MatrixXd coefficients;          // n × m
  Eigen::MatrixXd density;               // n × n
  double electronic_energy = 0.0;        // hartree, without nuclear repulsion
  uint64_t iterations = 0;
  bool converged = false;
};

struct Orbitals {
  std::vector<double> energies;
  Eigen::MatrixXd coefficients;
};

// u vᵀ, built column by column.
Eigen::MatrixXd scale_columns(Eigen::VectorXd u, Eigen::VectorXd v);

// Canonical orthogonaliser: columns u_k/√λ_k of the overlap eigenvectors with
// λ_k > 1e-10·λ_max (n × m), so near-dependent directions leave no orbital.
std::expected<Eigen::MatrixXd, std::string> orthogonalizer(const Eigen::MatrixXd& s);

// Orbital energies (ascending) and C = X C′ of F′ = Xᵀ F X.
std::expected<Orbitals, std::string> diagonalize_fock(const Eigen::MatrixXd& f, const Eigen::MatrixXd& x);

// P = Σ_{k < n_occ} 2 c_k c_kᵀ.
Eigen::MatrixXd closed_shell_density(const Eigen::MatrixXd& c, size_t n_occ);

// Superposition of spherically averaged neutral-atom densities in the basis
// (each element's fractional-occupation atomic SCF), scaled to hold
// `n_electrons`: a start that leads the iteration to the ground state where
// the core guess settles on a higher solution.
std::expected<Eigen::MatrixXd, std::string> atomic_density_guess(std::span<const basis::HfShell> shells,
                                                                 std::span<const uint8_t> elements,
                                                                 const Eigen::MatrixXd& s, size_t n_electrons);

// The SCF loop. Without `initial_density` it starts from the core-Hamiltonian
// guess. Fails on matrices of different sizes or a list shorter than the
// basis needs, a non-finite orbital energy, and when the independent functions
// cannot hold the electron pairs.
std::expected<RhfResult, std::string> run_rhf(const Eigen::MatrixXd& h, const Eigen::MatrixXd& s,
                                              std::span<const double> eri, size_t n_electrons,
                                              const RhfSettings& settings,
                                              const std::optional<Eigen::MatrixXd>& initial_density = std::nullopt);

}  // namespace tessanor::hf::scf
