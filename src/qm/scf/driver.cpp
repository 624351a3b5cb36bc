#include "qm/scf/driver.hpp"

#include <cmath>
#include <limits>

#include "base/platform/interrupt.hpp"
#include "base/platform/linalg.hpp"
#include "qm/scf/blocks.hpp"
#include "qm/scf/diis.hpp"
#include "qm/wavefunction/wavefunction.hpp"

namespace tessanor::qm::scf::driver {
namespace {

struct Orbitals {
  std::vector<double> energies;
  Eigen::MatrixXd coefficients;
};

std::expected<Orbitals, std::string> diagonalise(const Eigen::MatrixXd& f, const Eigen::MatrixXd& x,
                                                 const std::string& not_finite_message) {
  auto eig = base::platform::symmetric_eigen(orthogonalization::transform(f, x), not_finite_message);
  if (!eig) return std::unexpected(eig.error());
  return Orbitals{{eig->values.data(), eig->values.data() + eig->values.size()},
                  wavefunction::with_sign_convention(x * eig->vectors)};
}

double largest_commutator(const Eigen::MatrixXd& f, const Eigen::MatrixXd& p, const Eigen::MatrixXd& s) {
  const Eigen::MatrixXd fp = f * p;
  const Eigen::MatrixXd sp = s * p;
  return (fp * s - sp * f).cwiseAbs().maxCoeff();
}

}  // namespace

std::expected<Outcome, std::string> run(const Eigen::MatrixXd& s, const Eigen::MatrixXd& x, size_t n_occ,
                                        Eigen::MatrixXd p, const Settings& settings, const FockBuild& build,
                                        const std::string& not_finite_message) {
  diis::Diis history = diis::Diis::with_capacity(settings.diis_size);
  Orbitals orbitals;
  FockAndEnergy current;
  double e_prev = 0.0;
  Outcome out;
  for (uint64_t k = 0; k < settings.max_iterations; ++k) {
    base::platform::check_interrupt();
    current = build(p);
    // The guess is not idempotent: its commutator says nothing about
    // self-consistency.
    double error = std::numeric_limits<double>::infinity();
    if (k > 0) {
      if (settings.diis_size > 0) {
        diis::push(history, current.fock, p, s);
        error = history.error_history.back().cwiseAbs().maxCoeff();
      } else {
        error = largest_commutator(current.fock, p, s);
      }
    }
    // Self-consistency is F P S = S P F. The density change is no test: where
    // the frontier level is degenerate (closed-shell O₂ in Kohn–Sham) the
    // iteration may step between equivalent densities that are each
    // self-consistent.
    if (std::fabs(current.energy - e_prev) < settings.energy_threshold && error < settings.commutator_threshold) {
      out.converged = true;
      out.iterations = k + 1;
      break;
    }
    Eigen::MatrixXd f_use = current.fock;
    if (k > 0)
      if (auto extrapolated = diis::extrapolate(history)) f_use = std::move(*extrapolated);
    // Far from self-consistency occupied and virtual levels can swap from one
    // cycle to the next; raising the virtual space keeps the occupation steady.
    if (settings.level_shift > 0.0 && error > settings.level_shift_until)
      f_use += settings.level_shift * (s - 0.5 * (s * p * s));
    auto next = diagonalise(f_use, x, not_finite_message);
    if (!next) return std::unexpected(next.error());
    orbitals = std::move(*next);
    Eigen::MatrixXd p_new = density_matrix::build_density(orbitals.coefficients, n_occ);
    p = settings.damping > 0.0 ? Eigen::MatrixXd((1.0 - settings.damping) * p_new + settings.damping * p)
                               : std::move(p_new);
    e_prev = current.energy;
    out.iterations = k + 1;
  }
  if (!out.converged) {
    if (settings.max_iterations == 0) {
      auto guess_orbitals = diagonalise(build(p).fock, x, not_finite_message);
      if (!guess_orbitals) return std::unexpected(guess_orbitals.error());
      orbitals = std::move(*guess_orbitals);
    }
    current = build(p);
  }
  out.orbital_energies = std::move(orbitals.energies);
  out.coefficients = std::move(orbitals.coefficients);
  out.density = std::move(p);
  out.fock = std::move(current.fock);
  out.energy = current.energy;
  return out;
}

}  // namespace tessanor::qm::scf::driver
