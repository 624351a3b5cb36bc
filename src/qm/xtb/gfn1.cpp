// GFN1 driver: tight-binding start → shells → STO-nG overlap → H0 →
// Coulomb kernel → shell-charge cycle → charges → dispersion and repulsion →
// result.
#include "qm/xtb/gfn1.hpp"
#include "qm/xtb/gfn1_xtb.hpp"

#include "qm/xtb/memory.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "base/platform/orthogonalizer.hpp"
#include "base/platform/units.hpp"
#include "qm/wavefunction/sto_ng.hpp"
#include "qm/wavefunction/wavefunction.hpp"
#include "qm/xtb/charge_cycle.hpp"
#include "qm/xtb/gfn2.hpp"
#include "qm/xtb/gfn2_occupation.hpp"
#include "qm/xtb/pair_gradient.hpp"
#include "qm/xtb/params.hpp"
#include "qm/xtb/solver.hpp"

namespace tessanor::qm::xtb::gfn1 {

namespace units = base::platform::units::tight_binding;
namespace {

using base::platform::units::kAngstromToBohr;
using base::platform::units::kGfn1DispersionHartreeToEv;
using units::kHartreeToEv;

constexpr size_t kMaxPasses = 100;
// The start's charges are only the first guess of GFN1's own cycle: where
// the simple model does not settle (its overlap can turn indefinite in
// larger molecules) a longer start buys nothing.
constexpr size_t kStartPasses = 10;
constexpr double kOverlapCutoff = 1e-8;
constexpr const char* kNotFinite = "GFN1-xTB orbital energies are not finite numbers";

double distance(const Vec3& a, const Vec3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

struct DispersionParams {
  double c6;
  double radius_factor;
};

// Built-in two-body dispersion coefficients and radius factors of this
// model (D3-like, S. Grimme et al., J. Chem. Phys. 132, 154104 (2010) in
// spirit; the values are the library's own), by element.
DispersionParams dispersion_params(uint8_t z) {
  switch (z) {
    case 1: return {6.5, 2.0};
    case 6: return {46.6, 3.09};
    case 7: return {24.2, 2.71};
    case 8: return {15.6, 2.44};
    case 9: return {9.52, 1.91};
    case 14: return {305.0, 4.17};
    case 15: return {185.0, 3.63};
    case 16: return {134.0, 3.49};
    case 17: return {94.6, 3.01};
    case 22: return {1044.0, 3.0};
    case 24: return {602.0, 3.0};
    case 25: return {552.0, 3.0};
    case 26: return {482.0, 3.0};
    case 27: return {408.0, 3.0};
    case 28: return {373.0, 3.0};
    case 29: return {253.0, 3.0};
    case 30: return {284.0, 3.0};
    case 35: return {162.0, 3.47};
    default: return {50.0, 3.0};
  }
}

struct Shell {
  size_t atom;
  uint8_t l;
  double reference_occupation;
  double eta;  // hartree
};

// Neutral-atom shell occupations. Main-group elements fill s, then p; an
// element with d functions takes the configuration (n−1)d^(N−2) ns² with an
// empty p shell (iron 3d⁶4s², not 4s²4p⁶).
double reference_occupation(const XtbParams& p, uint8_t l) {
  const double n = p.n_valence;
  if (p.zeta_p > 0.0 && p.zeta_d > 0.0) {
    const double d = std::clamp(n - 2.0, 0.0, 10.0);
    return l == 2 ? d : l == 0 ? n - d : 0.0;
  }
  if (l == 0) return std::min(n, 2.0);
  if (l == 1) return std::clamp(n - 2.0, 0.0, 6.0);
  return std::clamp(n - 2.0, 0.0, 10.0);
}

// Shell hardness in hartree from the table's atomic hardness in eV.
double shell_eta(const XtbParams& p, uint8_t l) {
  const double eta = p.eta / kHartreeToEv;
  return l == 0 ? eta : l == 1 ? 0.85 * eta : 0.7 * eta;
}

double shell_zeta(const XtbParams& p, uint8_t l) { return l == 0 ? p.zeta_s : l == 1 ? p.zeta_p : p.zeta_d; }

// Where the model's shells were laid out before the GFN2 table became the
// published one (Zn with a 3d shell; the d and p primitive counts of Ru, Pd
// and Ag): z, l, principal quantum number, primitives.
struct StyleShell {
  uint8_t z, l, n, g;
};
constexpr StyleShell kStyleShells[] = {{30, 2, 3, 3}, {44, 2, 4, 4}, {44, 1, 5, 3}, {46, 2, 4, 4},
                                       {46, 1, 5, 3}, {47, 2, 4, 4}, {47, 1, 5, 3}};

// Principal quantum number and STO-nG length of the element's shell of
// angular momentum l, as the GFN2 basis of the same element lays it out.
std::pair<uint8_t, uint8_t> shell_layout(uint8_t z, uint8_t l) {
  for (const StyleShell& s : kStyleShells)
    if (s.z == z && s.l == l) return {s.n, s.g};
  const auto* g = gfn2_params::gfn2_params(z);
  if (g != nullptr)
    for (size_t sh = 0; sh < g->n_shells; ++sh)
      if (g->ang_momentum[sh] == l) return {g->principal_qn[sh], g->n_primitives[sh]};
  return {static_cast<uint8_t>(l + 1), 4};
}

struct ShellLayout {
  std::vector<Shell> shells;     // in the order of their first function
  std::vector<size_t> shell_of;  // per basis function
};

ShellLayout build_shells(std::span<const uint8_t> elements, std::span<const solver::BasisFunction> basis) {
  ShellLayout out;
  std::vector<Shell>& shells = out.shells;
  std::vector<size_t>& shell_of = out.shell_of;
  shell_of.assign(basis.size(), 0);
  constexpr size_t kNoShell = static_cast<size_t>(-1);
  std::vector<size_t> shell_index(3 * elements.size(), kNoShell);
  for (size_t mu = 0; mu < basis.size(); ++mu) {
    const solver::BasisFunction& f = basis[mu];
    size_t& k = shell_index[3 * f.atom + f.l];
    if (k == kNoShell) {
      const XtbParams& p = *xtb_params(elements[f.atom]);
      k = shells.size();
      shells.push_back({f.atom, f.l, reference_occupation(p, f.l), shell_eta(p, f.l)});
    }
    shell_of[mu] = k;
  }
  return out;
}

// γ in hartree, converted once to the cycle's eV.
Eigen::MatrixXd coulomb_matrix(std::span<const Shell> shells, std::span<const Vec3> positions) {
  const auto ns = static_cast<Eigen::Index>(shells.size());
  Eigen::MatrixXd gamma(ns, ns);
  for (Eigen::Index k = 0; k < ns; ++k)
    for (Eigen::Index l = 0; l < ns; ++l) {
      const Shell& a = shells[static_cast<size_t>(k)];
      const Shell& b = shells[static_cast<size_t>(l)];
      const double r = a.atom == b.atom ? 0.0 : distance(positions[a.atom], positions[b.atom]) * kAngstromToBohr;
      gamma(k, l) = coulomb_kernel(a.eta, b.eta, r) * kHartreeToEv;
    }
  return gamma;
}

// H0_μν = 0.875·S_μν·(ε_μ + ε_ν) between atoms with the STO-nG overlap, the
// start's level energies on the diagonal (eV).
Eigen::MatrixXd core_hamiltonian(const solver::XtbSolverState& st, const Eigen::MatrixXd& overlap) {
  const auto nb = static_cast<Eigen::Index>(st.basis.size());
  Eigen::MatrixXd h0 = Eigen::MatrixXd::Zero(nb, nb);
  for (Eigen::Index i = 0; i < nb; ++i) h0(i, i) = st.h0(i, i);
  for (Eigen::Index i = 0; i < nb; ++i)
    for (Eigen::Index j = i + 1; j < nb; ++j)
      if (st.basis[static_cast<size_t>(i)].atom != st.basis[static_cast<size_t>(j)].atom)
        h0(i, j) = h0(j, i) = 0.875 * overlap(i, j) * (h0(i, i) + h0(j, j));
  return h0;
}

}  // namespace

double coulomb_kernel(double eta_k, double eta_l, double r_bohr) {
  const double inverse_mean = 0.5 * (1.0 / eta_k + 1.0 / eta_l);
  return 1.0 / std::sqrt(r_bohr * r_bohr + inverse_mean * inverse_mean);
}

Eigen::MatrixXd sto_overlap_matrix(std::span<const solver::BasisFunction> basis, std::span<const uint8_t> elements,
                                   std::span<const Vec3> positions) {
  std::vector<const XtbParams*> params;
  for (const uint8_t z : elements) params.push_back(xtb_params(z));
  std::vector<Vec3> bohr(positions.size());
  for (size_t a = 0; a < positions.size(); ++a)
    for (size_t c = 0; c < 3; ++c) bohr[a][c] = positions[a][c] * kAngstromToBohr;
  const auto n = static_cast<Eigen::Index>(basis.size());
  Eigen::MatrixXd s = Eigen::MatrixXd::Identity(n, n);
  for (Eigen::Index i = 0; i < n; ++i) {
    const solver::BasisFunction& fi = basis[static_cast<size_t>(i)];
    const uint8_t zi = elements[fi.atom];
    const double zeta_i = shell_zeta(*params[fi.atom], fi.l);
    if (zeta_i < 1e-10) continue;
    const auto [ni, gi] = shell_layout(zi, fi.l);
    for (Eigen::Index j = i + 1; j < n; ++j) {
      const solver::BasisFunction& fj = basis[static_cast<size_t>(j)];
      if (fj.atom == fi.atom) continue;
      const double zeta_j = shell_zeta(*params[fj.atom], fj.l);
      if (zeta_j < 1e-10) continue;
      const auto [nj, gj] = shell_layout(elements[fj.atom], fj.l);
      s(i, j) = s(j, i) = wavefunction::sto_ng::sto_ng_integrals(ni, fi.l, fi.m, bohr[fi.atom], gi, nj, fj.l, fj.m,
                                                        bohr[fj.atom], gj, zeta_i, zeta_j)
                              .overlap;
    }
  }
  return s;
}

double dispersion_energy(std::span<const uint8_t> elements, std::span<const Vec3> positions) {
  double e = 0.0;
  for (size_t a = 0; a < elements.size(); ++a)
    for (size_t b = a + 1; b < elements.size(); ++b) {
      const double r_angstrom = distance(positions[a], positions[b]);
      if (!(r_angstrom >= 0.1 && r_angstrom <= 50.0)) continue;
      // Becke–Johnson damping with a1 = 0.63, a2 = 5 bohr, s8 = 2.4: bohr.
      const double r = r_angstrom * kAngstromToBohr;
      const DispersionParams pa = dispersion_params(elements[a]);
      const DispersionParams pb = dispersion_params(elements[b]);
      const double c6 = 2.0 * pa.c6 * pb.c6 / (pa.c6 + pb.c6 + 1e-30);
      const double c8 = 3.0 * c6 * pa.radius_factor * pa.radius_factor * pb.radius_factor * pb.radius_factor;
      const double r0 = 0.63 * std::sqrt(c8 / c6) + 5.0;
      e -= c6 / (std::pow(r, 6) + std::pow(r0, 6)) + 2.4 * c8 / (std::pow(r, 8) + std::pow(r0, 8));
    }
  return e * kGfn1DispersionHartreeToEv;
}

double repulsive_energy(std::span<const uint8_t> elements, std::span<const Vec3> positions) {
  return gfn2::repulsion_energy(elements, positions) * kHartreeToEv;
}

namespace {

// The variational energy Σ P·H0 + ½·qᵀγq − TS plus dispersion and repulsion
// differentiated at fixed density (the free energy is stationary in it): the
// overlap derivative contracted with the H0 factor, the charges' potential
// and the energy-weighted density, the kernel's distance dependence, and the
// two pair sums. eV/Å.
std::vector<double> gfn1_gradient(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                  std::span<const solver::BasisFunction> basis, std::span<const Shell> shells,
                                  std::span<const size_t> shell_of, const Eigen::MatrixXd& h0, const Eigen::MatrixXd& gamma,
                                  const charge_cycle::ChargeCycleResult& cycle,
                                  const wavefunction::ElectronCount& electrons) {
  const size_t n = elements.size();
  std::vector<Vec3> bohr(n);
  for (size_t a = 0; a < n; ++a)
    for (size_t c = 0; c < 3; ++c) bohr[a][c] = positions[a][c] * kAngstromToBohr;
  // W = Σ_k n_k ε_k c_k c_kᵀ (eV) with the cycle's smeared occupations (both
  // spins, 0 … 2 per orbital), as the density of the weights n_k (ε_k − ε_0)
  // ≥ 0 plus ε_0·P.
  const auto& eps = cycle.orbitals.energies;
  std::vector<double> hartree(eps.size());
  for (size_t k = 0; k < hartree.size(); ++k) hartree[k] = eps[k] * units::kEvToHartree;
  const auto occ = gfn2::spin_occupations(electrons, hartree);
  const Eigen::MatrixXd w =
      wavefunction::energy_weighted_density(cycle.orbitals.coefficients, eps, occ.occupations, cycle.density);
  const Eigen::Map<const Eigen::VectorXd> q(cycle.charges.data(), static_cast<Eigen::Index>(cycle.charges.size()));
  const Eigen::VectorXd v = gamma * q;  // eV per e

  std::vector<std::vector<size_t>> functions_of(n), shells_of(n);
  for (size_t k = 0; k < shells.size(); ++k) shells_of[shells[k].atom].push_back(k);
  std::vector<wavefunction::sto_ng::Contraction> functions(basis.size());
  for (size_t mu = 0; mu < basis.size(); ++mu) {
    const auto& f = basis[mu];
    functions_of[f.atom].push_back(mu);
    const double zeta = shell_zeta(*xtb_params(elements[f.atom]), f.l);
    if (zeta < 1e-10) continue;
    const auto [principal, primitives] = shell_layout(elements[f.atom], f.l);
    functions[mu] = wavefunction::sto_ng::contract(wavefunction::sto_ng::expansion(principal, f.l, primitives), zeta,
                                                   wavefunction::sto_ng::cartesian_terms(f.l, f.m), bohr[f.atom]);
  }
  std::vector<double> g(3 * n, 0.0);  // eV/bohr
  add_pair_gradient(n, g, [&](size_t a, size_t b) -> Vec3 {
    Vec3 out{};
    for (const size_t mu : functions_of[a]) {
      if (functions[mu].alpha.empty()) continue;
      for (const size_t nu : functions_of[b]) {
        if (functions[nu].alpha.empty()) continue;
        const auto i = static_cast<Eigen::Index>(mu), j = static_cast<Eigen::Index>(nu);
        const auto d = wavefunction::sto_ng::multipole_derivatives(functions[mu], functions[nu]);
        const double factor = cycle.density(i, j) * (2.0 * 0.875 * (h0(i, i) + h0(j, j)) -
                                                     (v(static_cast<Eigen::Index>(shell_of[mu])) +
                                                      v(static_cast<Eigen::Index>(shell_of[nu])))) -
                              2.0 * w(i, j);
        // d/dA is the negative of the derivative with respect to B.
        for (size_t c = 0; c < 3; ++c) out[c] -= factor * d[0][c];
      }
    }
    return out;
  });
  add_pair_gradient(n, g, [&](size_t a, size_t b) -> Vec3 {
    const Vec3 t{bohr[a][0] - bohr[b][0], bohr[a][1] - bohr[b][1], bohr[a][2] - bohr[b][2]};
    const double r = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    // Coincident atoms: every pair term is radial and has no direction there.
    if (!(r > 0.0)) return {};
    double de_dr = 0.0;
    for (const size_t k : shells_of[a]) {
      for (const size_t l : shells_of[b]) {
        const double m = 0.5 * (1.0 / shells[k].eta + 1.0 / shells[l].eta);
        const double base = r * r + m * m;
        de_dr += q(static_cast<Eigen::Index>(k)) * q(static_cast<Eigen::Index>(l)) * (-r / (base * std::sqrt(base))) *
                 kHartreeToEv;
      }
    }
    const double r_angstrom = distance(positions[a], positions[b]);
    if (r_angstrom >= 0.1 && r_angstrom <= 50.0) {
      const DispersionParams pa = dispersion_params(elements[a]);
      const DispersionParams pb = dispersion_params(elements[b]);
      const double c6 = 2.0 * pa.c6 * pb.c6 / (pa.c6 + pb.c6 + 1e-30);
      const double c8 = 3.0 * c6 * pa.radius_factor * pa.radius_factor * pb.radius_factor * pb.radius_factor;
      const double r0 = 0.63 * std::sqrt(c8 / c6) + 5.0;
      const double r6 = std::pow(r, 6) + std::pow(r0, 6), r8 = std::pow(r, 8) + std::pow(r0, 8);
      de_dr += (6.0 * c6 * std::pow(r, 5) / (r6 * r6) + 2.4 * 8.0 * c8 * std::pow(r, 7) / (r8 * r8)) *
               kGfn1DispersionHartreeToEv;
    }
    return {de_dr * t[0] / r, de_dr * t[1] / r, de_dr * t[2] / r};
  });
  std::vector<double> repulsion(3 * n, 0.0);
  gfn2::add_repulsion_gradient(elements, bohr, repulsion);
  for (size_t k = 0; k < g.size(); ++k) g[k] = (g[k] + repulsion[k] * kHartreeToEv) * kAngstromToBohr;
  return g;
}

}  // namespace

namespace {

std::expected<Gfn1Result, std::string> solve_gfn1_style(std::span<const uint8_t> elements,
                                                        std::span<const Vec3> positions,
                                                        const wavefunction::ChargeSpin& state,
                                                        const Gfn1Options& options) {
  for (const uint8_t z : elements)
    if (xtb_params(z) == nullptr) return std::unexpected(fmt::format("Element Z={} not supported by GFN1-xTB", z));
  require_gfn1_memory(elements);
  std::optional<wavefunction::ElectronCount> count;
  // An empty or mismatched input is the start's refusal ("No basis functions").
  if (!elements.empty() && elements.size() == positions.size()) {
    for (size_t a = 0; a < positions.size(); ++a)
      for (const double c : positions[a])
        if (!std::isfinite(c)) return std::unexpected(fmt::format("non-finite coordinate for atom {}", a));
    size_t n_electrons = 0;
    for (const uint8_t z : elements) n_electrons += xtb_params(z)->n_valence;
    auto counted = wavefunction::count_electrons(n_electrons, state, solver::function_count(elements));
    if (!counted) return std::unexpected(counted.error());
    count = *counted;
  }
  // The start fills the same electrons, so its charges sum to the charge.
  auto start = solver::solve_xtb(elements, positions, kStartPasses, count);
  if (!start) return std::unexpected(start.error());
  const solver::XtbSolverState& st = *start;
  const size_t n_basis = st.basis.size();
  const size_t n_occ = st.n_occ;

  const auto [shells, shell_of] = build_shells(elements, st.basis);
  std::vector<double> ref(shells.size());
  for (size_t k = 0; k < shells.size(); ++k) ref[k] = shells[k].reference_occupation;
  const Eigen::MatrixXd gamma = coulomb_matrix(shells, positions);
  const Eigen::MatrixXd overlap = sto_overlap_matrix(st.basis, elements, positions);
  const Eigen::MatrixXd h0 = core_hamiltonian(st, overlap);
  auto x = base::platform::lowdin_orthogonalizer(overlap, kOverlapCutoff, kNotFinite);
  if (!x) return std::unexpected(x.error());

  // The start's charges, from its own density and overlap.
  auto cycle = charge_cycle::run_charge_cycle(
      h0, overlap, *x, gamma, charge_cycle::PotentialForm::OverlapWeighted, shell_of, *count,
      wavefunction::mulliken_charges(st.density, st.overlap, shell_of, ref),
      [&](const Eigen::MatrixXd& p) { return wavefunction::mulliken_charges(p, overlap, shell_of, ref); },
      kMaxPasses, kNotFinite,
      options.gradient ? charge_cycle::Tolerances{1e-9, 1e-7} : charge_cycle::Tolerances{});
  if (!cycle) return std::unexpected(cycle.error());
  const std::vector<double>& q_out = cycle->charges;

  Gfn1Result r;
  r.orbital_energies = cycle->orbitals.energies;
  r.electronic_energy = cycle->band_energy;
  r.n_basis = n_basis;
  r.n_electrons = st.result.n_electrons;
  const size_t n_atoms = elements.size();
  std::vector<size_t> atom_of_function(n_basis);
  for (size_t mu = 0; mu < n_basis; ++mu) atom_of_function[mu] = st.basis[mu].atom;
  std::vector<double> valence(n_atoms);
  for (size_t a = 0; a < n_atoms; ++a) valence[a] = xtb_params(elements[a])->n_valence;
  r.mulliken_charges = wavefunction::mulliken_charges(cycle->density, overlap, atom_of_function, valence);
  // The charges of the last pass, also without convergence, so that the
  // shell charges add up to the Mulliken charges.
  r.shell_charges.assign(n_atoms, {0.0, 0.0, 0.0});
  for (size_t k = 0; k < shells.size(); ++k) r.shell_charges[shells[k].atom][shells[k].l] = q_out[k];
  r.dispersion_energy = dispersion_energy(elements, positions);
  r.repulsive_energy = repulsive_energy(elements, positions);
  const size_t n_orb = r.orbital_energies.size();
  r.homo_energy = (n_occ >= 1 && n_occ <= n_orb) ? r.orbital_energies[n_occ - 1] : 0.0;
  r.lumo_energy = n_occ < n_orb ? r.orbital_energies[n_occ] : 0.0;
  r.gap = r.lumo_energy - r.homo_energy;
  r.total_energy = r.dispersion_energy + r.electronic_energy + r.repulsive_energy;
  r.converged = cycle->converged;
  r.scc_iterations = cycle->passes;
  if (options.gradient)
    r.gradient = gfn1_gradient(elements, positions, st.basis, shells, shell_of, h0, gamma, *cycle, *count);
  return r;
}

}  // namespace

std::expected<Gfn1Result, std::string> solve_gfn1(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                                  const wavefunction::ChargeSpin& state, const Gfn1Options& options) {
  if (options.model == Gfn1Model::style) return solve_gfn1_style(elements, positions, state, options);
  return gfn1_xtb::solve(elements, positions, state, options.gradient);
}

}  // namespace tessanor::qm::xtb::gfn1
