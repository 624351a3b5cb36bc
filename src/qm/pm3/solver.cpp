// PM3 single point: basis → pair integrals → core Hamiltonian → core
// repulsion → SCF with Pulay DIIS → energies, charges, heat of formation.
#include "qm/pm3/solver.hpp"

#include "qm/pm3/memory.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "base/platform/interrupt.hpp"
#include "base/platform/linalg.hpp"
#include "base/platform/pool.hpp"
#include "base/platform/units.hpp"
#include "qm/pm3/integrals.hpp"
#include "qm/pm3/params.hpp"
#include "qm/scf/diis.hpp"
#include "qm/wavefunction/self_consistency.hpp"
#include "qm/wavefunction/wavefunction.hpp"

namespace tessanor::qm::pm3 {
namespace solver {
namespace {

using integrals::kPairs;
using integrals::pair_index;
using integrals::RepulsionBlock;
using base::platform::units::kPm3AngstromToBohr;
using base::platform::units::kPm3EvToKcalMol;

constexpr size_t kMaxPasses = 300;
constexpr size_t kDiisSize = 8;
constexpr double kEnergyTolerance = 1e-7;   // eV between passes
constexpr double kCommutatorTolerance = 1e-5;  // eV, largest entry of F P − P F
constexpr double kGradientEnergyTolerance = 1e-9;
constexpr double kGradientCommutatorTolerance = 1e-7;
constexpr size_t kAtomGrain = 4;
constexpr const char* kNotFinite = "PM3 orbital energies are not finite numbers";

struct Molecule {
  std::vector<const Pm3Params*> params;
  std::vector<Vec3> bohr;
  std::vector<size_t> first, count;  // basis functions of each atom
  std::vector<integrals::Multipoles> multipoles;
  size_t n_basis = 0;
};

// Two-electron blocks of every pair A < B, (μν on A | λσ on B).
struct PairIntegrals {
  size_t n_atoms = 0;
  std::vector<RepulsionBlock> blocks;
  size_t index(size_t a, size_t b) const { return a * n_atoms - a * (a + 1) / 2 + (b - a - 1); }
};

double distance(const Vec3& a, const Vec3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

std::vector<BasisFunction> build_basis(std::span<const uint8_t> elements) {
  std::vector<BasisFunction> basis;
  for (size_t a = 0; a < elements.size(); ++a) {
    basis.push_back({a, 0, 0});
    if (elements[a] != 1)
      for (uint8_t m = 0; m < 3; ++m) basis.push_back({a, 1, m});
  }
  return basis;
}

Molecule build_molecule(std::span<const uint8_t> elements, std::span<const Vec3> positions) {
  Molecule mol;
  size_t offset = 0;
  for (size_t a = 0; a < elements.size(); ++a) {
    const Pm3Params* p = get_pm3_params(elements[a]);
    mol.params.push_back(p);
    mol.bohr.push_back({positions[a][0] * kPm3AngstromToBohr, positions[a][1] * kPm3AngstromToBohr,
                        positions[a][2] * kPm3AngstromToBohr});
    mol.first.push_back(offset);
    mol.count.push_back(elements[a] == 1 ? 1 : 4);
    offset += mol.count.back();
    mol.multipoles.push_back(integrals::multipoles(*p));
  }
  mol.n_basis = offset;
  return mol;
}

PairIntegrals pair_integrals(const Molecule& mol) {
  PairIntegrals pairs;
  pairs.n_atoms = mol.params.size();
  const size_t n = pairs.n_atoms;
  pairs.blocks.resize(n * (n - 1) / 2);
  base::platform::parallel_for(n, kAtomGrain, [&](size_t a) {
    for (size_t b = a + 1; b < n; ++b)
      pairs.blocks[pairs.index(a, b)] = integrals::repulsion_block(*mol.params[a], mol.multipoles[a], *mol.params[b],
                                                                   mol.multipoles[b], mol.bohr[a], mol.bohr[b]);
  });
  return pairs;
}

double beta(const Pm3Params& p, size_t local) { return local == 0 ? p.beta_s : p.beta_p; }
double level(const Pm3Params& p, size_t local) { return local == 0 ? p.uss : p.upp; }

// H: one-centre levels, the attraction of every other core, −Z_B (μν|s_B s_B),
// and the resonance integrals ½(β_μ + β_ν) S_μν.
Eigen::MatrixXd core_hamiltonian(const Molecule& mol, const PairIntegrals& pairs) {
  const size_t n_atoms = mol.params.size();
  Eigen::MatrixXd h = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(mol.n_basis), static_cast<Eigen::Index>(mol.n_basis));
  const auto at = [&](size_t a, size_t i, size_t b, size_t j) -> double& {
    return h(static_cast<Eigen::Index>(mol.first[a] + i), static_cast<Eigen::Index>(mol.first[b] + j));
  };
  for (size_t a = 0; a < n_atoms; ++a)
    for (size_t i = 0; i < mol.count[a]; ++i) at(a, i, a, i) = level(*mol.params[a], i);
  for (size_t a = 0; a < n_atoms; ++a) {
    base::platform::check_interrupt();
    for (size_t b = a + 1; b < n_atoms; ++b) {
      const RepulsionBlock& w = pairs.blocks[pairs.index(a, b)];
      const double za = mol.params[a]->core_charge, zb = mol.params[b]->core_charge;
      for (size_t i = 0; i < mol.count[a]; ++i)
        for (size_t j = i; j < mol.count[a]; ++j) {
          at(a, i, a, j) -= zb * w[pair_index(i, j) * kPairs];
          at(a, j, a, i) = at(a, i, a, j);
        }
      for (size_t i = 0; i < mol.count[b]; ++i)
        for (size_t j = i; j < mol.count[b]; ++j) {
          at(b, i, b, j) -= za * w[pair_index(i, j)];
          at(b, j, b, i) = at(b, i, b, j);
        }
      const integrals::Block4 s = integrals::overlap_block(*mol.params[a], *mol.params[b], mol.bohr[a], mol.bohr[b]);
      for (size_t i = 0; i < mol.count[a]; ++i)
        for (size_t j = 0; j < mol.count[b]; ++j) {
          at(a, i, b, j) = 0.5 * (beta(*mol.params[a], i) + beta(*mol.params[b], j)) * s[i][j];
          at(b, j, a, i) = at(a, i, b, j);
        }
    }
  }
  return h;
}

// Z_A Z_B (s_A s_A|s_B s_B)(1 + e^{−α_A R} + e^{−α_B R}) plus PM3's
// Z_A Z_B / R · Σ K e^{−L (R − M)²} over both atoms' Gaussians (R in Å),
// for one pair whose (s_A s_A|s_B s_B) is gamma: the two terms apart, so
// that the total sums them in the order it always has.
struct CorePair {
  double exponential = 0.0, gaussian = 0.0;
};
CorePair core_pair(const Pm3Params& pa, const Pm3Params& pb, double r, double gamma) {
  if (!(r > 1e-6)) return {};
  const double zz = pa.core_charge * pb.core_charge;
  // N–H and O–H pairs weight the heavy atom's exponential by R (Å).
  const bool xh = (pa.z == 1 && (pb.z == 7 || pb.z == 8)) || (pb.z == 1 && (pa.z == 7 || pa.z == 8));
  const double ea = std::exp(-pa.alpha * r) * (xh && pa.z != 1 ? r : 1.0);
  const double eb = std::exp(-pb.alpha * r) * (xh && pb.z != 1 ? r : 1.0);
  double gauss = 0.0;
  for (const Pm3Params* p : {&pa, &pb})
    for (const CoreGaussian& c : p->core_gaussians()) gauss += c.k * std::exp(-c.l * (r - c.m) * (r - c.m));
  return {zz * gamma * (1.0 + ea + eb), zz * gauss / r};
}

double core_repulsion(const Molecule& mol, const PairIntegrals& pairs) {
  double e = 0.0;
  const size_t n = mol.params.size();
  for (size_t a = 0; a < n; ++a) {
    base::platform::check_interrupt();
    for (size_t b = a + 1; b < n; ++b) {
      const double r = distance(mol.bohr[a], mol.bohr[b]) / kPm3AngstromToBohr;
      const CorePair c = core_pair(*mol.params[a], *mol.params[b], r, pairs.blocks[pairs.index(a, b)][0]);
      e += c.exponential;
      e += c.gaussian;
    }
  }
  return e;
}

// Rows of G(P) = Σ P_λσ [(μν|λσ) − ½(μλ|νσ)] belonging to atom A: its
// one-centre block, the Coulomb terms of every other atom, and the
// two-centre exchange blocks.
std::vector<double> two_electron_rows(const Molecule& mol, const PairIntegrals& pairs, const Eigen::MatrixXd& p,
                                      size_t a) {
  const size_t n = mol.n_basis, na = mol.count[a], fa = mol.first[a];
  std::vector<double> rows(na * n, 0.0);
  const Pm3Params& par = *mol.params[a];
  const auto pm = [&](size_t i, size_t j) { return p(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)); };
  for (size_t mu = 0; mu < na; ++mu)
    for (size_t nu = 0; nu < na; ++nu) {
      double g = 0.0;
      for (size_t la = 0; la < na; ++la)
        for (size_t si = 0; si < na; ++si)
          g += pm(fa + la, fa + si) *
               (integrals::one_centre(par, mu, nu, la, si) - 0.5 * integrals::one_centre(par, mu, la, nu, si));
      rows[mu * n + fa + nu] = g;
    }
  std::array<double, kPairs> coulomb{};
  for (size_t b = 0; b < mol.params.size(); ++b) {
    if (b == a) continue;
    const size_t nb = mol.count[b], fb = mol.first[b];
    // w(P, Q) = (pair P of A | pair Q of B) from the block stored for the
    // pair in ascending atom order.
    const double* block = pairs.blocks[a < b ? pairs.index(a, b) : pairs.index(b, a)].data();
    const size_t stride_a = a < b ? kPairs : 1, stride_b = a < b ? 1 : kPairs;
    const auto w = [&](size_t pa, size_t pb) { return block[pa * stride_a + pb * stride_b]; };
    // Coulomb: Σ over λσ of B, each off-diagonal pair twice.
    std::array<double, kPairs> pb{};
    for (size_t la = 0; la < nb; ++la)
      for (size_t si = la; si < nb; ++si) pb[pair_index(la, si)] = (la == si ? 1.0 : 2.0) * pm(fb + la, fb + si);
    const size_t pairs_a = na == 1 ? 1 : kPairs, pairs_b = nb == 1 ? 1 : kPairs;
    for (size_t pa = 0; pa < pairs_a; ++pa) {
      double j = 0.0;
      for (size_t q = 0; q < pairs_b; ++q) j += pb[q] * w(pa, q);
      coulomb[pa] += j;
    }
    // Exchange: G_μλ = −½ Σ_νσ P_νσ (μν|λσ).
    for (size_t mu = 0; mu < na; ++mu)
      for (size_t la = 0; la < nb; ++la) {
        double k = 0.0;
        for (size_t nu = 0; nu < na; ++nu)
          for (size_t si = 0; si < nb; ++si) k += pm(fa + nu, fb + si) * w(pair_index(mu, nu), pair_index(la, si));
        rows[mu * n + fb + la] = -0.5 * k;
      }
  }
  for (size_t mu = 0; mu < na; ++mu)
    for (size_t nu = 0; nu < na; ++nu) rows[mu * n + fa + nu] += coulomb[pair_index(mu, nu)];
  return rows;
}

Eigen::MatrixXd two_electron_matrix(const Molecule& mol, const PairIntegrals& pairs, const Eigen::MatrixXd& p) {
  const size_t n_atoms = mol.params.size();
  const auto rows = base::platform::parallel_map<std::vector<double>>(
      n_atoms, kAtomGrain, [&](size_t a) { return two_electron_rows(mol, pairs, p, a); });
  const auto n = static_cast<Eigen::Index>(mol.n_basis);
  Eigen::MatrixXd g(n, n);
  for (size_t a = 0; a < n_atoms; ++a)
    for (size_t i = 0; i < mol.count[a]; ++i)
      for (Eigen::Index j = 0; j < n; ++j)
        g(static_cast<Eigen::Index>(mol.first[a] + i), j) = rows[a][i * mol.n_basis + static_cast<size_t>(j)];
  return g;
}

// Everything in the total energy that depends on R_B − R_A, at the fixed
// density p (eV): resonance 2 Σ P_μλ H_μλ, the attraction of each core by
// the other atom's electrons, Coulomb Σ P_μν P_λσ (μν|λσ), exchange
// −½ Σ P_μλ P_νσ (μν|λσ), and the core repulsion.
double pair_energy(const Molecule& mol, const Eigen::MatrixXd& p, size_t a, size_t b, const Vec3& ra,
                   const Vec3& rb) {
  const Pm3Params& pa = *mol.params[a];
  const Pm3Params& pb = *mol.params[b];
  const RepulsionBlock w = integrals::repulsion_block(pa, mol.multipoles[a], pb, mol.multipoles[b], ra, rb);
  const integrals::Block4 s = integrals::overlap_block(pa, pb, ra, rb);
  const size_t na = mol.count[a], nb = mol.count[b], fa = mol.first[a], fb = mol.first[b];
  const auto pm = [&](size_t i, size_t j) { return p(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)); };
  double e = 0.0;
  for (size_t i = 0; i < na; ++i)
    for (size_t j = 0; j < nb; ++j) e += pm(fa + i, fb + j) * (beta(pa, i) + beta(pb, j)) * s[i][j];
  for (size_t i = 0; i < na; ++i)
    for (size_t j = 0; j < na; ++j) e -= pb.core_charge * pm(fa + i, fa + j) * w[pair_index(i, j) * kPairs];
  for (size_t k = 0; k < nb; ++k)
    for (size_t l = 0; l < nb; ++l) e -= pa.core_charge * pm(fb + k, fb + l) * w[pair_index(k, l)];
  for (size_t i = 0; i < na; ++i)
    for (size_t j = 0; j < na; ++j)
      for (size_t k = 0; k < nb; ++k)
        for (size_t l = 0; l < nb; ++l)
          e += (pm(fa + i, fa + j) * pm(fb + k, fb + l) - 0.5 * pm(fa + i, fb + k) * pm(fa + j, fb + l)) *
               w[pair_index(i, j) * kPairs + pair_index(k, l)];
  const CorePair c = core_pair(pa, pb, distance(ra, rb) / kPm3AngstromToBohr, w[0]);
  return e + c.exponential + c.gaussian;
}

// dE/dR (eV/Å, flat 3n). The SCF energy is stationary in the density, so
// only the pair terms move; each pair's derivative is a central difference
// of its diatomic integrals at the converged density. A step of 1e-5 Å
// leaves a truncation error near 1e-10 eV/Å and a rounding error near
// 1e-9 eV/Å, far below the SCF's own convergence.
constexpr double kPairStepAngstrom = 1e-5;

std::vector<double> pm3_gradient(const Molecule& mol, const Eigen::MatrixXd& p) {
  const size_t n = mol.params.size();
  const double h = kPairStepAngstrom * kPm3AngstromToBohr;
  // Per pair A < B: dE_AB/dR_B; each pair written by one task, summed in a
  // fixed order afterwards.
  std::vector<std::array<double, 3>> d(n * (n - 1) / 2);
  const PairIntegrals index{n, {}};
  base::platform::parallel_for(n, kAtomGrain, [&](size_t a) {
    base::platform::check_interrupt();
    for (size_t b = a + 1; b < n; ++b) {
      std::array<double, 3>& out = d[index.index(a, b)];
      for (size_t k = 0; k < 3; ++k) {
        Vec3 plus = mol.bohr[b], minus = mol.bohr[b];
        plus[k] += h;
        minus[k] -= h;
        out[k] = (pair_energy(mol, p, a, b, mol.bohr[a], plus) - pair_energy(mol, p, a, b, mol.bohr[a], minus)) /
                 (2.0 * kPairStepAngstrom);
      }
    }
  });
  std::vector<double> g(3 * n, 0.0);
  for (size_t a = 0; a < n; ++a)
    for (size_t b = a + 1; b < n; ++b)
      for (size_t k = 0; k < 3; ++k) {
        g[3 * b + k] += d[index.index(a, b)][k];
        g[3 * a + k] -= d[index.index(a, b)][k];
      }
  return g;
}

double electronic_energy(const Eigen::MatrixXd& p, const Eigen::MatrixXd& h, const Eigen::MatrixXd& f) {
  return 0.5 * p.cwiseProduct(h + f).sum();
}

// Each atom's core charge spread evenly over its orbitals.
Eigen::MatrixXd guess_density(const Molecule& mol) {
  const auto n = static_cast<Eigen::Index>(mol.n_basis);
  Eigen::MatrixXd p = Eigen::MatrixXd::Zero(n, n);
  for (size_t a = 0; a < mol.params.size(); ++a)
    for (size_t i = 0; i < mol.count[a]; ++i) {
      const auto k = static_cast<Eigen::Index>(mol.first[a] + i);
      p(k, k) = std::min(2.0, mol.params[a]->core_charge / static_cast<double>(mol.count[a]));
    }
  return p;
}

}  // namespace

double atom_reference_energy(uint8_t z) {
  const Pm3Params* p = get_pm3_params(z);
  if (p == nullptr) return 0.0;
  if (z == 1) return p->uss;
  const double n_s = std::min(p->core_charge, 2.0);
  const int n_p = static_cast<int>(std::clamp(p->core_charge - 2.0, 0.0, 6.0));
  // Exchange-corrected p–p energies of the Hund's-rule ground states p^0 … p^6
  // as multiples of gpp and gp2 (with hpp = (gpp − gp2)/2).
  constexpr double kGpp[] = {0.0, 0.0, -0.5, -1.5, -0.5, 0.0, 0.0};
  constexpr double kGp2[] = {0.0, 0.0, 1.5, 4.5, 6.5, 10.0, 15.0};
  const double e_ss = n_s >= 2.0 ? p->gss : 0.0;
  return n_s * p->uss + n_p * p->upp + e_ss + n_p * (n_s * p->gsp - 0.5 * n_s * p->hsp) + kGpp[n_p] * p->gpp +
         kGp2[n_p] * p->gp2;
}

std::expected<Pm3SolverState, std::string> solve_pm3(std::span<const uint8_t> elements,
                                                     std::span<const Vec3> positions,
                                                     const wavefunction::ChargeSpin& state,
                                                     const Pm3Options& options) {
  if (elements.size() != positions.size())
    return std::unexpected(
        fmt::format("elements ({}) and positions ({}) length mismatch", elements.size(), positions.size()));
  for (const uint8_t z : elements)
    if (get_pm3_params(z) == nullptr) return std::unexpected(fmt::format("PM3 parameters not available for Z={}", z));
  require_memory(elements);
  for (size_t a = 0; a < positions.size(); ++a)
    for (const double c : positions[a])
      if (!std::isfinite(c)) return std::unexpected(fmt::format("non-finite coordinate for atom {}", a));

  Pm3SolverState st;
  st.basis = build_basis(elements);
  if (st.basis.empty()) return std::unexpected("No basis functions");
  const Molecule mol = build_molecule(elements, positions);
  size_t neutral_electrons = 0;
  for (const Pm3Params* p : mol.params) neutral_electrons += static_cast<size_t>(p->core_charge);
  const size_t n_basis = mol.n_basis;
  const auto counted = wavefunction::closed_shell_electrons(neutral_electrons, state, n_basis, "PM3");
  if (!counted) return std::unexpected(counted.error());
  const size_t n_electrons = *counted;
  st.n_occ = n_electrons / 2;
  if (st.n_occ > n_basis)
    return std::unexpected(fmt::format("PM3 basis has {} orbitals for {} electron pairs", n_basis, st.n_occ));
  const size_t n_atoms = elements.size();

  const PairIntegrals pairs = pair_integrals(mol);
  const Eigen::MatrixXd h = core_hamiltonian(mol, pairs);
  const double e_core = core_repulsion(mol, pairs);

  // The NDDO basis is orthogonal: F C = C ε, and both the DIIS error and
  // the convergence test are the commutator F P − P F = F P − (F P)ᵀ. The
  // guess density is no projector (it commutes with anything), so DIIS
  // starts from the first diagonalised density.
  Eigen::MatrixXd p = guess_density(mol);
  Eigen::MatrixXd f = h + two_electron_matrix(mol, pairs, p);
  scf::diis::Diis diis = scf::diis::Diis::with_capacity(kDiisSize);
  std::optional<Eigen::MatrixXd> extrapolated;
  Eigen::MatrixXd error;
  double e_prev = electronic_energy(p, h, f);
  double e = e_prev;
  const auto step = [&](size_t) -> std::expected<void, std::string> {
    auto orbitals = base::platform::symmetric_eigen(extrapolated ? *extrapolated : f, kNotFinite);
    if (!orbitals) return std::unexpected(orbitals.error());
    p = wavefunction::closed_shell_density(orbitals->vectors, st.n_occ);
    f = h + two_electron_matrix(mol, pairs, p);
    e = electronic_energy(p, h, f);
    base::platform::check_interrupt();
    const Eigen::MatrixXd fp = base::platform::multiply(f, p);
    error = fp - fp.transpose();
    return {};
  };
  // The first pass is tested too, against the energy of the guess.
  // The gradient's error is first order in what the density has left, the
  // energy's second order: a gradient call converges further.
  const double energy_tolerance = options.gradient ? kGradientEnergyTolerance : kEnergyTolerance;
  const double commutator_tolerance = options.gradient ? kGradientCommutatorTolerance : kCommutatorTolerance;
  const auto converged = [&](size_t) {
    return std::abs(e - e_prev) < energy_tolerance && error.cwiseAbs().maxCoeff() < commutator_tolerance;
  };
  const auto mix = [&] {
    scf::diis::push_error(diis, f, error);
    extrapolated = scf::diis::extrapolate(diis);
    e_prev = e;
  };
  const auto outcome = wavefunction::self_consistency::iterate(kMaxPasses, step, converged, mix);
  if (!outcome) return std::unexpected(outcome.error());

  // Orbitals of the final Fock matrix, energies of the density that built it.
  base::platform::check_interrupt();
  auto orbitals = base::platform::symmetric_eigen(f, kNotFinite);
  if (!orbitals) return std::unexpected(orbitals.error());
  Pm3Result& r = st.result;
  r.orbital_energies.assign(orbitals->values.data(), orbitals->values.data() + orbitals->values.size());
  r.electronic_energy = electronic_energy(p, h, f);
  r.mulliken_charges.resize(n_atoms);
  for (size_t a = 0; a < n_atoms; ++a) {
    double pop = 0.0;
    for (size_t i = 0; i < mol.count[a]; ++i) {
      const auto k = static_cast<Eigen::Index>(mol.first[a] + i);
      pop += p(k, k);
    }
    r.mulliken_charges[a] = mol.params[a]->core_charge - pop;
  }
  r.nuclear_repulsion = e_core;
  r.total_energy = e_core + r.electronic_energy;
  double atoms_hf = 0.0, atoms_e = 0.0;
  for (size_t a = 0; a < n_atoms; ++a) {
    atoms_hf += mol.params[a]->heat_of_formation;
    atoms_e += atom_reference_energy(elements[a]);
  }
  r.heat_of_formation = atoms_hf + (r.total_energy - atoms_e) * kPm3EvToKcalMol;
  r.n_basis = n_basis;
  r.n_electrons = n_electrons;
  const auto frontier = wavefunction::closed_shell_frontier(r.orbital_energies, st.n_occ);
  r.homo_energy = frontier.homo_energy;
  r.lumo_energy = frontier.lumo_energy;
  r.gap = frontier.gap;
  r.scf_iterations = outcome->iterations;
  r.converged = outcome->converged;
  if (options.gradient) r.gradient = pm3_gradient(mol, p);
  st.density = std::move(p);
  st.orbital_energies = r.orbital_energies;
  st.coefficients = wavefunction::with_sign_convention(std::move(orbitals->vectors));
  return st;
}

}  // namespace solver

std::expected<Pm3Result, std::string> compute_pm3(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                               const wavefunction::ChargeSpin& state, const Pm3Options& options) {
  auto st = solver::solve_pm3(elements, positions, state, options);
  if (!st) return std::unexpected(st.error());
  return std::move(st->result);
}

std::expected<base::surface::EnergyGradient, std::string> energy_and_gradient(std::span<const uint8_t> elements,
                                                                  std::span<const Vec3> positions_angstrom,
                                                                  const wavefunction::ChargeSpin& state) {
  auto r = compute_pm3(elements, positions_angstrom, state, Pm3Options{.gradient = true});
  if (!r) return std::unexpected(r.error());
  return base::surface::EnergyGradient{r->total_energy, std::move(r->gradient), r->converged};
}

}  // namespace tessanor::qm::pm3
