#pragma once
// The library's simple self-consistent-charge tight-binding method ("gfn0"):
// a minimal Slater-type valence basis with a closed-form, orientation-free
// model overlap, an extended-Hückel-like core Hamiltonian, a pairwise
// repulsion and atomic charges iterated with the Broyden mixer over Fermi
// occupations at 300 K. Energies in eV, positions in Å. It is not published
// GFN-xTB ("xtb" names GFN2-xTB everywhere); it serves the orbital mesh's
// "gfn0" and starts GFN1.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "base/platform/types.hpp"
#include "qm/wavefunction/electron_count.hpp"

namespace tessanor::qm::xtb {

struct XtbResult {
  std::vector<double> orbital_energies;  // eV, ascending
  std::vector<double> mulliken_charges;  // per atom, n_valence − population
  double electronic_energy = 0.0;        // eV
  double repulsion_energy = 0.0;         // eV
  double total_energy = 0.0;             // eV
  size_t n_basis = 0;
  size_t n_electrons = 0;
  double homo_energy = 0.0;  // eV
  double lumo_energy = 0.0;  // eV
  double gap = 0.0;          // eV
  size_t scf_iterations = 0;
  bool converged = false;
};

// Runs the solver and keeps only the public result.
std::expected<XtbResult, std::string> compute_xtb(std::span<const uint8_t> elements, std::span<const Vec3> positions);

namespace solver {

// One valence function: l = 0, 1, 2 and m = 0 … 2l. Within an atom: s, then
// p (m 0, 1, 2), then d (m 0 … 4).
struct BasisFunction {
  size_t atom = 0;
  uint8_t l = 0;
  uint8_t m = 0;
};

// The result with the working matrices GFN1 continues from.
struct XtbSolverState {
  XtbResult result;
  Eigen::MatrixXd density;       // rebuilt from the final coefficients
  Eigen::MatrixXd coefficients;  // column k: orbital k, ascending energy
  std::vector<double> orbital_energies;
  std::vector<BasisFunction> basis;
  std::vector<double> charges;
  std::vector<double> h0_diagonal;  // eV
  Eigen::MatrixXd overlap;
  Eigen::MatrixXd h0;            // eV
  Eigen::MatrixXd orthogonaliser;  // X = S^(−1/2)
  size_t n_occ = 0;
};

// Closed shells of the neutral molecule only, an odd electron count being
// refused, unless `electrons` gives a checked count (GFN1's start for an ion
// or an open shell; n_occ is then its alpha count). `max_passes` bounds the
// charge cycle (250 for the method itself; GFN1 takes a shorter start).
std::expected<XtbSolverState, std::string> solve_xtb(std::span<const uint8_t> elements,
                                                     std::span<const Vec3> positions, size_t max_passes = 250,
                                                     std::optional<wavefunction::ElectronCount> electrons = {});

// Basis functions of the elements (each must have a record).
size_t function_count(std::span<const uint8_t> elements);

// The model overlap and core Hamiltonian of a basis; exposed for the tests.
Eigen::MatrixXd model_overlap(std::span<const BasisFunction> basis, std::span<const uint8_t> elements,
                              std::span<const Vec3> positions);

}  // namespace solver
}  // namespace tessanor::qm::xtb
