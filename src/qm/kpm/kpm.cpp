/*
 * Drives the Chebyshev routines for two results: a density of states straight from H, and Mulliken
 * populations that also need the overlap S. Both paths find a window, rescale H with it, and take
 * traces of the rescaled matrix. The population path first orthogonalises H, then searches for the
 * chemical potential using traces alone, and builds the density matrix once at the end.
 */
#include "qm/kpm/kpm.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include "base/elements/elements.hpp"
#include "base/platform/orthogonalizer.hpp"
#include "qm/kpm/chebyshev.hpp"
#include "qm/kpm/density.hpp"
#include "qm/wavefunction/wavefunction.hpp"

namespace tessanor::qm::kpm {
namespace {

namespace core = ::tessanor::qm::kpm;

constexpr double kOverlapCutoff = 1e-10;

// Using terms + 1 keeps n at 2 or more for any nonzero number of terms; n = 1 would put the
// tangent at π, where the cotangent diverges.
std::vector<double> jackson_for(size_t terms) {
  const double n = static_cast<double>(terms + 1);
  return core::jackson_kernel(n, 1.0 / std::tan(std::numbers::pi / n), 0, terms);
}

}  // namespace

std::expected<KpmDosResult, std::string> kpm_dos(const Eigen::MatrixXd& h, size_t order) {
  if (order == 0) return std::unexpected("order must be > 0");
  if (order > kMaxOrder) return std::unexpected(fmt::format("order must be <= {}", kMaxOrder));
  KpmDosResult out;
  out.energies = core::dos_grid();
  out.order = order;
  // Must come before the window and the moments, which would otherwise work on infinite bounds and
  // divide by n = 0.
  if (h.rows() == 0) {
    out.total_dos.assign(out.energies.size(), 0.0);
    out.e_min = out.e_max = std::numeric_limits<double>::quiet_NaN();
    return out;
  }
  const core::SpectralWindow w = core::spectral_window(h);
  const Eigen::MatrixXd hp = core::rescale_hamiltonian(h, w.a, w.b);
  const double n = static_cast<double>(h.rows());
  std::vector<double> moments = core::chebyshev_traces(hp, order);
  // Moments are per state here, so the zeroth is 1; dos_on_grid multiplies by n again to give the
  // density of the whole matrix.
  for (double& m : moments) m /= n;
  const std::vector<double> g = jackson_for(order);
  out.total_dos = core::dos_on_grid(out.energies, moments, g, w, n);
  out.e_min = w.a;
  out.e_max = w.b;
  return out;
}

std::expected<KpmMullikenResult, std::string> kpm_mulliken(std::span<const uint8_t> elements,
                                                           std::span<const eht::EhtBasisFunction> basis,
                                                           const Eigen::MatrixXd& s, const Eigen::MatrixXd& h,
                                                           double n_electrons) {
  // Löwdin orthogonaliser with near-null overlap directions dropped, as EHT builds it.
  auto x_or = base::platform::lowdin_orthogonalizer(s, kOverlapCutoff, "EHT overlap matrix is not finite");
  if (!x_or) return std::unexpected(x_or.error());
  const Eigen::MatrixXd& x = *x_or;
  const Eigen::MatrixXd xh = x * h;
  // X stands on both sides without a transpose because the Löwdin matrix S^(−1/2) is symmetric.
  const Eigen::MatrixXd h_orth = xh * x;

  const core::SpectralWindow w = core::spectral_window(h_orth);
  const Eigen::MatrixXd hp = core::rescale_hamiltonian(h_orth, w.a, w.b);
  const std::vector<double> g = jackson_for(kDensityTerms);
  // The traces do not depend on μ: one recursion serves every bisection step.
  const std::vector<double> traces = core::chebyshev_traces(hp, kDensityTerms);
  // The window encloses the spectrum, so its ends bracket μ from empty to full occupation. Too few
  // electrons raises the lower end, otherwise the upper end drops; 60 halvings shrink a 20 eV
  // bracket to about 2e-17 eV. A target outside what the basis can hold drives μ to a window edge
  // without an error.
  double lo = w.a, hi = w.b;
  for (size_t step = 0; step < kBisectionSteps; ++step) {
    const double mu = (lo + hi) / 2.0;
    const std::vector<double> f = core::fermi_step_coefficients(kDensityTerms, w.h, w.c, mu);
    if (core::electron_count(traces, f, g) < n_electrons)
      lo = mu;
    else
      hi = mu;
  }
  const std::vector<double> f = core::fermi_step_coefficients(kDensityTerms, w.h, w.c, (lo + hi) / 2.0);
  const Eigen::MatrixXd p_orth = core::density_matrix(hp, f, g);
  // Takes the density back to the original basis as X P X, since the Mulliken analysis pairs it
  // with S. The basis list must follow the row order of S and H.
  const Eigen::MatrixXd xp = x * p_orth;
  const Eigen::MatrixXd p = xp * x;
  std::vector<size_t> function_atoms(basis.size());
  // Here mu is a basis function index, not the chemical potential of the search above.
  for (size_t mu = 0; mu < basis.size(); ++mu) function_atoms[mu] = basis[mu].atom_index;
  std::vector<double> valence(elements.size());
  for (size_t a = 0; a < elements.size(); ++a) valence[a] = base::elements::valence_electrons(elements[a]);

  KpmMullikenResult out;
  const Eigen::VectorXd gross = wavefunction::mulliken_gross(p, s);
  out.orbital_populations.assign(gross.begin(), gross.end());
  out.mulliken_charges = wavefunction::mulliken_charges(p, s, function_atoms, valence);
  return out;
}

}  // namespace tessanor::qm::kpm
