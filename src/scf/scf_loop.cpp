/*
 * Runs a closed-shell restricted Hartree–Fock calculation and returns its energies, orbitals,
 * density and charges. run_scf checks the molecule, builds the basis, the one-electron matrices
 * and the two-electron table once, then repeats Fock build, diagonalisation and new density until
 * energy and density both settle. The density p carries the state from one iteration to the next.
 * A refused input or failed stage comes back as text through std::expected, while running out of
 * iterations still yields a result.
 */
#include "scf/scf_loop.hpp"

#include <cmath>

#include <fmt/format.h>

#include "platform/interrupt.hpp"
#include "platform/linalg.hpp"
#include "scf/blocks.hpp"
#include "scf/constants.hpp"
#include "scf/diis.hpp"
#include "scf/guess.hpp"
#include "scf/one_electron.hpp"
#include "scf/two_electron.hpp"

namespace tessanor::scf::scf_loop {
namespace {

// Electron count: Σ Z − charge.
int64_t electron_count(const QmMolecule& m) {
  int64_t z = 0;
  for (const uint8_t e : m.elements) z += e;
  return z - static_cast<int64_t>(m.charge);
}

// The order matters: lengths are compared before both arrays share an index, and coordinates are
// tested for finiteness before distances, because a NaN distance would compare false and slip past
// the coincidence test.
std::optional<std::string> check_molecule(const QmMolecule& m, const ScfConfig& config) {
  const auto& el = m.elements;
  const auto& pos = m.positions;
  if (el.size() != pos.size()) return "elements/positions length mismatch";
  if (el.empty()) return "RHF needs at least one atom";
  for (const uint8_t z : el)
    if (z == 0) return "RHF basis not available for Z=0";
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
  // Orbitals are filled in pairs. Water with charge 0 has 8 + 1 + 1 = 10 electrons and passes;
  // with charge 1 it has 9 and is refused.
  if (ne % 2 != 0) return fmt::format("RHF needs an even number of electrons; got {}", ne);
  if (config.max_iterations == 0) return "RHF needs at least one SCF iteration";
  return std::nullopt;
}

struct Orbitals {
  Eigen::VectorXd energies;
  Eigen::MatrixXd coefficients;  // n × m
};

// Orbitals of a Fock-like matrix in the orthogonalised basis, ascending.
std::expected<Orbitals, std::string> diagonalise(const Eigen::MatrixXd& f, const Eigen::MatrixXd& x) {
  auto eig = platform::symmetric_eigen(orthogonalization::transform(f, x), "RHF orbital energy is not a number");
  if (!eig) return std::unexpected(eig.error());
  // Multiplying by x takes the m eigenvectors back to the n basis functions, so m may be smaller
  // than n.
  return Orbitals{std::move(eig->values), x * eig->vectors};
}

std::expected<EriTensor, std::string> two_electron_table(const BasisSet& basis, const ScfConfig& config) {
  if (config.use_parallel_eri && basis.n_basis >= config.parallel_eri_min_basis)
    return two_electron::build_eri_tensor_parallel(basis);
  return two_electron::build_eri_tensor(basis);
}

}  // namespace

std::expected<ScfResult, std::string> run_scf(const QmMolecule& molecule, const ScfConfig& config) {
  if (auto err = check_molecule(molecule, config)) return std::unexpected(*err);
  const auto& elements = molecule.elements;
  const auto& positions = molecule.positions;
  const auto n_electrons = static_cast<uint64_t>(electron_count(molecule));
  const size_t n_occ = n_electrons / 2;

  const BasisSet basis = basis::build_sto3g_basis(elements, positions);
  const size_t n = basis.n_basis;
  if (auto err = two_electron::eri_size_error(n)) return std::unexpected(*err);

  const CoreMatrices core = core_matrices::build_core_matrices(basis, elements, positions);
  const Eigen::MatrixXd& s = core.overlap;
  const Eigen::MatrixXd& h = core.core_hamiltonian;
  auto x = orthogonalization::orthogonalizer(s);
  if (!x) return std::unexpected(x.error());
  const auto m = static_cast<size_t>(x->cols());
  // The orthogonaliser can have fewer columns than there are basis functions, and each column
  // yields one orbital, so the electron pairs must fit in m rather than n.
  if (n_occ > m) return std::unexpected(fmt::format("RHF basis has {} independent functions for {} electron pairs", m, n_occ));

  auto eri = two_electron_table(basis, config);
  if (!eri) return std::unexpected(eri.error());
  const double v_nn = core_matrices::nuclear_repulsion(elements, positions);

  auto guess = guess::atomic_density_superposition(basis, elements, s, static_cast<double>(n_electrons));
  if (!guess) return std::unexpected(guess.error());
  Eigen::MatrixXd p = std::move(*guess);
  Eigen::MatrixXd p_prev = p;
  diis::Diis history = diis::Diis::with_capacity(config.diis_size);
  Eigen::MatrixXd f = h;
  Orbitals orb;
  double e_prev = 0.0;
  ScfResult r;
  // Preset for a loop that runs out; the convergence branch overwrites it with t + 1.
  r.scf_iterations = config.max_iterations;
  for (uint64_t t = 0; t < config.max_iterations; ++t) {
    platform::check_interrupt();
    f = fock_matrix::build_fock_matrix(h, p, *eri);
    if (config.level_shift > 0.0 && n > 0) f.diagonal().array() += config.level_shift;
    if (config.diis_size > 0) {
      diis::push(history, f, p, s);
      // The current matrix is pushed before extrapolating so that it belongs to the history; when
      // no extrapolation comes back, f stays as it is.
      if (auto ext = diis::extrapolate(history)) f = std::move(*ext);
    }
    auto next = diagonalise(f, *x);
    if (!next) return std::unexpected(next.error());
    orb = std::move(*next);
    const Eigen::MatrixXd p_new = density_matrix::build_density(orb.coefficients, n_occ);
    // Damping of 0.3 mixes 70 % of the new density with 30 % of the previous one. The explicit
    // MatrixXd gives both branches of the conditional the same type.
    p = config.damping > 0.0 ? Eigen::MatrixXd((1.0 - config.damping) * p_new + config.damping * p_prev) : p_new;
    const double e_total = energy::electronic_energy(p, h, f) + v_nn;
    const double rms = density_matrix::density_rms_change(p, p_prev);
    // e_prev starts at 0, which is not a computed energy, so the first iteration cannot count as
    // converged. Later ones need both the energy and the density change below their thresholds.
    if (std::fabs(e_total - e_prev) < config.energy_threshold && t > 0 && rms < config.density_threshold) {
      r.converged = true;
      r.scf_iterations = t + 1;
      break;
    }
    p_prev = p;
    e_prev = e_total;
  }

  r.electronic_energy = energy::electronic_energy(p, h, f);
  r.nuclear_repulsion = v_nn;
  r.total_energy = r.electronic_energy + v_nn;
  r.orbital_energies.assign(orb.energies.data(), orb.energies.data() + orb.energies.size());
  // With no electrons n_occ is 0 and n_occ - 1 would wrap around, hence the guard.
  if (n_electrons >= 2) r.homo_energy = r.orbital_energies[n_occ - 1];
  // When the pairs fill all m orbitals there is no empty one to read, so the LUMO and the gap are
  // left unset.
  if (n_occ < m) {
    r.lumo_energy = r.orbital_energies[n_occ];
    r.gap_ev = (*r.lumo_energy - r.homo_energy) * kHartreeToEv;
  }
  r.mulliken_charges = mulliken::mulliken_charges(p, s, basis.function_atom, elements);
  // The moves come after the energy and the charges, which still read p.
  r.coefficients = std::move(orb.coefficients);
  r.density = std::move(p);
  r.overlap = s;
  r.fock = std::move(f);
  r.n_basis = n;
  r.n_electrons = n_electrons;
  return r;
}

}  // namespace tessanor::scf::scf_loop
