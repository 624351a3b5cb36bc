#pragma once
// Restricted Kohn–Sham SCF in the minimal STO-3G basis: basis →
// one-electron matrices → packed two-electron list and grid → superposition
// of atomic densities → the shared SCF loop with F = H + J + V_xc (and a
// level shift while far from self-consistency) → energies, orbitals, charges.
// Pure functionals only, so there is no exact exchange.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <Eigen/Dense>

#include "base/surface/surface.hpp"
#include "qm/dft/xc.hpp"
#include "qm/wavefunction/electron_count.hpp"

namespace tessanor::qm::dft {

struct DftConfig {
  size_t max_iterations = 128;
  double energy_threshold = 1e-7;   // hartree
  double commutator_threshold = 1e-6;  // largest element of F P S − S P F
  size_t diis_size = 6;
  uint8_t grid_level = 1;
  XcFunctional functional = XcFunctional::Pbe;
};

struct DftResult {
  double energy_ev = 0.0;  // total Kohn–Sham energy
  double homo_energy = 0.0;                // eV
  double lumo_energy = 0.0;                // eV, 0.0 without a virtual orbital
  double gap = 0.0;                        // eV, 0.0 without a virtual orbital
  bool converged = false;
  uint64_t n_basis = 0;
  uint64_t scf_iterations = 0;
  std::vector<double> mulliken_charges;
  std::vector<double> orbital_energies;  // eV, ascending, one per kept orbital
  double nuclear_repulsion = 0.0;        // hartree
  double xc_energy = 0.0;                // hartree
  std::vector<double> gradient;          // d energy_ev / d position, eV/Å, x y z per atom; empty unless asked for
};

// "svwn"/"lda" → Svwn, "pbe" → Pbe after full lower-casing; anything else is
// refused with the text as given.
std::expected<XcFunctional, std::string> parse_functional(std::string_view method);

// Closed-shell Kohn–Sham single point of a molecule or closed-shell ion
// (coordinates flat, ångström). Refuses, in order: a coordinate count that
// is not three per element, an unknown method name, fewer than two electrons
// in the neutral molecule, elements without basis entries, non-finite
// coordinates, coinciding atoms, a charge or uhf that leaves no closed shell
// (see wavefunction::closed_shell_electrons), a basis too large for the
// two-electron table, more electron pairs than independent functions. Not
// converging is no error. With `gradient`, also the analytic gradient of the
// energy on the same grid, the grid's response included (nothing else
// changes).
std::expected<DftResult, std::string> run_ks_dft(std::span<const uint8_t> elements, std::span<const double> coords,
                                                 std::string_view method,
                                                 const wavefunction::ChargeSpin& state = {}, bool gradient = false);

// Energy (eV) and its gradient (eV/Å, x y z per atom) at the given flat
// coordinates (ångström): the callable a geometry optimiser takes. Fails as
// run_ks_dft does.
using base::surface::EnergyGradient;
std::expected<EnergyGradient, std::string> ks_energy_gradient(std::span<const uint8_t> elements,
                                                              std::span<const double> coords, std::string_view method,
                                                              const wavefunction::ChargeSpin& state = {});

namespace ks_fock {

// While the largest commutator element of the newest Fock matrix exceeds
// kLevelShiftUntil (hartree), the virtual space is raised by kLevelShift.
inline constexpr double kLevelShiftUntil = 0.1;
inline constexpr double kLevelShift = 0.5;

std::vector<double> orbital_energies_ev(std::span<const double> energies_hartree);

}  // namespace ks_fock
}  // namespace tessanor::qm::dft
