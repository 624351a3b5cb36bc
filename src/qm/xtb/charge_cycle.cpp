// The self-consistent-charge cycle of the tight-binding solver and GFN1.
#include "qm/xtb/charge_cycle.hpp"

#include <cmath>
#include <utility>

#include "base/platform/units.hpp"
#include "qm/wavefunction/self_consistency.hpp"
#include "qm/xtb/broyden.hpp"
#include "qm/xtb/gfn2_occupation.hpp"

namespace tessanor::qm::xtb::charge_cycle {

namespace units = base::platform::units::tight_binding;
namespace {

constexpr size_t kHistory = 15;
// The charge test (Tolerances::charge): without it the energy test alone
// accepts passes whose charges still swing.

}  // namespace

std::expected<ChargeCycleResult, std::string> run_charge_cycle(
    const Eigen::MatrixXd& h0, const Eigen::MatrixXd& overlap, const Eigen::MatrixXd& orthogonaliser,
    const Eigen::MatrixXd& gamma, PotentialForm form, std::span<const size_t> site_of_function,
    const wavefunction::ElectronCount& electrons, std::vector<double> start, const ChargesOf& charges_of,
    size_t max_passes, const std::string& not_finite_message, const Tolerances& tolerances) {
  const auto n_sites = static_cast<Eigen::Index>(start.size());
  broyden::Broyden mixer = broyden::Broyden::make(start.size(), kHistory);
  std::vector<double> q = std::move(start);
  ChargeCycleResult r;
  double e_prev = 0.0;
  const auto step = [&](size_t) -> std::expected<void, std::string> {
    const Eigen::VectorXd shift = gamma * Eigen::Map<const Eigen::VectorXd>(q.data(), n_sites);
    Eigen::MatrixXd f = h0;
    const auto n_functions = static_cast<Eigen::Index>(site_of_function.size());
    Eigen::VectorXd v(n_functions);
    for (Eigen::Index mu = 0; mu < n_functions; ++mu)
      v(mu) = -shift(static_cast<Eigen::Index>(site_of_function[static_cast<size_t>(mu)]));
    if (form == PotentialForm::Diagonal) {
      f.diagonal() += v;
    } else {
      for (Eigen::Index nu = 0; nu < n_functions; ++nu)
        for (Eigen::Index mu = 0; mu < n_functions; ++mu) f(mu, nu) += 0.5 * overlap(mu, nu) * (v(mu) + v(nu));
    }
    auto solved = wavefunction::solve_orthogonalised(f, orthogonaliser, not_finite_message);
    if (!solved) return std::unexpected(solved.error());
    r.orbitals = std::move(*solved);
    // Occupations smeared at 300 K, as the tight-binding reference programs
    // do: orbitals degenerate at the Fermi level share their electrons
    // instead of trading them from one pass to the next.
    std::vector<double> hartree(r.orbitals.energies.size());
    for (size_t k = 0; k < hartree.size(); ++k) hartree[k] = r.orbitals.energies[k] * units::kEvToHartree;
    const gfn2::FermiOccupations occ = gfn2::spin_occupations(electrons, hartree);
    r.density = wavefunction::density_from_occupations(r.orbitals.coefficients, occ.occupations);
    r.charges = charges_of(r.density);
    if (form == PotentialForm::Diagonal) {
      r.band_energy = r.density.cwiseProduct(h0 + f).sum() * 0.5;
    } else {
      const Eigen::Map<const Eigen::VectorXd> q_out(r.charges.data(), n_sites);
      r.band_energy = r.density.cwiseProduct(h0).sum() + 0.5 * q_out.dot(gamma * q_out);
    }
    r.band_energy += occ.entropy_term * units::kHartreeToEv;
    return {};
  };
  // The first pass has no energy to compare with.
  const auto converged = [&](size_t k) {
    return k != 0 && std::abs(r.band_energy - e_prev) < tolerances.energy_ev &&
           wavefunction::self_consistency::rms_change(r.charges, q) < tolerances.charge;
  };
  // The first update is the mixer's linear step; skipping it would make
  // pass 1 repeat pass 0 and pass the energy test at once.
  const auto mix = [&] {
    mixer.input = q;
    mixer.set_residual(r.charges);
    mixer.update();
    q = mixer.input;
    e_prev = r.band_energy;
  };
  const auto outcome = wavefunction::self_consistency::iterate(max_passes, step, converged, mix);
  if (!outcome) return std::unexpected(outcome.error());
  r.passes = outcome->iterations;
  r.converged = outcome->converged;
  return r;
}

}  // namespace tessanor::qm::xtb::charge_cycle
