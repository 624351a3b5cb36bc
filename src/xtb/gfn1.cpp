// GFN1 driver: tight-binding start → shells → Coulomb kernel → shell-charge
// cycle with Broyden mixing → charges → dispersion and repulsion → result.
#include "xtb/gfn1.hpp"

#include "xtb/memory.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "eht/orthogonal.hpp"
#include "xtb/charge_cycle.hpp"
#include "xtb/params.hpp"
#include "xtb/solver.hpp"
#include "xtb/units.hpp"

namespace tessanor::xtb::gfn1 {
namespace {

using units::kAngstromToBohr;
using units::kGfn1HartreeToEv;

constexpr size_t kMaxPasses = 100;
constexpr const char* kNotFinite = "GFN1-xTB orbital energies are not finite numbers";

double distance(const Vec3& a, const Vec3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Per-element input to dispersion_energy; radius_factor enters both the C8 coefficient and,
// through it, the damping radius.
struct DispersionParams {
  double c6;
  double radius_factor;
};

// Built-in two-body dispersion coefficients and radius factors of this
// model (D3-like, S. Grimme et al., J. Chem. Phys. 132, 154104 (2010) in
// spirit; the values are the library's own), by element.
DispersionParams dispersion_params(uint8_t z) {
  // An element without its own row gets the default pair, not an error.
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

// One angular-momentum shell of one atom, the unit that carries a charge in the cycle. Its index
// in the shell list is also its row in gamma and its slot in the charge vector.
struct Shell {
  size_t atom;
  uint8_t l;
  double reference_occupation;
  double eta;  // eV
};

// Fills s first, then p, then d. Four valence electrons give s 2 and p 2. The d shell starts after
// eight electrons when zeta_p is positive, otherwise after two, so eight electrons without a p
// shell give s 2 and d 6.
double reference_occupation(const XtbParams& p, uint8_t l) {
  const double n = p.n_valence;
  if (l == 0) return std::min(n, 2.0);
  if (l == 1) return std::clamp(n - 2.0, 0.0, 6.0);
  return p.zeta_p > 0.0 ? std::clamp(n - 8.0, 0.0, 10.0) : std::clamp(n - 2.0, 0.0, 10.0);
}

double shell_eta(const XtbParams& p, uint8_t l) { return l == 0 ? p.eta : l == 1 ? 0.85 * p.eta : 0.7 * p.eta; }

}  // namespace

// Falls off as 1/r at long range and stays finite at zero distance, where it equals eta_k * eta_l
// / (eta_k + eta_l), the value solve_gfn1 uses for two shells of one atom. Two hardnesses of 10
// give 5 there. Both must be non-zero.
double coulomb_kernel(double eta_k, double eta_l, double r_bohr) {
  const double h = 1.0 / eta_k + 1.0 / eta_l;
  return 1.0 / std::sqrt(h * h + r_bohr * r_bohr);
}

// Reference occupation minus Mulliken gross population, so a shell that lost electrons is
// positive: reference 2 with population 1.7 gives +0.3. Supplies the starting charges as well as
// the output charges of each pass, which keeps the two comparable.
std::vector<double> shell_charges(const Eigen::MatrixXd& p, const Eigen::MatrixXd& s,
                                  std::span<const size_t> shell_of_function,
                                  std::span<const double> reference_occupations) {
  const Eigen::VectorXd gross = eht::orthogonal::mulliken_gross(p, s);
  std::vector<double> q(reference_occupations.begin(), reference_occupations.end());
  for (size_t mu = 0; mu < shell_of_function.size(); ++mu)
    q.at(shell_of_function[mu]) -= gross(static_cast<Eigen::Index>(mu));
  return q;
}

double dispersion_energy(std::span<const uint8_t> elements, std::span<const Vec3> positions) {
  double e = 0.0;
  for (size_t a = 0; a < elements.size(); ++a)
    for (size_t b = a + 1; b < elements.size(); ++b) {
      const double r = distance(positions[a], positions[b]);
      // Written as a negated range test so that a NaN distance is skipped too.
      if (!(r >= 0.1 && r <= 50.0)) continue;
      const DispersionParams pa = dispersion_params(elements[a]);
      const DispersionParams pb = dispersion_params(elements[b]);
      // Harmonic mean of the two coefficients, so two carbons give back 46.6; the tiny term keeps
      // the denominator above zero.
      const double c6 = 2.0 * pa.c6 * pb.c6 / (pa.c6 + pb.c6 + 1e-30);
      const double c8 = 3.0 * c6 * pa.radius_factor * pa.radius_factor * pb.radius_factor * pb.radius_factor;
      // The ratio reduces to 3 times both squared radius factors. For two carbons its root is
      // about 16.54, which makes r0 about 15.42. Adding powers of r0 to the denominators below
      // keeps both terms bounded at short range.
      const double r0 = 0.63 * std::sqrt(c8 / c6) + 5.0;
      e -= c6 / (std::pow(r, 6) + std::pow(r0, 6)) + 2.4 * c8 / (std::pow(r, 8) + std::pow(r0, 8));
    }
  return e * kGfn1HartreeToEv;
}

// Looks up parameters without a null test, so every element must already be known to xtb_params;
// solve_gfn1 checks this before calling.
double repulsive_energy(std::span<const uint8_t> elements, std::span<const Vec3> positions) {
  double e = 0.0;
  for (size_t a = 0; a < elements.size(); ++a)
    for (size_t b = a + 1; b < elements.size(); ++b) {
      const double r = distance(positions[a], positions[b]);
      if (!(r >= 0.1)) continue;
      const XtbParams& pa = *xtb_params(elements[a]);
      const XtbParams& pb = *xtb_params(elements[b]);
      // At a distance equal to the sum of the covalent radii the exponential is about 0.223; two
      // atoms with four valence electrons then contribute about 0.89 before the conversion to eV.
      e += std::exp(-1.5 * r / (pa.r_cov + pb.r_cov)) *
           std::sqrt(static_cast<double>(pa.n_valence) * static_cast<double>(pb.n_valence));
    }
  return e * kGfn1HartreeToEv;
}

std::expected<Gfn1Result, std::string> solve_gfn1(std::span<const uint8_t> elements, std::span<const Vec3> positions) {
  // Must come first: the electron count, the shell setup and the repulsion all dereference the
  // table entry.
  for (const uint8_t z : elements)
    if (xtb_params(z) == nullptr) return std::unexpected(fmt::format("Element Z={} not supported by GFN1-xTB", z));
  require_gfn1_memory(elements);
  // With unequal lengths these checks are skipped and the input goes on to solve_xtb.
  if (elements.size() == positions.size()) {
    for (size_t a = 0; a < positions.size(); ++a)
      for (const double c : positions[a])
        if (!std::isfinite(c)) return std::unexpected(fmt::format("non-finite coordinate for atom {}", a));
    size_t n_electrons = 0;
    for (const uint8_t z : elements) n_electrons += xtb_params(z)->n_valence;
    // The cycle builds a closed-shell density from n_occ doubly occupied orbitals, which an odd
    // count cannot fill.
    if (n_electrons % 2 != 0)
      return std::unexpected(fmt::format("GFN1-xTB needs an even number of electrons; got {}", n_electrons));
  }
  auto start = solver::solve_xtb(elements, positions);
  if (!start) return std::unexpected(start.error());
  // Refers into start, which therefore has to outlive every use of st, including the lambda given
  // to the cycle.
  const solver::XtbSolverState& st = *start;
  const size_t n_basis = st.basis.size();
  const size_t n_occ = st.n_occ;

  // Shells in the order of their first function; (atom, l) → shell index.
  std::vector<Shell> shells;
  std::vector<size_t> shell_of(n_basis);
  constexpr size_t kNoShell = static_cast<size_t>(-1);
  // Three slots per atom, for l = 0, 1 and 2; the p shell of atom 1 is slot 4.
  std::vector<size_t> shell_index(3 * elements.size(), kNoShell);
  for (size_t mu = 0; mu < n_basis; ++mu) {
    const solver::BasisFunction& f = st.basis[mu];
    // A reference, so the assignment below records the new shell for the later functions that
    // share it.
    size_t& k = shell_index[3 * f.atom + f.l];
    if (k == kNoShell) {
      const XtbParams& p = *xtb_params(elements[f.atom]);
      k = shells.size();
      shells.push_back({f.atom, f.l, reference_occupation(p, f.l), shell_eta(p, f.l)});
    }
    shell_of[mu] = k;
  }
  const size_t n_shells = shells.size();
  std::vector<double> ref(n_shells);
  for (size_t k = 0; k < n_shells; ++k) ref[k] = shells[k].reference_occupation;

  const auto ns = static_cast<Eigen::Index>(n_shells);
  Eigen::MatrixXd gamma(ns, ns);
  for (Eigen::Index k = 0; k < ns; ++k)
    for (Eigen::Index l = 0; l < ns; ++l) {
      const Shell& a = shells[k];
      const Shell& b = shells[l];
      // The diagonal takes the full hardness. The same-atom formula would give half of it, since a
      // equals b here.
      if (k == l)
        gamma(k, l) = a.eta;
      else if (a.atom == b.atom)
        gamma(k, l) = a.eta * b.eta / (a.eta + b.eta);
      else
        gamma(k, l) = coulomb_kernel(a.eta, b.eta, distance(positions[a.atom], positions[b.atom]) * kAngstromToBohr);
    }

  // Starts from the charges of the tight-binding density. Reaching kMaxPasses is not an error: the
  // last pass is returned and only the converged flag tells the difference.
  auto cycle = charge_cycle::run_charge_cycle(
      st.h0, st.orthogonaliser, gamma, shell_of, n_occ, shell_charges(st.density, st.overlap, shell_of, ref),
      [&](const Eigen::MatrixXd& p) { return shell_charges(p, st.overlap, shell_of, ref); }, kMaxPasses, kNotFinite);
  if (!cycle) return std::unexpected(cycle.error());
  const std::vector<double>& q_out = cycle->charges;

  Gfn1Result r;
  r.orbital_energies = cycle->orbitals.energies;
  r.electronic_energy = cycle->band_energy;
  r.n_basis = n_basis;
  r.n_electrons = st.result.n_electrons;
  const size_t n_atoms = elements.size();
  r.mulliken_charges.resize(n_atoms);
  // Starts from the neutral valence count; the loop below subtracts the population of each basis
  // function on the atom.
  for (size_t a = 0; a < n_atoms; ++a) r.mulliken_charges[a] = xtb_params(elements[a])->n_valence;
  const Eigen::VectorXd gross = eht::orthogonal::mulliken_gross(cycle->density, st.overlap);
  for (size_t mu = 0; mu < n_basis; ++mu) r.mulliken_charges[st.basis[mu].atom] -= gross(static_cast<Eigen::Index>(mu));
  // The charges of the last pass, also without convergence, so that the
  // shell charges add up to the Mulliken charges.
  r.shell_charges.assign(n_atoms, {0.0, 0.0, 0.0});
  // Shells that an atom lacks keep the zero assigned above.
  for (size_t k = 0; k < n_shells; ++k) r.shell_charges[shells[k].atom][shells[k].l] = q_out[k];
  r.dispersion_energy = dispersion_energy(elements, positions);
  r.repulsive_energy = repulsive_energy(elements, positions);
  const size_t n_orb = r.orbital_energies.size();
  // An orbital that does not exist is reported as 0. With all orbitals occupied the LUMO is 0, so
  // a HOMO at -10 eV yields a gap of 10.
  r.homo_energy = (n_occ >= 1 && n_occ <= n_orb) ? r.orbital_energies[n_occ - 1] : 0.0;
  r.lumo_energy = n_occ < n_orb ? r.orbital_energies[n_occ] : 0.0;
  r.gap = r.lumo_energy - r.homo_energy;
  r.total_energy = r.dispersion_energy + r.electronic_energy + r.repulsive_energy;
  r.converged = cycle->converged;
  r.scc_iterations = cycle->passes;
  return r;
}

}  // namespace tessanor::xtb::gfn1
