// Simple tight-binding solver: basis → model overlap → core Hamiltonian →
// repulsion → charge kernel → charge cycle with Broyden mixing → result.
#include "qm/xtb/solver.hpp"

#include "qm/xtb/memory.hpp"

#include <cmath>

#include <fmt/format.h>

#include "base/platform/interrupt.hpp"
#include "base/platform/orthogonalizer.hpp"
#include "base/platform/units.hpp"
#include "qm/wavefunction/wavefunction.hpp"
#include "qm/xtb/charge_cycle.hpp"
#include "qm/xtb/params.hpp"

namespace tessanor::qm::xtb {

namespace units = base::platform::units::tight_binding;
namespace solver {
namespace {

using base::platform::units::kAngstromToBohr;
using units::kHartreeToEv;

constexpr double kOverlapCutoff = 1e-8;
// Handed to both the orthogonaliser and the charge cycle, so a failure of either can carry the
// same text.
constexpr const char* kNotFinite = "xTB orbital energies are not finite numbers";

// The result is in the unit of the inputs, here Å; callers that need bohr multiply by
// kAngstromToBohr themselves.
double distance(const Vec3& a, const Vec3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Every l other than 0 and 1 selects the d value. An absent shell returns 0, which model_overlap
// tests for.
double shell_zeta(const XtbParams& p, uint8_t l) { return l == 0 ? p.zeta_s : l == 1 ? p.zeta_p : p.zeta_d; }
double shell_level(const XtbParams& p, uint8_t l) { return l == 0 ? p.e_s : l == 1 ? p.e_p : p.e_d; }

// Angular factor of the model overlap by the two l values (m plays no part).
double angular_factor(uint8_t la, uint8_t lb) {
  // The table is symmetric, so the order of the two shells does not matter; both l values must
  // stay within 0 to 2.
  static constexpr double kFactor[3][3] = {{1.0, 0.65, 0.4}, {0.65, 0.55, 0.35}, {0.4, 0.35, 0.3}};
  return kFactor[la][lb];
}

// Functions are grouped by atom in input order, and the matrices, the atom map and the charges all
// rely on that numbering. Every pointer is dereferenced, so each element needs a record. Hydrogen
// gives 1 function, carbon 1 + 3 = 4 and iron 1 + 3 + 5 = 9.
std::vector<BasisFunction> build_basis(std::span<const XtbParams* const> params) {
  std::vector<BasisFunction> basis;
  for (size_t a = 0; a < params.size(); ++a) {
    const XtbParams& p = *params[a];
    basis.push_back({a, 0, 0});
    // A positive d exponent alone is enough to add the p shell, whereas the d shell below needs
    // both exponents.
    if (p.zeta_p > 0.0 || p.zeta_d > 0.0)
      for (uint8_t m = 0; m < 3; ++m) basis.push_back({a, 1, m});
    if (p.zeta_p > 0.0 && p.zeta_d > 0.0)
      for (uint8_t m = 0; m < 5; ++m) basis.push_back({a, 2, m});
  }
  return basis;
}

// An element without a record stays in the list as nullptr, which keeps entry a aligned with atom
// a and lets solve_xtb name the missing element.
std::vector<const XtbParams*> lookup(std::span<const uint8_t> elements) {
  std::vector<const XtbParams*> params;
  params.reserve(elements.size());
  for (const uint8_t z : elements) params.push_back(xtb_params(z));
  return params;
}

// Extended-Hückel form: shell levels on the diagonal and, between atoms, the overlap times the
// mean level times the Wolfsberg–Helmholz constant 1.75, of which 0.875 is half. Two hydrogen s
// functions with overlap 0.5 couple by 0.875 · 0.5 · (−21.414) ≈ −9.37 eV.
Eigen::MatrixXd core_hamiltonian(std::span<const BasisFunction> basis, std::span<const XtbParams* const> params,
                                 const Eigen::MatrixXd& s) {
  const auto n = static_cast<Eigen::Index>(basis.size());
  Eigen::MatrixXd h = Eigen::MatrixXd::Zero(n, n);
  // The whole diagonal must be set first, because the coupling loop reads both h(i, i) and h(j,
  // j).
  for (Eigen::Index i = 0; i < n; ++i) h(i, i) = shell_level(*params[basis[i].atom], basis[i].l);
  for (Eigen::Index i = 0; i < n; ++i) {
    base::platform::check_interrupt();
    // Pairs on the same atom keep the zero from the initial matrix.
    for (Eigen::Index j = i + 1; j < n; ++j)
      if (basis[i].atom != basis[j].atom) h(i, j) = h(j, i) = 0.875 * s(i, j) * (h(i, i) + h(j, j));
  }
  return h;
}

std::vector<double> coordination_numbers(std::span<const XtbParams* const> params, std::span<const Vec3> positions) {
  const size_t n = params.size();
  std::vector<double> cn(n, 0.0);
  for (size_t a = 0; a < n; ++a)
    for (size_t b = 0; b < n; ++b)
      if (a != b) {
        const double r = distance(positions[a], positions[b]);
        // A smooth count of neighbours: a pair at exactly the sum of its covalent radii adds 0.5,
        // a much closer one nearly 1, and one at twice that sum about 0.0003. Both lengths are in
        // Å, so the ratio has no unit.
        cn[a] += 1.0 / (1.0 + std::exp(-16.0 * ((params[a]->r_cov + params[b]->r_cov) / r - 1.0)));
      }
  return cn;
}

// Sums each atom pair once, as a Coulomb-like term between valence charges that shrink as the
// coordination number grows, damped exponentially with distance.
double repulsion_energy(std::span<const XtbParams* const> params, std::span<const Vec3> positions) {
  const std::vector<double> cn = coordination_numbers(params, positions);
  double e = 0.0;
  for (size_t a = 0; a < params.size(); ++a)
    for (size_t b = a + 1; b < params.size(); ++b) {
      const double r = distance(positions[a], positions[b]);
      // Pairs closer than 0.1 Å add nothing, which also keeps r = 0 out of the division; the
      // negated test would skip a NaN distance too.
      if (!(r >= 0.1)) continue;
      const double za = params[a]->n_valence / (1.0 + 0.1 * cn[a]);
      const double zb = params[b]->n_valence / (1.0 + 0.1 * cn[b]);
      // The exponent compares lengths in Å, while the Coulomb part needs bohr to give hartree
      // before the conversion to eV. Two hydrogens at 0.64 Å have the damping factor 1 and charges
      // 1 / 1.05, giving about 20.4 eV.
      e += std::exp(-6.0 * (r / (params[a]->r_cov + params[b]->r_cov) - 1.0)) * za * zb * kHartreeToEv /
           (r * kAngstromToBohr);
    }
  return e;
}

// Klopman–Ohno interaction in eV: the off-diagonal value tends to the mean hardness of the two
// atoms as r goes to 0, in line with the diagonal, and to the bare Coulomb 1/r at long range.
Eigen::MatrixXd charge_kernel(std::span<const XtbParams* const> params, std::span<const Vec3> positions) {
  const auto n = static_cast<Eigen::Index>(params.size());
  Eigen::MatrixXd g(n, n);
  for (Eigen::Index a = 0; a < n; ++a) {
    g(a, a) = params[a]->eta;
    for (Eigen::Index b = a + 1; b < n; ++b) {
      const double r = distance(positions[a], positions[b]) * kAngstromToBohr;
      // Hardness in hartree makes 1/eta a length in bohr, so it can be added to r in quadrature.
      const double eta = (params[a]->eta / kHartreeToEv + params[b]->eta / kHartreeToEv) / 2.0;
      g(a, b) = g(b, a) = kHartreeToEv / std::sqrt(r * r + 1.0 / (eta * eta));
    }
  }
  return g;
}

}  // namespace

// The simple model prescribes this closed-form overlap (1s-type radial factor
// e^{−x}(1 + x + x²/3) times an angular factor) rather than STO-nG integrals,
// so it stays here instead of using wavefunction/sto_ng.
Eigen::MatrixXd model_overlap(std::span<const BasisFunction> basis, std::span<const uint8_t> elements,
                              std::span<const Vec3> positions) {
  const std::vector<const XtbParams*> params = lookup(elements);
  const auto n = static_cast<Eigen::Index>(basis.size());
  // The identity supplies the unit diagonal and leaves different functions of one atom orthogonal,
  // since the loop skips same-atom pairs.
  Eigen::MatrixXd s = Eigen::MatrixXd::Identity(n, n);
  for (Eigen::Index i = 0; i < n; ++i) {
    base::platform::check_interrupt();
    const BasisFunction& fi = basis[i];
    const double zi = shell_zeta(*params[fi.atom], fi.l);
    for (Eigen::Index j = i + 1; j < n; ++j) {
      const BasisFunction& fj = basis[j];
      if (fi.atom == fj.atom) continue;
      const double zj = shell_zeta(*params[fj.atom], fj.l);
      // An absent shell overlaps with nothing; its entry stays 0.
      if (zi < 1e-10 || zj < 1e-10) continue;
      const double r = distance(positions[fi.atom], positions[fj.atom]) * kAngstromToBohr;
      double s0;
      // For atoms at the same place the radial formula would give 1 whatever the exponents, so
      // this branch keeps 1 for equal exponents and sets 0 for different ones.
      if (r < 1e-10) {
        s0 = std::abs(zi - zj) < 1e-10 ? 1.0 : 0.0;
      } else {
        // Uses the mean of the two exponents, in bohr⁻¹, times r in bohr. Two hydrogens 0.74 Å
        // apart give x ≈ 1.72 and s0 ≈ 0.66.
        const double x = r * (zi + zj) / 2.0;
        s0 = std::exp(-x) * (1.0 + x + x * x / 3.0);
      }
      s(i, j) = s(j, i) = angular_factor(fi.l, fj.l) * s0;
    }
  }
  return s;
}

// Counts through build_basis itself, so the number agrees with the n_basis of solve_xtb; water
// gives 4 + 1 + 1 = 6.
size_t function_count(std::span<const uint8_t> elements) { return build_basis(lookup(elements)).size(); }

std::expected<XtbSolverState, std::string> solve_xtb(std::span<const uint8_t> elements,
                                                     std::span<const Vec3> positions, size_t max_passes,
                                                     std::optional<wavefunction::ElectronCount> electrons) {
  if (elements.size() != positions.size())
    return std::unexpected(
        fmt::format("elements ({}) and positions ({}) length mismatch", elements.size(), positions.size()));
  const std::vector<const XtbParams*> params = lookup(elements);
  // Must precede build_basis and everything after it, which dereference the records unchecked.
  for (size_t a = 0; a < elements.size(); ++a)
    if (params[a] == nullptr) return std::unexpected(fmt::format("xTB parameters not available for Z={}", elements[a]));
  require_gfn0_memory(elements);
  for (size_t a = 0; a < positions.size(); ++a)
    for (const double c : positions[a])
      if (!std::isfinite(c)) return std::unexpected(fmt::format("non-finite coordinate for atom {}", a));

  XtbSolverState st;
  st.basis = build_basis(params);
  size_t n_electrons = 0;
  for (const XtbParams* p : params) n_electrons += p->n_valence;
  // Each atom brings at least an s function, so this catches the molecule without atoms.
  if (st.basis.empty()) return std::unexpected("No basis functions");
  // The parity rule applies only when the neutral count is used; a count given by the caller
  // replaces the valence sum below.
  if (!electrons && n_electrons % 2 != 0)
    return std::unexpected(fmt::format("xTB needs an even number of electrons; got {}", n_electrons));
  const wavefunction::ElectronCount count = electrons.value_or(wavefunction::ElectronCount{n_electrons, 0});
  n_electrons = count.electrons;
  st.n_occ = count.alpha();
  const size_t n_basis = st.basis.size();
  const size_t n_atoms = elements.size();

  // The order is fixed by the data: the Hamiltonian and the orthogonaliser are both built from
  // this overlap.
  st.overlap = model_overlap(st.basis, elements, positions);
  st.h0 = core_hamiltonian(st.basis, params, st.overlap);
  const double e_rep = repulsion_energy(params, positions);
  auto x = base::platform::lowdin_orthogonalizer(st.overlap, kOverlapCutoff, kNotFinite);
  if (!x) return std::unexpected(x.error());
  st.orthogonaliser = std::move(*x);
  const Eigen::MatrixXd gamma = charge_kernel(params, positions);

  std::vector<size_t> atom_of_function(n_basis);
  for (size_t mu = 0; mu < n_basis; ++mu) atom_of_function[mu] = st.basis[mu].atom;
  std::vector<double> valence(n_atoms);
  for (size_t a = 0; a < n_atoms; ++a) valence[a] = params[a]->n_valence;
  // Starts from neutral atoms. The lambda captures the overlap, atom map and valence counts by
  // reference, so these must stay in place until the call returns. Running out of passes is
  // reported through the converged flag copied below.
  auto cycle = charge_cycle::run_charge_cycle(
      st.h0, st.overlap, st.orthogonaliser, gamma, charge_cycle::PotentialForm::Diagonal, atom_of_function, count, std::vector<double>(n_atoms, 0.0),
      [&](const Eigen::MatrixXd& p) { return wavefunction::mulliken_charges(p, st.overlap, atom_of_function, valence); },
      max_passes, kNotFinite);
  if (!cycle) return std::unexpected(cycle.error());

  XtbResult& r = st.result;
  r.orbital_energies = cycle->orbitals.energies;
  // Charges of the last pass, consistent with its energy and orbitals, also
  // when the cycle did not converge.
  r.mulliken_charges = cycle->charges;
  r.electronic_energy = cycle->band_energy;
  r.repulsion_energy = e_rep;
  r.total_energy = e_rep + cycle->band_energy;
  r.n_basis = n_basis;
  r.n_electrons = n_electrons;
  // With a caller's count, n_occ is the alpha count, so the frontier levels are those of the alpha
  // occupation.
  const auto frontier = wavefunction::closed_shell_frontier(r.orbital_energies, st.n_occ);
  r.homo_energy = frontier.homo_energy;
  r.lumo_energy = frontier.lumo_energy;
  r.gap = frontier.gap;
  r.scf_iterations = cycle->passes;
  r.converged = cycle->converged;

  // The cycle's matrices are moved out rather than copied, so the cycle must not be read for them
  // afterwards. Energies and charges are copied because both the result and the state keep them.
  st.density = std::move(cycle->density);
  st.coefficients = std::move(cycle->orbitals.coefficients);
  st.orbital_energies = r.orbital_energies;
  st.charges = r.mulliken_charges;
  // These are the plain shell levels core_hamiltonian put on the diagonal, one per basis function.
  const Eigen::VectorXd diagonal = st.h0.diagonal();
  st.h0_diagonal.assign(diagonal.begin(), diagonal.end());
  return st;
}

}  // namespace solver

// Runs with the default pass limit and the neutral electron count. The working matrices are
// dropped with the state; callers should read converged, since an unconverged run can still come
// back as a value.
std::expected<XtbResult, std::string> compute_xtb(std::span<const uint8_t> elements, std::span<const Vec3> positions) {
  auto st = solver::solve_xtb(elements, positions);
  if (!st) return std::unexpected(st.error());
  return std::move(st->result);
}

}  // namespace tessanor::qm::xtb
