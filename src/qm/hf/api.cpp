/*
 * Runs an HF-3c single point from elements and positions to energies, charges and optional
 * excitations and gradient. solve_hf3c first refuses bad geometry, electron counts and sizes, then
 * builds the integrals, iterates the SCF from a superposition of atomic densities, and derives the
 * remaining results from the final orbitals, density and Fock matrix. The integral list and
 * overlap built once for the SCF serve the CIS step again. hf3c_energy_gradient is a thin wrapper
 * that fixes the configuration for callers needing just an energy and its gradient.
 */
#include "qm/hf/api.hpp"

#include <cmath>
#include <fmt/format.h>

#include "base/platform/units.hpp"
#include "qm/hf/basis.hpp"
#include "qm/hf/corrections.hpp"
#include "qm/scf/blocks.hpp"
#include "qm/scf/driver.hpp"
#include "qm/scf/fock.hpp"
#include "qm/scf/gradient.hpp"
#include "qm/scf/guess.hpp"
#include "qm/scf/one_electron.hpp"
#include "qm/scf/shells.hpp"
#include "qm/scf/two_electron.hpp"
#include "qm/wavefunction/wavefunction.hpp"

namespace tessanor::qm::hf::api {

namespace {

// Closer nuclei make the basis (numerically) dependent and the repulsion blow up.
constexpr double kCoincideBohr = 0.1;

// Returns the positions in bohr, the unit the later steps work in. Finiteness is tested after
// scaling, so a coordinate that overflows in the conversion is refused as well.
std::expected<std::vector<Vec3>, std::string> checked_geometry(std::span<const uint8_t> elements,
                                                               std::span<const Vec3> positions) {
  if (elements.size() != positions.size()) return std::unexpected("elements/positions length mismatch");
  if (elements.empty()) return std::unexpected("empty molecule");
  for (const uint8_t z : elements)
    if (!basis::has_basis_row(z)) return std::unexpected(fmt::format("HF-3c basis not available for Z={}", z));
  std::vector<Vec3> bohr(positions.size());
  for (size_t a = 0; a < positions.size(); ++a) {
    for (int d = 0; d < 3; ++d) {
      bohr[a][d] = positions[a][d] * base::platform::units::kAngstromToBohr;
      if (!std::isfinite(bohr[a][d])) return std::unexpected(fmt::format("non-finite coordinate for atom {}", a));
    }
  }
  // Needs the finiteness check above: a NaN distance would compare false and pass as far apart.
  for (size_t i = 0; i < bohr.size(); ++i)
    for (size_t j = i + 1; j < bohr.size(); ++j) {
      const double dx = bohr[i][0] - bohr[j][0], dy = bohr[i][1] - bohr[j][1], dz = bohr[i][2] - bohr[j][2];
      if (std::sqrt(dx * dx + dy * dy + dz * dz) < kCoincideBohr)
        return std::unexpected(fmt::format("atoms {} and {} coincide", i, j));
    }
  return bohr;
}

// The HF-3c loop: energy change below 1e-8 Eh and every commutator element
// below 1e-7, DIIS over the last six Fock matrices (the driver's depth).
scf::driver::Settings loop_settings(const Hf3cConfig& config) {
  scf::driver::Settings settings;
  // The iteration cap and DIIS depth come from the caller; the two thresholds are fixed here.
  settings.max_iterations = config.max_scf_iter;
  settings.energy_threshold = 1e-8;
  settings.commutator_threshold = 1e-7;
  settings.diis_size = config.diis_size;
  return settings;
}

// Handed to the density guess as a callback: the shells of a lone atom at the origin, built and
// normalised by the same routine as the molecule's.
std::vector<scf::Shell> atom_shells(uint8_t z) {
  const std::vector<uint8_t> el{z};
  const std::vector<Vec3> origin{Vec3{0.0, 0.0, 0.0}};
  return basis::build_hf3c_basis(el, origin);
}

}  // namespace

std::expected<Hf3cResult, std::string> solve_hf3c(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                                  const Hf3cConfig& config) {
  auto bohr = checked_geometry(elements, positions);
  if (!bohr) return std::unexpected(bohr.error());
  uint64_t neutral_electrons = 0;
  for (const uint8_t z : elements) neutral_electrons += z;

  const auto shells = basis::build_hf3c_basis(elements, *bohr);
  const size_t n = scf::function_count(shells);
  const auto counted = wavefunction::closed_shell_electrons(neutral_electrons, config.charge_spin, n, "HF-3c");
  if (!counted) return std::unexpected(counted.error());
  const uint64_t n_electrons = *counted;
  // Must come before build_eri_list, which creates the list whose size is checked here.
  if (auto ok = scf::two_electron::check_eri_memory(n); !ok) return std::unexpected(ok.error());
  // Before the SCF, with every function counted as independent (an upper
  // bound), so that a CIS too large to hold is refused before minutes of work.
  if (config.n_cis_states > 0) cis::require_memory(n, n_electrons / 2, n);

  const scf::CoreMatrices core = scf::one_electron::build_core_matrices(shells, elements, *bohr);
  const Eigen::MatrixXd& s = core.overlap;
  const Eigen::MatrixXd& h = core.core_hamiltonian;
  const std::vector<double> eri = scf::two_electron::build_eri_list(shells);
  auto x = scf::orthogonalization::orthogonalizer(s);
  if (!x) return std::unexpected(x.error());
  const size_t n_occ = n_electrons / 2;
  const auto m = static_cast<size_t>(x->cols());
  // The electron count was checked against all n functions, but the orthogonaliser may keep fewer
  // columns, so the pairs must be checked again against m.
  if (n_occ > m)
    return std::unexpected(fmt::format("HF-3c basis has {} independent functions for {} electron pairs", m, n_occ));

  auto guess = scf::guess::atomic_density_superposition(shells, elements, s, static_cast<double>(n_electrons),
                                                        atom_shells);
  if (!guess) return std::unexpected(guess.error());
  auto rhf = scf::driver::run(s, *x, n_occ, std::move(*guess), loop_settings(config), scf::fock::hartree_fock(h, eri),
                              "HF-3c orbital energy is not a finite number");
  if (!rhf) return std::unexpected(rhf.error());

  Hf3cResult out;
  out.nuclear_repulsion = scf::one_electron::nuclear_repulsion(elements, *bohr);
  if (config.corrections) {
    out.d3_energy = d3::d3_energy(elements, *bohr);
    out.gcp_energy = gcp::gcp_energy(elements, *bohr);
    out.srb_energy = srb::srb_energy(elements, *bohr);
  }
  const auto function_atom = scf::function_atoms(shells);
  // CIS needs converged orbitals and at least one virtual. Otherwise excitations stays empty and
  // the call still succeeds, whereas an eigen-solver failure inside CIS fails the whole call.
  if (config.n_cis_states > 0 && rhf->converged && n_occ < m) {
    const Eigen::MatrixXd a = cis::build_a_matrix(rhf->orbital_energies, rhf->coefficients, eri, n, n_occ);
    auto roots = cis::solve_cis(a, rhf->coefficients, s, function_atom, *bohr, n_occ, m - n_occ,
                                config.n_cis_states);
    if (!roots) return std::unexpected(roots.error());
    out.excitations = std::move(*roots);
  }
  // Without an occupied orbital, n_occ − 1 would wrap around; homo_energy then keeps its 0.
  if (n_electrons >= 2 && n_occ <= m) out.homo_energy = rhf->orbital_energies[n_occ - 1];
  // With 5 pairs in 5 independent functions there is no virtual orbital, so lumo_energy stays
  // empty and gap stays 0.
  if (n_occ < m) {
    out.lumo_energy = rhf->orbital_energies[n_occ];
    out.gap = *out.lumo_energy - out.homo_energy;
  }
  out.mulliken_charges =
      wavefunction::mulliken_charges(rhf->density, s, function_atom, scf::nuclear_charges(elements));
  // The driver's energy does not include the nuclear repulsion, so it is added here.
  out.hf_energy = out.nuclear_repulsion + rhf->energy;
  out.energy = ((out.hf_energy + out.d3_energy) + out.gcp_energy) + out.srb_energy;
  if (config.gradient) {
    std::vector<double> g = scf::gradient::hartree_fock_gradient(shells, elements, *bohr, rhf->density, rhf->fock);
    // Added under the same switch as the correction energies, so that the gradient belongs to the
    // energy reported. The parts are summed per bohr and must be in place before the one
    // conversion below, which scales the whole vector: 0.01 hartree/bohr becomes about 0.0189
    // hartree/Å.
    if (config.corrections)
      for (const auto& part : {d3::d3_gradient(elements, *bohr), gcp::gcp_gradient(elements, *bohr),
                               srb::srb_gradient(elements, *bohr)})
        for (size_t i = 0; i < g.size(); ++i) g[i] += part[i];
    // dE/dx_Å = dE/dx_bohr · (bohr per Å).
    for (double& v : g) v *= base::platform::units::kAngstromToBohr;
    out.gradient = std::move(g);
  }
  // Moved out last, because CIS and the frontier energies above still read it.
  out.orbital_energies = std::move(rhf->orbital_energies);
  out.scf_iterations = rhf->iterations;
  out.converged = rhf->converged;
  out.n_basis = n;
  out.n_electrons = n_electrons;
  return out;
}

// An SCF that runs out of iterations is not an error here: the last energy and gradient come back
// with the converged flag false, which the caller has to check.
std::expected<EnergyGradient, std::string> hf3c_energy_gradient(std::span<const uint8_t> elements,
                                                                std::span<const Vec3> positions,
                                                                const wavefunction::ChargeSpin& state) {
  Hf3cConfig config;
  // The default asks for five states, which would cost time and memory for a result dropped here.
  config.n_cis_states = 0;
  config.charge_spin = state;
  config.gradient = true;
  auto r = solve_hf3c(elements, positions, config);
  if (!r) return std::unexpected(r.error());
  return EnergyGradient{r->energy, std::move(r->gradient), r->converged};
}

}  // namespace tessanor::qm::hf::api
