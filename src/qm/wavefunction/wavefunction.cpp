#include "qm/wavefunction/wavefunction.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/platform/interrupt.hpp"
#include "base/platform/linalg.hpp"
#include "base/platform/pool.hpp"
#include "base/platform/sort.hpp"

namespace tessanor::qm::wavefunction {
namespace {

// From twice this order a density is the pooled BLAS product.
constexpr Eigen::Index kDensityBlock = 64;
// Basis functions per pool task of the gross populations (each its own dot
// product, whatever the thread count).
constexpr size_t kGrossGrain = 64;
// Orbitals per task of the sign convention.
constexpr size_t kSignGrain = 32;
// Orbitals (or columns) per task of the copies around a pooled density.
constexpr size_t kDensityColumnGrain = 16;

Eigen::Index idx(size_t i) { return static_cast<Eigen::Index>(i); }

void check_map(std::span<const size_t> function_atoms, Eigen::Index n, size_t n_atoms) {
  if (static_cast<Eigen::Index>(function_atoms.size()) != n)
    throw std::invalid_argument("population: basis-to-atom map does not match the matrix size");
  for (const size_t a : function_atoms)
    if (a >= n_atoms) throw std::invalid_argument("population: basis function on an atom outside the molecule");
}

}  // namespace

std::expected<Orbitals, std::string> solve_orthogonalised(const Eigen::MatrixXd& f, const Eigen::MatrixXd& x,
                                                          const std::string& not_finite_message) {
  // The dense steps cannot stop midway; each starts only if no stop is pending.
  base::platform::check_interrupt();
  const Eigen::MatrixXd xf = base::platform::multiply(x, f);
  base::platform::check_interrupt();
  const Eigen::MatrixXd f_prime = base::platform::multiply(xf, x);
  base::platform::check_interrupt();
  auto eig = base::platform::symmetric_eigen(f_prime, not_finite_message, base::platform::EigenSchedule::Pooled);
  if (!eig) return std::unexpected(eig.error());
  base::platform::check_interrupt();
  const Eigen::VectorXd& eps = eig->values;
  Eigen::MatrixXd c = base::platform::multiply(x, eig->vectors);
  const std::vector<size_t> order =
      base::platform::stable_ascending_order(std::span<const double>(eps.data(), static_cast<size_t>(eps.size())));
  bool in_order = true;
  for (size_t k = 0; k < order.size() && in_order; ++k) in_order = order[k] == k;
  Orbitals out;
  if (in_order) {
    out.energies.assign(eps.begin(), eps.end());
    out.coefficients = std::move(c);
  } else {
    out.energies.resize(order.size());
    out.coefficients.resize(c.rows(), c.cols());
    for (size_t k = 0; k < order.size(); ++k) {
      const auto from = idx(order[k]);
      out.energies[k] = eps(from);
      out.coefficients.col(idx(k)) = c.col(from);
    }
  }
  out.coefficients = with_sign_convention(std::move(out.coefficients));
  return out;
}

Eigen::MatrixXd with_sign_convention(Eigen::MatrixXd c, double tie_tolerance) {
  // Each column by itself, so the pool may share them out: at a few hundred
  // functions a serial pass over the orbitals was a share of every solve.
  base::platform::parallel_for(static_cast<size_t>(c.cols()), kSignGrain, [&](size_t col) {
    auto column = c.col(idx(col));
    if (column.size() == 0) return;
    const double largest = column.cwiseAbs().maxCoeff();
    // The first coefficient within round-off of the largest magnitude: a
    // kernel's last-bit differences cannot move the choice to another index.
    const double floor = largest - tie_tolerance * largest;
    for (Eigen::Index i = 0; i < column.size(); ++i) {
      if (std::fabs(column(i)) < floor) continue;
      if (column(i) < 0.0) column = -column;
      break;
    }
  });
  return c;
}

std::vector<double> aufbau_occupations(size_t n_electrons, size_t n_orbitals) {
  std::vector<double> occ(std::min(n_electrons / 2, n_orbitals), 2.0);
  if (n_electrons % 2 == 1 && occ.size() < n_orbitals) occ.push_back(1.0);
  return occ;
}

Eigen::MatrixXd density_from_occupations(const Eigen::MatrixXd& c, std::span<const double> occupations) {
  const Eigen::Index m = idx(occupations.size());
  if (m > c.cols()) throw std::invalid_argument("density: more occupations than orbitals");
  for (const double o : occupations)
    if (!(o >= 0.0)) throw std::invalid_argument("density: negative occupation");
  const Eigen::Map<const Eigen::VectorXd> occ(occupations.data(), m);
  const auto occupied = c.leftCols(m);
  const Eigen::Index n = c.rows();
  if (n < 2 * kDensityBlock) return occupied * occ.asDiagonal() * occupied.transpose();
  // A large density is the pooled BLAS product (fixed column blocks, each
  // over the whole inner dimension: the same bits for every thread count),
  // several times faster than Eigen's at these sizes.
  // Its operands, the weighted orbitals (each entry the one product
  // occupied·diag(occ) forms) and a plain copy, are made on the pool column
  // by column: on one thread, reading orbitals that sit in the other cores'
  // caches, they took a quarter of the pooled product's time.
  Eigen::MatrixXd weighted(n, m), copy(n, m);
  base::platform::parallel_for(occupations.size(), kDensityColumnGrain, [&](size_t k) {
    weighted.col(idx(k)) = occupied.col(idx(k)) * occ(idx(k));
    copy.col(idx(k)) = occupied.col(idx(k));
  });
  return base::platform::multiply(weighted, copy, /*transpose_b=*/true);
}

Eigen::MatrixXd energy_weighted_density(const Eigen::MatrixXd& c, std::span<const double> energies,
                                        std::span<const double> occupations, const Eigen::MatrixXd& p) {
  if (energies.size() < occupations.size()) throw std::invalid_argument("density: fewer energies than occupations");
  if (occupations.empty()) return Eigen::MatrixXd::Zero(p.rows(), p.cols());
  std::vector<double> shifted(occupations.size());
  for (size_t k = 0; k < shifted.size(); ++k) shifted[k] = occupations[k] * (energies[k] - energies[0]);
  Eigen::MatrixXd w = density_from_occupations(c, shifted);
  base::platform::parallel_for(static_cast<size_t>(w.cols()), kDensityColumnGrain,
                               [&](size_t j) { w.col(idx(j)) += energies[0] * p.col(idx(j)); });
  return w;
}

Eigen::MatrixXd closed_shell_density(const Eigen::MatrixXd& c, size_t n_occ) {
  const std::vector<double> occupations(std::min(n_occ, static_cast<size_t>(c.cols())), 2.0);
  return density_from_occupations(c, occupations);
}

Eigen::VectorXd mulliken_gross(const Eigen::MatrixXd& p, const Eigen::MatrixXd& s) {
  // (P·S)_μμ = Σ_ν P_μν S_νμ = Σ_ν P_νμ S_νμ for symmetric P: a column dot
  // product, without forming P·S.
  Eigen::VectorXd g(p.cols());
  base::platform::parallel_for(static_cast<size_t>(p.cols()), kGrossGrain,
                               [&](size_t mu) { g(idx(mu)) = p.col(idx(mu)).dot(s.col(idx(mu))); });
  return g;
}

MullikenPopulations mulliken_populations(const Eigen::MatrixXd& p, const Eigen::MatrixXd& s,
                                         std::span<const size_t> function_atoms, size_t n_atoms) {
  check_map(function_atoms, p.rows(), n_atoms);
  const Eigen::VectorXd g = mulliken_gross(p, s);
  MullikenPopulations out;
  out.function_populations.assign(g.begin(), g.end());
  out.atom_populations.assign(n_atoms, 0.0);
  for (size_t mu = 0; mu < function_atoms.size(); ++mu) out.atom_populations[function_atoms[mu]] += g(idx(mu));
  return out;
}

std::vector<double> mulliken_charges(const Eigen::MatrixXd& p, const Eigen::MatrixXd& s,
                                     std::span<const size_t> function_atoms, std::span<const double> reference) {
  check_map(function_atoms, p.rows(), reference.size());
  const Eigen::VectorXd g = mulliken_gross(p, s);
  std::vector<double> q(reference.begin(), reference.end());
  for (size_t mu = 0; mu < function_atoms.size(); ++mu) q[function_atoms[mu]] -= g(idx(mu));
  return q;
}

Frontier closed_shell_frontier(std::span<const double> energies, size_t n_occ) {
  const size_t n = energies.size();
  const double homo = energies[n_occ >= 1 ? std::min(n_occ, n) - 1 : 0];
  if (n_occ >= n) return {homo, homo, 0.0};
  return {homo, energies[n_occ], energies[n_occ] - homo};
}

}  // namespace tessanor::qm::wavefunction
