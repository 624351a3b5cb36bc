#pragma once
// HF-3c single point: closed-shell Hartree–Fock in the fixed minimal basis,
// the D3/gCP/SRB pair corrections and, on request, CIS excitations.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/surface/surface.hpp"
#include "base/platform/types.hpp"
#include "qm/hf/cis.hpp"
#include "qm/wavefunction/electron_count.hpp"

namespace tessanor::qm::hf::api {

struct Hf3cConfig {
  uint64_t max_scf_iter = 300;
  uint64_t diis_size = 6;
  uint64_t n_cis_states = 5;  // 0 switches CIS off
  bool corrections = true;    // false: the three corrections are 0 without evaluation
  // Closed shells only. The D3, gCP and SRB corrections depend on the
  // geometry alone (Sure and Grimme, J. Comput. Chem. 34, 1672 (2013)), so
  // the charge changes the Hartree–Fock part only.
  wavefunction::ChargeSpin charge_spin{};
  bool gradient = false;      // true: fill Hf3cResult::gradient (nothing else changes)
};

// Energies and orbital quantities in hartree.
struct Hf3cResult {
  double energy = 0.0;  // hf_energy + d3 + gcp + srb
  double hf_energy = 0.0;
  double nuclear_repulsion = 0.0;
  double d3_energy = 0.0;
  double gcp_energy = 0.0;
  double srb_energy = 0.0;
  std::vector<double> orbital_energies;  // ascending, one per independent function
  uint64_t scf_iterations = 0;
  bool converged = false;
  uint64_t n_basis = 0;
  uint64_t n_electrons = 0;
  double homo_energy = 0.0;
  std::optional<double> lumo_energy;
  double gap = 0.0;
  // From the last density, also when the SCF did not converge.
  std::vector<double> mulliken_charges;
  std::vector<cis::CisExcitation> excitations;  // only after a converged SCF
  // d energy / d position, hartree/Å, x y z per atom; empty unless asked for.
  // The Hartree–Fock part is that of the last density (self-consistent when
  // `converged`).
  std::vector<double> gradient;
};

// Elements and positions in ångström (one per element). Refuses mismatched
// lengths, an empty molecule, elements without a basis row, non-finite
// coordinates, atoms closer than 0.1 bohr, a charge or uhf that leaves no
// closed shell (see wavefunction::closed_shell_electrons) and a basis
// whose two-electron list would not fit in memory, before any integral.
std::expected<Hf3cResult, std::string> solve_hf3c(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                                  const Hf3cConfig& config);

// Energy (hartree) and its gradient (hartree/Å, x y z per atom) at the given
// positions (ångström), with the corrections and without CIS: the callable
// a geometry optimiser takes. Fails as solve_hf3c does.
using base::surface::EnergyGradient;
std::expected<EnergyGradient, std::string> hf3c_energy_gradient(std::span<const uint8_t> elements,
                                                                std::span<const Vec3> positions,
                                                                const wavefunction::ChargeSpin& state = {});

}  // namespace tessanor::qm::hf::api
