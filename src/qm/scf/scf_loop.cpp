/*
 * Runs one closed-shell Hartree–Fock calculation in the STO-3G basis, from a molecule to energies,
 * orbitals, charges and, if asked, a gradient. The input is checked first, then basis, integrals
 * and starting density are prepared and handed to the driver, which does the iterations. What
 * follows reads the driver's result, and its matrices are moved into the returned struct only at
 * the end. Failures reported by the steps come back as strings.
 */
#include "qm/scf/scf_loop.hpp"

#include <cmath>

#include <fmt/format.h>

#include "base/platform/units.hpp"
#include "qm/scf/blocks.hpp"
#include "qm/scf/constants.hpp"
#include "qm/scf/driver.hpp"
#include "qm/scf/fock.hpp"
#include "qm/scf/gradient.hpp"
#include "qm/scf/guess.hpp"
#include "qm/scf/one_electron.hpp"
#include "qm/scf/shells.hpp"
#include "qm/scf/two_electron.hpp"
#include "qm/wavefunction/wavefunction.hpp"

namespace tessanor::qm::scf::scf_loop {
namespace {

// Electron count: Σ Z − charge.
int64_t electron_count(const QmMolecule& m) {
  // Signed arithmetic lets a charge larger than Σ Z come out negative, which check_molecule can
  // then refuse.
  int64_t z = 0;
  for (const uint8_t e : m.elements) z += e;
  return z - static_cast<int64_t>(m.charge);
}

std::optional<std::string> check_molecule(const QmMolecule& m, const ScfConfig& config) {
  const auto& el = m.elements;
  const auto& pos = m.positions;
  if (el.size() != pos.size()) return "elements/positions length mismatch";
  if (el.empty()) return "RHF needs at least one atom";
  for (const uint8_t z : el)
    if (z == 0) return "RHF basis not available for Z=0";
  // This has to precede the distance test: a NaN distance compares false there and would pass as
  // not coincident.
  for (size_t a = 0; a < pos.size(); ++a)
    if (!std::isfinite(pos[a][0]) || !std::isfinite(pos[a][1]) || !std::isfinite(pos[a][2]))
      return fmt::format("non-finite coordinate for atom {}", a);
  for (size_t i = 0; i < pos.size(); ++i)
    for (size_t j = i + 1; j < pos.size(); ++j) {
      double r2 = 0.0;
      for (int d = 0; d < 3; ++d) r2 += (pos[i][d] - pos[j][d]) * (pos[i][d] - pos[j][d]);
      if (r2 < kCoincidentAtomsBohr * kCoincidentAtomsBohr) return fmt::format("atoms {} and {} coincide", i, j);
    }
  const int64_t ne = electron_count(m);
  if (ne < 0) return fmt::format("RHF needs a non-negative electron count; got {}", ne);
  if (ne % 2 != 0) return fmt::format("RHF needs an even number of electrons; got {}", ne);
  if (config.max_iterations == 0) return "RHF needs at least one SCF iteration";
  return std::nullopt;
}

std::vector<Shell> atom_shells(uint8_t z) {
  const std::vector<uint8_t> el{z};
  const std::vector<Vec3> origin{Vec3{0.0, 0.0, 0.0}};
  // The atomic guess uses the same basis builder as the molecule, so its blocks match the
  // molecular matrices in size and function order.
  return basis::integral_shells(basis::build_sto3g_basis(el, origin));
}

}  // namespace

std::expected<ScfResult, std::string> run_scf(const QmMolecule& molecule, const ScfConfig& config) {
  if (auto err = check_molecule(molecule, config)) return std::unexpected(*err);
  const auto& elements = molecule.elements;
  const auto& positions = molecule.positions;
  // check_molecule has refused negative and odd counts, so neither the cast nor the halving loses
  // anything.
  const auto n_electrons = static_cast<uint64_t>(electron_count(molecule));
  const size_t n_occ = n_electrons / 2;

  const BasisSet basis = basis::build_sto3g_basis(elements, positions);
  const size_t n = basis.n_basis;
  // The check comes before any integrals are computed, so a basis too large for the repulsion list
  // is refused early.
  if (auto ok = two_electron::check_eri_memory(n); !ok) return std::unexpected(ok.error());
  const std::vector<Shell> shells = basis::integral_shells(basis);

  const CoreMatrices core = one_electron::build_core_matrices(shells, elements, positions);
  const Eigen::MatrixXd& s = core.overlap;
  const Eigen::MatrixXd& h = core.core_hamiltonian;
  auto x = orthogonalization::orthogonalizer(s);
  if (!x) return std::unexpected(x.error());
  // Each electron pair needs an independent orbital of its own, so n_occ is held against the
  // orthogonalizer's column count m, not the basis size n.
  const auto m = static_cast<size_t>(x->cols());
  if (n_occ > m) return std::unexpected(fmt::format("RHF basis has {} independent functions for {} electron pairs", m, n_occ));

  const std::vector<double> eri = two_electron::build_eri_list(shells);
  const double v_nn = one_electron::nuclear_repulsion(elements, positions);
  auto guess = guess::atomic_density_superposition(shells, elements, s, static_cast<double>(n_electrons), atom_shells);
  if (!guess) return std::unexpected(guess.error());

  driver::Settings settings;
  settings.max_iterations = config.max_iterations;
  settings.energy_threshold = config.energy_threshold;
  settings.commutator_threshold = config.commutator_threshold;
  settings.diis_size = config.diis_size;
  settings.level_shift = config.level_shift;
  settings.damping = config.damping;
  auto run = driver::run(s, *x, n_occ, std::move(*guess), settings, fock::hartree_fock(h, eri, v_nn),
                         "RHF orbital energy is not a number");
  if (!run) return std::unexpected(run.error());

  ScfResult r;
  // Convergence is passed on, not tested, so a caller has to read this flag before using the
  // numbers.
  r.converged = run->converged;
  r.scf_iterations = run->iterations;
  r.electronic_energy = energy::electronic_energy(run->density, h, run->fock);
  r.total_energy = r.electronic_energy + v_nn;
  r.nuclear_repulsion = v_nn;
  r.orbital_energies = std::move(run->orbital_energies);
  // Ten electrons give n_occ = 5, so the HOMO is entry 4 and the LUMO entry 5. With every orbital
  // filled, as for helium's single STO-3G function, no LUMO or gap is set.
  if (n_electrons >= 2) r.homo_energy = r.orbital_energies[n_occ - 1];
  if (n_occ < m) {
    r.lumo_energy = r.orbital_energies[n_occ];
    r.gap_ev = (*r.lumo_energy - r.homo_energy) * base::platform::units::kHartreeToEv;
  }
  // Charges and gradient read the density and Fock matrix, so both must be computed before the
  // moves below empty them.
  r.mulliken_charges =
      wavefunction::mulliken_charges(run->density, s, basis.function_atom, nuclear_charges(elements));
  if (config.gradient) r.gradient = gradient::hartree_fock_gradient(shells, elements, positions, run->density, run->fock);
  r.coefficients = std::move(run->coefficients);
  r.density = std::move(run->density);
  r.overlap = s;
  r.fock = std::move(run->fock);
  r.n_basis = n;
  r.n_electrons = n_electrons;
  return r;
}

}  // namespace tessanor::qm::scf::scf_loop
