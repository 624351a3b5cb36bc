#pragma once
// Closed-shell restricted Hartree–Fock in the minimal STO-3G basis: basis →
// one-electron matrices → packed two-electron list → atomic-density guess →
// the shared SCF loop with F = H + J − ½K → energies, frontier orbitals,
// Mulliken charges.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "qm/scf/basis.hpp"

namespace tessanor::qm::scf {

struct ScfConfig {
  uint64_t max_iterations = 100;
  double energy_threshold = 1e-8;      // hartree, change of the total energy
  double commutator_threshold = 1e-6;  // largest element of F P S − S P F
  uint64_t diis_size = 8;              // 0 switches DIIS off
  double level_shift = 0.0;            // hartree, raises the virtual space in every cycle when > 0
  double damping = 0.0;                // weight of the previous density when > 0
  bool gradient = false;               // true: fill ScfResult::gradient (nothing else changes)
};

// n basis functions, m ≤ n independent combinations of them (m = n unless the
// overlap is near-singular): m orbital energies and n × m coefficients.
struct ScfResult {
  std::vector<double> orbital_energies;  // hartree, ascending
  Eigen::MatrixXd coefficients;          // column k: orbital k
  Eigen::MatrixXd density;
  std::vector<double> mulliken_charges;
  Eigen::MatrixXd overlap;
  Eigen::MatrixXd fock;  // F of the final density
  double electronic_energy = 0.0;  // ½ Σ P (H + F) of the final density
  double nuclear_repulsion = 0.0;
  double total_energy = 0.0;
  double homo_energy = 0.0;                // 0.0 for fewer than two electrons
  std::optional<double> lumo_energy;       // absent when every orbital is occupied
  double gap_ev = 0.0;
  uint64_t scf_iterations = 0;
  uint64_t n_basis = 0;
  uint64_t n_electrons = 0;
  bool converged = false;
  // d total_energy / d position, hartree/bohr, x y z per atom, of the final
  // density; empty unless ScfConfig::gradient.
  std::vector<double> gradient;
};

namespace scf_loop {

// Atoms closer than this (bohr) are refused as coinciding.
inline constexpr double kCoincidentAtomsBohr = 0.1;

// The restricted SCF of `molecule` (positions in bohr). Refuses, before any
// integral: mismatched lists, no atoms, element 0, non-finite coordinates,
// coinciding atoms, a negative or odd electron count, no iterations and a
// basis too large for the in-memory integral list; after the overlap, more
// electron pairs than independent functions. A run that does not converge is no
// error: `converged` is false.
std::expected<ScfResult, std::string> run_scf(const QmMolecule& molecule, const ScfConfig& config);

}  // namespace scf_loop
}  // namespace tessanor::qm::scf
