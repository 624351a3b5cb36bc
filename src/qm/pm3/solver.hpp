#pragma once
// PM3 (J. J. P. Stewart, J. Comput. Chem. 10, 209 and 221 (1989)): a
// restricted closed-shell NDDO calculation in the s/p Slater valence basis.
// One-centre integrals from the parameter table; two-centre two-electron
// integrals from the multipole model, rotated from the diatomic frame;
// core–electron attraction −Z_B (μν|s_B s_B); resonance integrals
// ½(β_μ + β_ν) S_μν with exact Slater overlaps; the core–core repulsion with
// the α exponentials and PM3's Gaussian terms; and the heat of formation
// from the electronic and core energies, the isolated-atom energies and the
// atoms' experimental heats. Positions in Å, energies in eV, heat of
// formation in kcal/mol. A charge changes the electron count only; the heat
// of formation of an ion follows the same formula as a neutral molecule's.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "base/surface/surface.hpp"
#include "base/platform/types.hpp"
#include "qm/wavefunction/electron_count.hpp"

namespace tessanor::qm::pm3 {

struct Pm3Result {
  std::vector<double> orbital_energies;  // eV, ascending
  std::vector<double> mulliken_charges;  // per atom, core charge − population
  double electronic_energy = 0.0;        // eV
  double nuclear_repulsion = 0.0;        // eV, core–core
  double total_energy = 0.0;             // eV
  double heat_of_formation = 0.0;        // kcal/mol
  size_t n_basis = 0;
  size_t n_electrons = 0;
  double homo_energy = 0.0;  // eV
  double lumo_energy = 0.0;  // eV
  double gap = 0.0;          // eV
  size_t scf_iterations = 0;
  bool converged = false;
  // dE/dR of total_energy, eV/Å, flat 3n; empty unless Pm3Options::gradient.
  std::vector<double> gradient;
};

struct Pm3Options {
  // Fill Pm3Result::gradient: analytic in the density (the SCF energy is
  // variational), central differences of each pair's diatomic integrals
  // and core repulsion at that fixed density (semi-analytic, as is usual
  // for NDDO methods). The SCF then converges further, since the gradient's
  // error is first order in what it leaves.
  bool gradient = false;
};

std::expected<Pm3Result, std::string> compute_pm3(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                               const wavefunction::ChargeSpin& state = {},
                                               const Pm3Options& options = {});

// The total energy (eV) and its gradient (eV/Å, 3n) at the given positions,
// for the optimiser.
std::expected<base::surface::EnergyGradient, std::string> energy_and_gradient(std::span<const uint8_t> elements,
                                                                  std::span<const Vec3> positions_angstrom,
                                                                  const wavefunction::ChargeSpin& state = {});

namespace solver {

struct BasisFunction {
  size_t atom = 0;
  uint8_t l = 0;  // 0 s, 1 p
  uint8_t m = 0;  // p: 0 x, 1 y, 2 z
};

struct Pm3SolverState {
  Pm3Result result;
  Eigen::MatrixXd density;
  Eigen::MatrixXd coefficients;  // column k: orbital k, ascending energy
  std::vector<double> orbital_energies;
  std::vector<BasisFunction> basis;
  size_t n_occ = 0;
};

// Closed shells only: an odd electron count, a uhf above 0, or more electron
// pairs than orbitals, is refused. `converged` is true only when both the
// energy and the density met their tolerances.
std::expected<Pm3SolverState, std::string> solve_pm3(std::span<const uint8_t> elements,
                                                     std::span<const Vec3> positions,
                                                     const wavefunction::ChargeSpin& state = {},
                                                     const Pm3Options& options = {});

// Energy of the free atom in its ground-state configuration s² p^n (Hund's
// rule, one-centre integrals only), eV.
double atom_reference_energy(uint8_t z);

}  // namespace solver
}  // namespace tessanor::qm::pm3
