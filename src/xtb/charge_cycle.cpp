// The self-consistent-charge cycle of the tight-binding solver and GFN1.
#include "xtb/charge_cycle.hpp"

#include <cmath>
#include <utility>

#include "platform/interrupt.hpp"
#include "xtb/broyden.hpp"

namespace tessanor::xtb::charge_cycle {
namespace {

constexpr size_t kHistory = 15;
constexpr double kEnergyTolerance = 1e-6;  // eV
// RMS change of the charges between input and output of a pass, e. Without
// it the energy test alone accepts passes whose charges still swing.
constexpr double kChargeTolerance = 2e-5;

double rms_difference(std::span<const double> a, std::span<const double> b) {
  double s = 0.0;
  for (size_t i = 0; i < a.size(); ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
  return a.empty() ? 0.0 : std::sqrt(s / static_cast<double>(a.size()));
}

}  // namespace

std::expected<ChargeCycleResult, std::string> run_charge_cycle(
    const Eigen::MatrixXd& h0, const Eigen::MatrixXd& orthogonaliser, const Eigen::MatrixXd& gamma,
    std::span<const size_t> site_of_function, size_t n_occ, std::vector<double> start, const ChargesOf& charges_of,
    size_t max_passes, const std::string& not_finite_message) {
  const auto n_sites = static_cast<Eigen::Index>(start.size());
  broyden::Broyden mixer = broyden::Broyden::make(start.size(), kHistory);
  std::vector<double> q = std::move(start);
  ChargeCycleResult r;
  double e_prev = 0.0;
  for (size_t t = 0; t < max_passes; ++t) {
    platform::check_interrupt();
    r.passes = t + 1;
    mixer.input = q;
    const Eigen::VectorXd shift = gamma * Eigen::Map<const Eigen::VectorXd>(q.data(), n_sites);
    Eigen::MatrixXd f = h0;
    for (size_t mu = 0; mu < site_of_function.size(); ++mu)
      f(static_cast<Eigen::Index>(mu), static_cast<Eigen::Index>(mu)) -=
          shift(static_cast<Eigen::Index>(site_of_function[mu]));
    auto solved = eht::orthogonal::solve_orthogonalised(f, orthogonaliser, not_finite_message);
    if (!solved) return std::unexpected(solved.error());
    r.orbitals = std::move(*solved);
    r.density = eht::orthogonal::closed_shell_density(r.orbitals.coefficients, n_occ);
    r.charges = charges_of(r.density);
    r.band_energy = r.density.cwiseProduct(h0 + f).sum() * 0.5;
    if (t != 0 && std::abs(r.band_energy - e_prev) < kEnergyTolerance &&
        rms_difference(r.charges, q) < kChargeTolerance) {
      r.converged = true;
      break;
    }
    if (t + 1 == max_passes) break;
    // The first update is the mixer's linear step; skipping it would make
    // pass 1 repeat pass 0 and pass the energy test at once.
    mixer.set_residual(r.charges);
    mixer.update();
    q = mixer.input;
    e_prev = r.band_energy;
  }
  return r;
}

}  // namespace tessanor::xtb::charge_cycle
