// Reduced PM3 SCF: basis → overlap → core Hamiltonian → core repulsion →
// damped density iteration with one-centre Fock rows on the pool →
// final diagonalisation → energies and heat of formation.
#include "pm3/solver.hpp"

#include "pm3/memory.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "eht/orthogonal.hpp"
#include "platform/interrupt.hpp"
#include "platform/pool.hpp"
#include "pm3/params.hpp"
#include "xtb/units.hpp"

namespace tessanor::pm3 {
namespace solver {
namespace {

using xtb::units::kPm3AngstromToBohr;
using xtb::units::kPm3BohrToAngstrom;
using xtb::units::kPm3CoulombEvBohr;
using xtb::units::kPm3EvToKcalMol;

constexpr double kOverlapCutoff = 1e-8;
// Running out of passes is not an error: solve_pm3 still returns a full state, with converged left
// false.
constexpr size_t kMaxPasses = 500;
constexpr double kEnergyTolerance = 1e-4;  // eV
constexpr size_t kFockRowGrain = 16;
constexpr const char* kNotFinite = "PM3 orbital energies are not finite numbers";

double distance(const Vec3& a, const Vec3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// p³·A_k(p) for A_k(p) = ∫₁^∞ x^k e^{−px} dx, k = 0 and 2, free of the 1/p³
// poles so that small p stays accurate.
double p3_a0(double p) { return std::exp(-p) * p * p; }
// Tends to 2 as p goes to 0, where A_2 itself diverges as 2/p³.
double p3_a2(double p) { return std::exp(-p) * (p * p + 2.0 * p + 2.0); }

// B_k(t) = ∫₋₁¹ x^k e^{−tx} dx, by its even power series for small |t|
// (closed forms cancel there) and in closed form otherwise.
double b_integral(int k, double t) {
  if (std::abs(t) < 1.0) {
    double term = 1.0, sum = 0.0;
    for (int n = 0; n <= 40; n += 2) {
      // term holds tⁿ/n!, built from the one before. Odd powers integrate to zero over [−1, 1] for
      // even k, and an even power gives 2/(k + n + 1), so at t = 0 the sum is 2 for k = 0 and 2/3
      // for k = 2.
      if (n > 0) term *= t * t / (static_cast<double>(n) * static_cast<double>(n - 1));
      sum += term * 2.0 / static_cast<double>(k + n + 1);
    }
    return sum;
  }
  const double ep = std::exp(t), em = std::exp(-t);
  // The closed forms cover k = 0 and k = 2 only; whatever is not 0 is taken as 2.
  if (k == 0) return (ep - em) / t;
  return ep * (1.0 / t - 2.0 / (t * t) + 2.0 / (t * t * t)) - em * (1.0 / t + 2.0 / (t * t) + 2.0 / (t * t * t));
}

double level(const Pm3Params& p, uint8_t l) { return l == 0 ? p.uss : p.upp; }
double beta(const Pm3Params& p, uint8_t l) { return l == 0 ? p.beta_s : p.beta_p; }
double zeta(const Pm3Params& p, uint8_t l) { return l == 0 ? p.zeta_s : p.zeta_p; }

// An element without parameters yields a null entry. The functions below dereference the entries
// unchecked, so solve_pm3 must reject nulls before it calls them.
std::vector<const Pm3Params*> lookup(std::span<const uint8_t> elements) {
  std::vector<const Pm3Params*> params;
  params.reserve(elements.size());
  for (const uint8_t z : elements) params.push_back(get_pm3_params(z));
  return params;
}

// Functions of one atom are contiguous, s first and then three p. Hydrogen gets s alone and every
// other element gets s and p, so O, H, H gives 4 + 1 + 1 = 6 functions.
std::vector<BasisFunction> build_basis(std::span<const uint8_t> elements) {
  std::vector<BasisFunction> basis;
  for (size_t a = 0; a < elements.size(); ++a) {
    basis.push_back({a, 0, 0});
    if (elements[a] != 1)
      for (uint8_t m = 0; m < 3; ++m) basis.push_back({a, 1, m});
  }
  return basis;
}

Eigen::MatrixXd overlap_matrix(std::span<const BasisFunction> basis, std::span<const Pm3Params* const> params,
                               std::span<const Vec3> positions) {
  const auto n = static_cast<Eigen::Index>(basis.size());
  Eigen::MatrixXd s = Eigen::MatrixXd::Identity(n, n);
  for (Eigen::Index i = 0; i < n; ++i)
    for (Eigen::Index j = i + 1; j < n; ++j) {
      const BasisFunction& a = basis[i];
      const BasisFunction& b = basis[j];
      // Pairs on one atom keep their identity values, 1 on the diagonal and 0 elsewhere, as
      // functions of the same atom are taken as orthonormal.
      if (a.atom == b.atom) continue;
      const double r = distance(positions[a.atom], positions[b.atom]) * kPm3AngstromToBohr;
      const double s0 = slater_1s_overlap(zeta(*params[a.atom], a.l), zeta(*params[b.atom], b.l), r);
      // A pair with a p function gets half the 1s value, so s0 = 0.4 becomes 0.2. No direction
      // enters: neither m nor the orientation of the atom pair changes the result.
      s(i, j) = s(j, i) = (a.l == 0 && b.l == 0) ? s0 : 0.5 * s0;
    }
  return s;
}

// Diagonal entries are the one-centre levels, and entries between different functions of one atom
// stay zero. Entries between atoms take the mean of both betas times the overlap: betas of −10 and
// −20 eV with an overlap of 0.2 give −3 eV.
Eigen::MatrixXd core_hamiltonian(std::span<const BasisFunction> basis, std::span<const Pm3Params* const> params,
                                 const Eigen::MatrixXd& s) {
  const auto n = static_cast<Eigen::Index>(basis.size());
  Eigen::MatrixXd h = Eigen::MatrixXd::Zero(n, n);
  for (Eigen::Index i = 0; i < n; ++i) {
    h(i, i) = level(*params[basis[i].atom], basis[i].l);
    for (Eigen::Index j = i + 1; j < n; ++j)
      if (basis[i].atom != basis[j].atom)
        h(i, j) = h(j, i) =
            0.5 * (beta(*params[basis[i].atom], basis[i].l) + beta(*params[basis[j].atom], basis[j].l)) * s(i, j);
  }
  return h;
}

double core_repulsion(std::span<const Pm3Params* const> params, std::span<const Vec3> positions) {
  double e = 0.0;
  for (size_t a = 0; a < params.size(); ++a)
    for (size_t b = a + 1; b < params.size(); ++b) {
      const double rb = distance(positions[a], positions[b]) * kPm3AngstromToBohr;
      const double ra = rb * kPm3BohrToAngstrom;
      // A pair closer than 0.1 Å adds nothing to the sum; the negated test drops a NaN distance
      // too.
      if (!(ra >= 0.1)) continue;
      // The Coulomb factor stops growing below 0.5 bohr (about 0.26 Å), the same floor as in
      // two_centre_kernel.
      const double g = kPm3CoulombEvBohr / std::max(rb, 0.5);
      const double zz = params[a]->core_charge * params[b]->core_charge;
      e += zz * g * (1.0 + std::exp(-params[a]->alpha * ra) + std::exp(-params[b]->alpha * ra));
      // Both atoms contribute their own Gaussians, so a pair of equal elements adds the same terms
      // twice.
      for (const Pm3Params* p : {params[a], params[b]})
        for (const CoreGaussian& c : p->core_gaussians()) e += zz * c.k * std::exp(-c.l * (ra - c.m) * (ra - c.m));
    }
  return e;
}

// The diagonal stays zero, so an atom's own population adds nothing to its potential here;
// repulsion within an atom comes from the one-centre terms of fock_row.
Eigen::MatrixXd two_centre_kernel(std::span<const Vec3> positions) {
  const auto n = static_cast<Eigen::Index>(positions.size());
  Eigen::MatrixXd g = Eigen::MatrixXd::Zero(n, n);
  for (Eigen::Index a = 0; a < n; ++a)
    for (Eigen::Index b = a + 1; b < n; ++b)
      g(a, b) = g(b, a) = kPm3CoulombEvBohr / std::max(distance(positions[a], positions[b]) * kPm3AngstromToBohr, 0.5);
  return g;
}

// With F = H + G the half yields P·H + ½ P·G, so that each electron pair's repulsion counts once.
// The elementwise sum equals the trace of the product because the matrices are symmetric.
double electronic_energy(const Eigen::MatrixXd& p, const Eigen::MatrixXd& h, const Eigen::MatrixXd& f) {
  return p.cwiseProduct(h + f).sum() * 0.5;
}

// G = rows of fock_row, computed on the pool and collected in index order.
Eigen::MatrixXd two_electron_matrix(std::span<const BasisFunction> basis, std::span<const uint8_t> elements,
                                    const Eigen::MatrixXd& p, std::span<const double> v) {
  const size_t n = basis.size();
  // Each row depends on mu and on inputs that are only read, so the tasks need no locking.
  const auto rows = platform::parallel_map<std::vector<double>>(
      n, kFockRowGrain, [&](size_t mu) { return fock_row(mu, basis, elements, p, v); });
  Eigen::MatrixXd g(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n));
  for (size_t mu = 0; mu < n; ++mu)
    for (size_t nu = 0; nu < n; ++nu) g(static_cast<Eigen::Index>(mu), static_cast<Eigen::Index>(nu)) = rows[mu][nu];
  return g;
}

}  // namespace

double slater_1s_overlap(double zeta_a, double zeta_b, double r) {
  if (r < 1e-10) return std::abs(zeta_a - zeta_b) < 1e-10 ? 1.0 : 0.0;
  const double p = r * (zeta_a + zeta_b) / 2.0;
  if (std::abs(p) < 1e-10) return 0.0;
  // Mulliken's form with τ = t/p: (p² − t²)^{3/2} = p³ (1 − τ²)^{3/2}.
  const double t = r * (zeta_a - zeta_b) / 2.0;
  const double tau = t / p;
  // For equal exponents t and tau are 0, and the expression reduces to e^(−p)(1 + p + p²/3). Both
  // exponents 1 at r = 1 bohr give p = 1 and an overlap of about 0.858.
  const double s0 = std::pow(std::max(1.0 - tau * tau, 0.0), 1.5) / 4.0 *
                    (p3_a2(p) * b_integral(0, t) - p3_a0(p) * b_integral(2, t));
  return std::clamp(s0, -1.0, 1.0);
}

std::vector<double> fock_row(size_t mu, std::span<const BasisFunction> basis, std::span<const uint8_t> elements,
                             const Eigen::MatrixXd& p, std::span<const double> v) {
  std::vector<double> row(basis.size(), 0.0);
  const BasisFunction& fm = basis[mu];
  // Dereferenced without a check: the caller must have made sure that every element has
  // parameters.
  const Pm3Params& par = *get_pm3_params(elements[fm.atom]);
  const auto m_idx = static_cast<Eigen::Index>(mu);
  for (size_t nu = 0; nu < basis.size(); ++nu) {
    const BasisFunction& fn = basis[nu];
    // Only functions of mu's own atom contribute, so entries for other atoms stay zero and the
    // coupling between atoms reaches the row through v alone.
    if (fn.atom != fm.atom) continue;
    double j = 0.0, k = 0.0;
    if (fm.l == 0 && fn.l == 0) {
      j = par.gss;
    } else if (fm.l != fn.l) {
      j = par.gsp;
      k = par.hsp;
    } else if (fm.m == fn.m) {
      j = par.gpp;
    } else {
      j = par.gp2;
      // Exchange between two different p functions of an atom, derived from the two Coulomb
      // integrals: gpp = 11 and gp2 = 9 give 1.
      k = (par.gpp - par.gp2) / 2.0;
    }
    const auto n_idx = static_cast<Eigen::Index>(nu);
    row[mu] += j * p(n_idx, n_idx);
    if (nu != mu) row[nu] += -0.5 * k * p(m_idx, n_idx);
  }
  row[mu] += v[mu];
  return row;
}

double atom_reference_energy(uint8_t z) {
  const Pm3Params* p = get_pm3_params(z);
  if (p == nullptr) return 0.0;
  // A lone electron has no partner to repel, so its level is the whole energy.
  if (z == 1) return p->uss;
  // Two valence electrons are assigned to s and the rest to p; the max keeps the count from going
  // negative.
  const double n_p = std::max(p->core_charge - 2.0, 0.0);
  // n_p(n_p − 1)/2 is the number of p electron pairs: one for two electrons, three for three, six
  // for four.
  const double e_pp = n_p <= 1.0 ? 0.0 : (n_p / 2.0) * (n_p - 1.0) * ((p->gpp + 2.0 * p->gp2) / 3.0) / 3.0;
  return 2.0 * p->uss + n_p * p->upp + p->gss + n_p * (p->gsp - 0.5 * p->hsp) + e_pp;
}

std::expected<Pm3SolverState, std::string> solve_pm3(std::span<const uint8_t> elements,
                                                     std::span<const Vec3> positions) {
  if (elements.size() != positions.size())
    return std::unexpected(
        fmt::format("elements ({}) and positions ({}) length mismatch", elements.size(), positions.size()));
  const std::vector<const Pm3Params*> params = lookup(elements);
  for (size_t a = 0; a < elements.size(); ++a)
    if (params[a] == nullptr) return std::unexpected(fmt::format("PM3 parameters not available for Z={}", elements[a]));
  // Runs before the basis and the matrices are allocated, so an oversized molecule is refused
  // instead of failing halfway.
  require_memory(elements);
  for (size_t a = 0; a < positions.size(); ++a)
    for (const double c : positions[a])
      if (!std::isfinite(c)) return std::unexpected(fmt::format("non-finite coordinate for atom {}", a));

  Pm3SolverState st;
  st.basis = build_basis(elements);
  if (st.basis.empty()) return std::unexpected("No basis functions");
  size_t n_electrons = 0;
  // The electron count is the sum of the core charges, so the molecule is taken as neutral. Water
  // has 6 + 1 + 1 = 8 electrons, hence 4 occupied orbitals out of 6.
  for (const Pm3Params* p : params) n_electrons += static_cast<size_t>(p->core_charge);
  if (n_electrons % 2 != 0)
    return std::unexpected(fmt::format("PM3 needs an even number of electrons; got {}", n_electrons));
  const size_t n_basis = st.basis.size();
  st.n_occ = n_electrons / 2;
  if (st.n_occ > n_basis)
    return std::unexpected(fmt::format("PM3 basis has {} orbitals for {} electron pairs", n_basis, st.n_occ));
  const size_t n_atoms = elements.size();

  const Eigen::MatrixXd s = overlap_matrix(st.basis, params, positions);
  const Eigen::MatrixXd h = core_hamiltonian(st.basis, params, s);
  const double e_nuc = core_repulsion(params, positions);
  const Eigen::MatrixXd gamma = two_centre_kernel(positions);
  // S does not change between passes: one orthogonaliser for the whole SCF.
  auto x = eht::orthogonal::lowdin_orthogonaliser(s, kOverlapCutoff, kNotFinite);
  if (!x) return std::unexpected(x.error());

  // The first pass diagonalises the bare core Hamiltonian, as there is no density yet to build G
  // from.
  Eigen::MatrixXd f = h;
  const auto nb = static_cast<Eigen::Index>(n_basis);
  Eigen::MatrixXd p_prev = Eigen::MatrixXd::Zero(nb, nb);
  double e_prev = 0.0;
  size_t passes = 0;
  bool converged = false;
  std::vector<double> v(n_basis);
  for (size_t k = 0; k < kMaxPasses; ++k) {
    platform::check_interrupt();
    passes = k + 1;
    auto orbitals = eht::orthogonal::solve_orthogonalised(f, *x, kNotFinite);
    if (!orbitals) return std::unexpected(orbitals.error());
    const Eigen::MatrixXd p_new = eht::orthogonal::closed_shell_density(orbitals->coefficients, st.n_occ);
    // d is the share of the old density. As p_prev starts at zero, the computed densities carry a
    // total weight of 0.5 after the first pass, 0.75 after the second and about 0.97 after the
    // fifth, and approach 1 from there.
    const double d = k < 5 ? 0.5 : 0.3;
    const Eigen::MatrixXd p_mix = d * p_prev + (1.0 - d) * p_new;
    // f is still the matrix diagonalised in this pass, built from the previous mix, so it lags
    // p_mix by one step until the iteration settles.
    const double e = electronic_energy(p_mix, h, f);
    Eigen::VectorXd pop = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(n_atoms));
    for (Eigen::Index mu = 0; mu < nb; ++mu) pop(static_cast<Eigen::Index>(st.basis[mu].atom)) += p_mix(mu, mu);
    // pop sums the plain diagonal of the density per atom, without the overlap. The product with
    // gamma gives one potential per atom, which the next loop copies to each of its functions for
    // fock_row.
    const Eigen::VectorXd atom_v = gamma * pop;
    for (size_t mu = 0; mu < n_basis; ++mu) v[mu] = atom_v(static_cast<Eigen::Index>(st.basis[mu].atom));
    // The first pass has no earlier energy to compare with, since e_prev is only a placeholder
    // then. The break comes before f is rebuilt, so the final diagonalisation uses the same f as
    // this pass.
    if (k != 0 && std::abs(e - e_prev) < kEnergyTolerance) {
      converged = true;
      break;
    }
    f = h + two_electron_matrix(st.basis, elements, p_mix, v);
    p_prev = p_mix;
    e_prev = e;
  }

  // The loop carries only damped densities. This extra solve, not counted in scf_iterations, gives
  // orbitals and an undamped density that belong to the same f, whether or not the loop converged.
  auto orbitals = eht::orthogonal::solve_orthogonalised(f, *x, kNotFinite);
  if (!orbitals) return std::unexpected(orbitals.error());
  st.density = eht::orthogonal::closed_shell_density(orbitals->coefficients, st.n_occ);
  Pm3Result& r = st.result;
  r.orbital_energies = orbitals->energies;
  r.electronic_energy = electronic_energy(st.density, h, f);
  r.mulliken_charges.resize(n_atoms);
  // Charges start at the core charge and lose the gross population of each function: a core of 6
  // with a population of 6.3 ends at −0.3. Unlike pop in the loop, this population is computed
  // with the overlap.
  for (size_t a = 0; a < n_atoms; ++a) r.mulliken_charges[a] = params[a]->core_charge;
  const Eigen::VectorXd gross = eht::orthogonal::mulliken_gross(st.density, s);
  for (size_t mu = 0; mu < n_basis; ++mu) r.mulliken_charges[st.basis[mu].atom] -= gross(static_cast<Eigen::Index>(mu));
  r.nuclear_repulsion = e_nuc;
  r.total_energy = e_nuc + r.electronic_energy;
  double atoms_hf = 0.0, atoms_e = 0.0;
  for (size_t a = 0; a < n_atoms; ++a) {
    atoms_hf += params[a]->heat_of_formation;
    atoms_e += atom_reference_energy(elements[a]);
  }
  // The energy relative to the free atoms is converted from eV to kcal/mol and added to the
  // tabulated atomic heats, which are not converted. The reference energies must come from the
  // same parameters for the difference to mean anything.
  r.heat_of_formation = atoms_hf + (r.total_energy - atoms_e) * kPm3EvToKcalMol;
  r.n_basis = n_basis;
  r.n_electrons = n_electrons;
  const auto frontier = eht::orthogonal::closed_shell_frontier(r.orbital_energies, st.n_occ);
  r.homo_energy = frontier.homo_energy;
  r.lumo_energy = frontier.lumo_energy;
  r.gap = frontier.gap;
  r.scf_iterations = passes;
  r.converged = converged;
  st.orbital_energies = r.orbital_energies;
  // Moved only now because the density above was computed from the coefficients; orbitals must not
  // be used for them after this.
  st.coefficients = std::move(orbitals->coefficients);
  return st;
}

}  // namespace solver

std::expected<Pm3Result, std::string> compute_pm3(std::span<const uint8_t> elements, std::span<const Vec3> positions) {
  auto st = solver::solve_pm3(elements, positions);
  if (!st) return std::unexpected(st.error());
  // The explicit move is needed because a member of a local is not moved implicitly on return;
  // without it the result's vectors would be copied. The density, coefficients and basis are
  // discarded with st.
  return std::move(st->result);
}

}  // namespace tessanor::pm3
