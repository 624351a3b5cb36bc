#pragma once
// The one closed-shell SCF loop of the Gaussian-basis methods. Restricted
// Hartree–Fock, HF-3c and Kohn–Sham are its clients: each hands it a Fock
// build (density → Fock matrix and energy) and its settings, and reads the
// outcome. The loop: Fock build → convergence test (energy change and the
// commutator F P S − S P F) → Pulay DIIS → virtual-level shift while far
// from self-consistency → diagonalisation in the orthogonalised basis →
// closed-shell density (optionally damped), with an interrupt check per cycle.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include <Eigen/Dense>

namespace tessanor::qm::scf::driver {

struct Settings {
  uint64_t max_iterations = 100;
  double energy_threshold = 1e-8;      // hartree, change of the energy between iterations
  double commutator_threshold = 1e-6;  // largest element of F P S − S P F
  size_t diis_size = 8;                // 0 switches DIIS off
  double level_shift = 0.0;            // hartree; the virtual space is raised by it …
  double level_shift_until = 0.0;      // … while the commutator exceeds this (0: in every cycle)
  double damping = 0.0;                // weight of the previous density when > 0
};

// What a client's Fock build returns for a density: the Fock matrix and the
// energy it counts (electronic, or total with whatever the client adds).
struct FockAndEnergy {
  Eigen::MatrixXd fock;
  double energy = 0.0;
};
using FockBuild = std::function<FockAndEnergy(const Eigen::MatrixXd& density)>;

struct Outcome {
  std::vector<double> orbital_energies;  // of the last diagonalisation, ascending
  Eigen::MatrixXd coefficients;          // n × m, column k belongs to orbital_energies[k], signs as
                                         // wavefunction::with_sign_convention fixes them
  Eigen::MatrixXd density;               // the density the energy and Fock matrix belong to
  Eigen::MatrixXd fock;                  // F(density), unshifted and unextrapolated
  double energy = 0.0;                   // the client's energy of `density`
  uint64_t iterations = 0;
  bool converged = false;
};

// Iterates from `guess` (n × n) with the orthogonaliser X (n × m, m ≥ n_occ).
// The guess is taken as not idempotent: its Fock matrix neither enters the
// DIIS history nor ends the loop. Without convergence the outcome holds the
// last density with its own Fock matrix and energy; with no iteration at all,
// the orbitals of the guess's Fock matrix. Fails only when an orbital energy
// is not a finite number (`not_finite_message`).
std::expected<Outcome, std::string> run(const Eigen::MatrixXd& overlap, const Eigen::MatrixXd& orthogonalizer,
                                        size_t n_occ, Eigen::MatrixXd guess, const Settings& settings,
                                        const FockBuild& build, const std::string& not_finite_message);

}  // namespace tessanor::qm::scf::driver
