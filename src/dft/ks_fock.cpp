/*
 * Runs a closed-shell Kohn-Sham calculation in an STO-3G basis, from flat Ångström coordinates to
 * orbital energies, total energy and Mulliken charges. Input is checked first; then everything
 * that depends only on the geometry is built once: core matrices, orthogonalizer, grid, basis
 * values and integral table. Each cycle turns the density matrix into Coulomb and
 * exchange-correlation matrices, adds them to the core Hamiltonian, and diagonalizes the
 * extrapolated and possibly level-shifted sum to get the next density. Refused input and failed
 * steps come back as message strings.
 */
#include "dft/ks_fock.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "platform/echo.hpp"

#include "dft/grid.hpp"
#include "dft/vxc_matrix.hpp"
#include "platform/interrupt.hpp"
#include "platform/linalg.hpp"
#include "platform/text_case.hpp"
#include "scf/basis.hpp"
#include "scf/blocks.hpp"
#include "scf/constants.hpp"
#include "scf/diis.hpp"
#include "scf/guess.hpp"
#include "scf/one_electron.hpp"
#include "scf/scf_loop.hpp"
#include "system/positions.hpp"

namespace tessanor::dft {
namespace {

// Counts the electrons of the neutral atoms and returns the first problem found, or nothing. The
// minimum and parity tests let the caller take n_el / 2 as an exact pair count of at least one:
// water has 8 + 1 + 1 = 10 electrons and so 5 pairs, while OH with 9 is refused.
std::optional<std::string> check_atoms(std::span<const uint8_t> elements, const scf::QmMolecule& m) {
  int64_t n_el = 0;
  for (const uint8_t z : elements) n_el += z;
  if (n_el < 2) return "KS-DFT requires at least 2 electrons";
  if (n_el % 2 != 0) return fmt::format("KS-DFT needs an even number of electrons; got {}", n_el);
  for (const uint8_t z : elements)
    if (!scf::basis::has_sto3g_entry(z)) return fmt::format("KS-DFT basis not available for Z={}", z);
  const auto& pos = m.positions;
  for (size_t a = 0; a < pos.size(); ++a)
    if (!std::isfinite(pos[a][0]) || !std::isfinite(pos[a][1]) || !std::isfinite(pos[a][2]))
      return fmt::format("non-finite coordinate for atom {}", a);
  // The limit is in Bohr, so the molecule's positions are compared in that unit; both sides are
  // squared to spare a root per pair.
  constexpr double r_min = scf::scf_loop::kCoincidentAtomsBohr;
  for (size_t i = 0; i < pos.size(); ++i)
    for (size_t j = i + 1; j < pos.size(); ++j) {
      double r2 = 0.0;
      for (size_t d = 0; d < 3; ++d) r2 += (pos[i][d] - pos[j][d]) * (pos[i][d] - pos[j][d]);
      if (r2 < r_min * r_min) return fmt::format("atoms {} and {} coincide", i, j);
    }
  return std::nullopt;
}

// Sums the elementwise products, which is tr(A·Bᵀ) and equals tr(A·B) for the symmetric matrices
// passed here, at n² products instead of the n³ of a full matrix product.
double trace_product(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) { return (a.array() * b.array()).sum(); }

}  // namespace

// Ignores ASCII case, and takes svwn and lda as the same functional. The error echoes the caller's
// own spelling, not the lowered one.
std::expected<XcFunctional, std::string> parse_functional(std::string_view method) {
  const std::string lower = platform::lower_for_ascii_match(method);
  if (lower == "svwn" || lower == "lda") return XcFunctional::Svwn;
  if (lower == "pbe") return XcFunctional::Pbe;
  return std::unexpected(fmt::format("Unknown DFT method '{}'. Supported: svwn, lda, pbe", platform::echoed(method)));
}

namespace ks_fock {

Eigen::MatrixXd coulomb_matrix(const Eigen::MatrixXd& density, const scf::EriTensor& eri) {
  const auto n = static_cast<Eigen::Index>(eri.n);
  // The table read as an n² × n² matrix (row ij, column kl) times vec(P).
  const Eigen::Map<const Eigen::MatrixXd> table(eri.values.data(), n * n, n * n);
  // The density is read column by column as one vector of n² entries; its symmetry makes that
  // order agree with the kl index of the table.
  const Eigen::Map<const Eigen::VectorXd> p(density.data(), n * n);
  // Column-major Map: entry (kl, ij) = values[ij·n² + kl], so J = tableᵀ · P.
  const Eigen::VectorXd j = table.transpose() * p;
  Eigen::MatrixXd out(n, n);
  for (Eigen::Index i = 0; i < n; ++i)
    for (Eigen::Index k = 0; k < n; ++k) out(i, k) = j(i * n + k);
  return out;
}

// Solves the generalized eigenproblem by moving to the orthonormal basis given by X, diagonalizing
// there, and multiplying the eigenvectors by X to return to the atomic functions. When X has fewer
// columns than rows, there are fewer orbitals than basis functions.
std::expected<Orbitals, std::string> diagonalize(const Eigen::MatrixXd& a, const Eigen::MatrixXd& x) {
  auto eig = platform::symmetric_eigen(scf::orthogonalization::transform(a, x),
                                       "KS-DFT produced a non-finite orbital energy");
  if (!eig) return std::unexpected(eig.error());
  Orbitals out;
  out.energies.assign(eig->values.data(), eig->values.data() + eig->values.size());
  out.coefficients = x * eig->vectors;
  return out;
}

std::vector<double> orbital_energies_ev(std::span<const double> energies_hartree) {
  std::vector<double> out(energies_hartree.begin(), energies_hartree.end());
  for (double& e : out) e *= scf::kHartreeToEv;
  return out;
}

}  // namespace ks_fock

std::expected<DftResult, std::string> run_ks_dft(std::span<const uint8_t> elements, std::span<const double> coords,
                                                 std::string_view method) {
  if (coords.size() != 3 * elements.size())
    return std::unexpected(
        fmt::format("coords length {} != elements.len() * 3 = {}", coords.size(), 3 * elements.size()));
  auto functional = parse_functional(method);
  if (!functional) return std::unexpected(functional.error());
  DftConfig config;
  config.functional = *functional;

  const std::vector<Vec3> positions_angstrom = python::system::flat_to_positions(coords);
  const scf::QmMolecule molecule = scf::QmMolecule::create(elements, positions_angstrom, 0);
  if (auto err = check_atoms(elements, molecule)) return std::unexpected(*err);
  const auto& positions = molecule.positions;
  int64_t n_el = 0;
  for (const uint8_t z : elements) n_el += z;
  const auto n_occ = static_cast<size_t>(n_el / 2);

  const scf::BasisSet basis = scf::basis::build_sto3g_basis(elements, positions);
  const size_t n = basis.n_basis;
  // Needs only the basis size, so an oversized system is refused before the grid and the integral
  // table cost anything.
  if (auto err = scf::two_electron::eri_size_error(n)) return std::unexpected(*err);
  const scf::CoreMatrices core = scf::core_matrices::build_core_matrices(basis, elements, positions);
  const Eigen::MatrixXd& s = core.overlap;
  const Eigen::MatrixXd& h = core.core_hamiltonian;
  auto x = scf::orthogonalization::orthogonalizer(s);
  if (!x) return std::unexpected(x.error());
  // The columns of X are the orbitals available, which near-dependent functions can make fewer
  // than n. Each electron pair needs one, and the check also keeps eps[n_occ - 1] in range after
  // the loop.
  const auto m = static_cast<size_t>(x->cols());
  if (n_occ > m)
    return std::unexpected(fmt::format("KS-DFT basis has {} independent functions for {} electron pairs", m, n_occ));

  const std::vector<GridPoint> grid = grid::build_molecular_grid(elements, positions, config.grid_level);
  // Basis values do not change with the density, so they are evaluated once and reused in each
  // cycle. Gradients are requested for PBE alone, which needs ∇ρ.
  const vxc_matrix::BasisOnGrid on_grid =
      vxc_matrix::evaluate_basis(basis.functions, grid, config.functional == XcFunctional::Pbe);
  const double e_nn = scf::core_matrices::nuclear_repulsion(elements, positions);
  auto eri = scf::two_electron::build_eri_tensor(basis);
  if (!eri) return std::unexpected(eri.error());
  auto history = scf::diis::Diis::with_capacity(config.diis_size);

  auto guess = scf::guess::atomic_density_superposition(basis, elements, s, static_cast<double>(2 * n_occ));
  if (!guess) return std::unexpected(guess.error());
  Eigen::MatrixXd p = std::move(*guess);
  std::expected<ks_fock::Orbitals, std::string> orbitals = ks_fock::Orbitals{};

  DftResult r;
  // Stands for a run that uses up its cycles; convergence replaces it with the count actually
  // needed.
  r.scf_iterations = config.max_iterations;
  double e_total = 0.0, e_prev = 0.0, e_xc = 0.0;
  for (size_t k = 0; k < config.max_iterations; ++k) {
    platform::check_interrupt();
    const Eigen::MatrixXd j = ks_fock::coulomb_matrix(p, *eri);
    auto [v_xc, exc] = vxc_matrix::build_vxc_matrix(on_grid, p, config.functional);
    e_xc = exc;
    const Eigen::MatrixXd f = h + j + v_xc;
    // The Coulomb term is halved because tr(P·J) counts each electron pair twice. The
    // exchange-correlation energy is the integral over the grid, not tr(P·V_xc), which is a
    // different quantity.
    e_total = e_nn + e_xc + 0.5 * trace_product(p, j) + trace_product(p, h);
    // The superposed atomic densities are not idempotent: their commutator
    // error says nothing about self-consistency, so the first Fock matrix
    // stays out of the history and cannot end the loop.
    double error = std::numeric_limits<double>::infinity();
    if (k > 0) {
      scf::diis::push(history, f, p, s);
      error = history.error_history.back().cwiseAbs().maxCoeff();
    }
    // Self-consistency is F P S = S P F. The density change is no test: where
    // the frontier level is degenerate (closed-shell O₂) the iteration may
    // step between equivalent densities that are each self-consistent.
    if (std::fabs(e_total - e_prev) < config.energy_threshold && error < config.commutator_threshold) {
      r.converged = true;
      r.scf_iterations = k + 1;
      break;
    }
    // The plain Fock matrix is the fallback when extrapolation gives nothing. In the shift below,
    // S - ½·S·P·S vanishes on the occupied orbitals of an idempotent P and acts as S on the
    // virtual ones, so only the virtual levels rise.
    Eigen::MatrixXd f_use = f;
    if (k > 0)
      if (auto extrapolated = scf::diis::extrapolate(history)) f_use = std::move(*extrapolated);
    // Far from self-consistency the occupied and virtual levels can swap
    // from one cycle to the next; raising the virtual space keeps the
    // occupation steady until DIIS has a sound subspace.
    if (error > ks_fock::kLevelShiftUntil) f_use += ks_fock::kLevelShift * (s - 0.5 * (s * p * s));
    auto next = ks_fock::diagonalize(f_use, *x);
    if (!next) return std::unexpected(next.error());
    orbitals = std::move(next);
    p = scf::density_matrix::build_density(orbitals->coefficients, n_occ);
    e_prev = e_total;
  }

  const std::vector<double>& eps = orbitals->energies;
  r.homo_energy = eps[n_occ - 1] * scf::kHartreeToEv;
  // With as many pairs as orbitals, such as one pair in one function, there is no virtual level,
  // and the LUMO and gap keep their defaults.
  if (n_occ < eps.size()) {
    r.lumo_energy = eps[n_occ] * scf::kHartreeToEv;
    r.gap = r.lumo_energy - r.homo_energy;
  }
  r.mulliken_charges = scf::mulliken::mulliken_charges(p, s, basis.function_atom, elements);
  r.orbital_energies = ks_fock::orbital_energies_ev(eps);
  r.energy_ev = e_total * scf::kHartreeToEv;
  // This and the exchange-correlation energy stay in Hartree, unlike the total and orbital
  // energies, which are converted to eV.
  r.nuclear_repulsion = e_nn;
  r.xc_energy = e_xc;
  r.n_basis = n;
  return r;
}

}  // namespace tessanor::dft
