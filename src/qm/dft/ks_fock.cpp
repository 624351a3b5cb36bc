/*
 * Runs a closed-shell Kohn–Sham calculation from elements and ångström coordinates to the energy,
 * orbital energies, charges and, on request, the nuclear gradient. Input is checked first; then
 * the matrices, grid and starting density are built once, and a Fock callback combines them with
 * the current density for the shared SCF driver. Internal work is in bohr and hartree. Failures
 * come back as error strings, while a run that merely stops unconverged comes back as a result
 * with its flag unset.
 */
#include "qm/dft/ks_fock.hpp"

#include <cmath>

#include <fmt/format.h>

#include "base/platform/echo.hpp"

#include "base/platform/positions.hpp"
#include "base/platform/text_case.hpp"
#include "base/platform/units.hpp"
#include "qm/dft/grid.hpp"
#include "qm/dft/vxc_matrix.hpp"
#include "qm/dft/xc_gradient.hpp"
#include "qm/scf/basis.hpp"
#include "qm/scf/blocks.hpp"
#include "qm/scf/constants.hpp"
#include "qm/scf/driver.hpp"
#include "qm/scf/fock.hpp"
#include "qm/scf/gradient.hpp"
#include "qm/scf/guess.hpp"
#include "qm/scf/one_electron.hpp"
#include "qm/scf/scf_loop.hpp"
#include "qm/scf/shells.hpp"
#include "qm/scf/two_electron.hpp"
#include "qm/wavefunction/wavefunction.hpp"

namespace tessanor::qm::dft {
namespace {

// Returns the first problem found, or nullopt. The electron count is that of the neutral atoms, so
// a lone hydrogen is refused whatever the charge. Non-finite coordinates must be ruled out before
// the pair loop, because a NaN distance would slip through its comparison.
std::optional<std::string> check_atoms(std::span<const uint8_t> elements, const scf::QmMolecule& m) {
  int64_t n_el = 0;
  for (const uint8_t z : elements) n_el += z;
  if (n_el < 2) return "KS-DFT requires at least 2 electrons";
  for (const uint8_t z : elements)
    if (!scf::basis::has_sto3g_entry(z)) return fmt::format("KS-DFT basis not available for Z={}", z);
  const auto& pos = m.positions;
  for (size_t a = 0; a < pos.size(); ++a)
    if (!std::isfinite(pos[a][0]) || !std::isfinite(pos[a][1]) || !std::isfinite(pos[a][2]))
      return fmt::format("non-finite coordinate for atom {}", a);
  constexpr double r_min = scf::scf_loop::kCoincidentAtomsBohr;
  for (size_t i = 0; i < pos.size(); ++i)
    for (size_t j = i + 1; j < pos.size(); ++j) {
      double r2 = 0.0;
      for (size_t d = 0; d < 3; ++d) r2 += (pos[i][d] - pos[j][d]) * (pos[i][d] - pos[j][d]);
      if (r2 < r_min * r_min) return fmt::format("atoms {} and {} coincide", i, j);
    }
  return std::nullopt;
}

// Element-wise sum, equal to Tr(A·B) when either matrix is symmetric, without forming the product.
double trace_product(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) { return (a.array() * b.array()).sum(); }

// Goes through the same two basis builders as the molecule, so that the starting guess works with
// the functions each atom has in the molecular basis.
std::vector<scf::Shell> atom_shells(uint8_t z) {
  const std::vector<uint8_t> el{z};
  const std::vector<Vec3> origin{Vec3{0.0, 0.0, 0.0}};
  return scf::basis::integral_shells(scf::basis::build_sto3g_basis(el, origin));
}

}  // namespace

std::expected<XcFunctional, std::string> parse_functional(std::string_view method) {
  const std::string lower = base::platform::lower_for_ascii_match(method);
  if (lower == "svwn" || lower == "lda") return XcFunctional::Svwn;
  if (lower == "pbe") return XcFunctional::Pbe;
  return std::unexpected(fmt::format("Unknown DFT method '{}'. Supported: svwn, lda, pbe", base::platform::echoed(method)));
}

namespace ks_fock {

std::vector<double> orbital_energies_ev(std::span<const double> energies_hartree) {
  std::vector<double> out(energies_hartree.begin(), energies_hartree.end());
  for (double& e : out) e *= base::platform::units::kHartreeToEv;
  return out;
}

}  // namespace ks_fock

std::expected<DftResult, std::string> run_ks_dft(std::span<const uint8_t> elements, std::span<const double> coords,
                                                 std::string_view method, const wavefunction::ChargeSpin& state,
                                                 bool gradient) {
  if (coords.size() != 3 * elements.size())
    return std::unexpected(
        fmt::format("coords length {} != elements.len() * 3 = {}", coords.size(), 3 * elements.size()));
  auto functional = parse_functional(method);
  if (!functional) return std::unexpected(functional.error());
  DftConfig config;
  config.functional = *functional;

  const std::vector<Vec3> positions_angstrom = base::platform::flat_to_positions(coords);
  const scf::QmMolecule molecule = scf::QmMolecule::create(elements, positions_angstrom, 0);
  if (auto err = check_atoms(elements, molecule)) return std::unexpected(*err);
  // These are in bohr, whereas positions_angstrom serves only to create the molecule. The basis,
  // integrals, grid and gradient must all take these.
  const auto& positions = molecule.positions;
  uint64_t neutral_electrons = 0;
  for (const uint8_t z : elements) neutral_electrons += z;

  const scf::BasisSet basis = scf::basis::build_sto3g_basis(elements, positions);
  const size_t n = basis.n_basis;
  const auto n_el = wavefunction::closed_shell_electrons(neutral_electrons, state, n, "KS-DFT");
  if (!n_el) return std::unexpected(n_el.error());
  const auto n_occ = static_cast<size_t>(*n_el / 2);
  // Placed ahead of the grid and the integral list, so that a basis too large for memory fails
  // before the expensive work.
  if (auto ok = scf::two_electron::check_eri_memory(n); !ok) return std::unexpected(ok.error());
  const std::vector<scf::Shell> shells = scf::basis::integral_shells(basis);
  const scf::CoreMatrices core = scf::one_electron::build_core_matrices(shells, elements, positions);
  const Eigen::MatrixXd& s = core.overlap;
  const Eigen::MatrixXd& h = core.core_hamiltonian;
  auto x = scf::orthogonalization::orthogonalizer(s);
  if (!x) return std::unexpected(x.error());
  // Can be smaller than n when basis functions are nearly linearly dependent; each occupied pair
  // needs one of these m independent functions.
  const auto m = static_cast<size_t>(x->cols());
  if (n_occ > m)
    return std::unexpected(fmt::format("KS-DFT basis has {} independent functions for {} electron pairs", m, n_occ));

  const std::vector<GridPoint> grid = grid::build_molecular_grid(elements, positions, config.grid_level);
  // The flag is true for PBE alone, whose energy depends on the density gradient as well as the
  // density.
  const vxc_matrix::BasisOnGrid on_grid =
      vxc_matrix::evaluate_basis(basis.functions, grid, config.functional == XcFunctional::Pbe);
  const double e_nn = scf::one_electron::nuclear_repulsion(elements, positions);
  const std::vector<double> eri = scf::two_electron::build_eri_list(shells);
  auto guess = scf::guess::atomic_density_superposition(shells, elements, s, static_cast<double>(2 * n_occ),
                                                        atom_shells);
  if (!guess) return std::unexpected(guess.error());

  double e_xc = 0.0;
  // Besides returning matrix and energy, each call overwrites e_xc, so after the run it holds the
  // value of the last Fock build.
  const auto fock = [&](const Eigen::MatrixXd& p) {
    // The 0.0 must equal the one given to two_electron_gradient, or the gradient would belong to a
    // different energy expression.
    const Eigen::MatrixXd j = scf::fock::two_electron_part(p, eri, 0.0);
    auto [v_xc, exc] = vxc_matrix::build_vxc_matrix(on_grid, p, config.functional);
    e_xc = exc;
    scf::driver::FockAndEnergy out;
    out.fock = h + j + v_xc;
    // j is linear in the density, so its energy takes a half while the Fock matrix takes all of
    // it. The exchange-correlation energy is not linear or quadratic in the density, so it enters
    // as exc and not as a trace with v_xc.
    out.energy = e_nn + exc + 0.5 * trace_product(p, j) + trace_product(p, h);
    return out;
  };
  scf::driver::Settings settings;
  settings.max_iterations = config.max_iterations;
  settings.energy_threshold = config.energy_threshold;
  settings.commutator_threshold = config.commutator_threshold;
  settings.diis_size = config.diis_size;
  settings.level_shift = ks_fock::kLevelShift;
  settings.level_shift_until = ks_fock::kLevelShiftUntil;
  auto run = scf::driver::run(s, *x, n_occ, std::move(*guess), settings, fock,
                              "KS-DFT produced a non-finite orbital energy");
  if (!run) return std::unexpected(run.error());

  DftResult r;
  r.converged = run->converged;
  r.scf_iterations = run->iterations;
  const double e_total = run->energy;
  const std::vector<double>& eps = run->orbital_energies;
  // Water has 10 electrons in 7 functions: n_occ is 5, the HOMO is eps[4] and the LUMO eps[5].
  // Helium has one function and no empty orbital, so its LUMO and gap keep their default values.
  r.homo_energy = eps[n_occ - 1] * base::platform::units::kHartreeToEv;
  if (n_occ < eps.size()) {
    r.lumo_energy = eps[n_occ] * base::platform::units::kHartreeToEv;
    r.gap = r.lumo_energy - r.homo_energy;
  }
  r.mulliken_charges =
      wavefunction::mulliken_charges(run->density, s, basis.function_atom, scf::nuclear_charges(elements));
  r.orbital_energies = ks_fock::orbital_energies_ev(eps);
  r.energy_ev = e_total * base::platform::units::kHartreeToEv;
  // This and the next value stay in hartree, unlike energy_ev and the orbital energies.
  r.nuclear_repulsion = e_nn;
  r.xc_energy = e_xc;
  r.n_basis = n;
  if (gradient) {
    const Eigen::MatrixXd& p = run->density;
    std::vector<double> g = scf::gradient::nuclear_repulsion_gradient(elements, positions);
    // Each part is a flat list in the order of g, three values per atom. The energy-weighted
    // density accounts for the overlap changing as basis functions move with their atoms.
    for (const auto& part :
         {scf::gradient::one_electron_gradient(shells, elements, positions, p,
                                               scf::gradient::energy_weighted_density(p, run->fock)),
          scf::gradient::two_electron_gradient(shells, elements.size(), p, 0.0),
          xc_gradient::xc_gradient(basis.functions, grid, elements, positions, p, config.functional)})
      for (size_t i = 0; i < g.size(); ++i) g[i] += part[i];
    // eV/Å from hartree/bohr.
    for (double& v : g) v *= base::platform::units::kHartreeToEv * base::platform::units::kAngstromToBohr;
    // For scale, one hartree/bohr is about 27.211 × 1.8897 ≈ 51.42 eV/Å.
    r.gradient = std::move(g);
  }
  return r;
}

std::expected<EnergyGradient, std::string> ks_energy_gradient(std::span<const uint8_t> elements,
                                                              std::span<const double> coords, std::string_view method,
                                                              const wavefunction::ChargeSpin& state) {
  // Convergence is passed on, not enforced: the gradient expression assumes a stationary density,
  // so callers need to look at the flag.
  auto r = run_ks_dft(elements, coords, method, state, true);
  if (!r) return std::unexpected(r.error());
  return EnergyGradient{r->energy_ev, std::move(r->gradient), r->converged};
}

}  // namespace tessanor::qm::dft
