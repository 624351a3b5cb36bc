/*
 * Broadens orbital energies into curves over an energy grid. gaussian_dos builds the grid, derives
 * the Gaussian prefactor and exponent from sigma, and hands both to total_dos_curve. The projected
 * curve uses the same terms multiplied by per-atom weights, so with weights that sum to 1 for each
 * orbital the atom curves add up to the total, apart from rounding.
 */
#include "properties/dos/dos.hpp"

#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "base/platform/pool.hpp"
#include "properties/population/population.hpp"

namespace tessanor::properties::dos {
namespace {

constexpr double kSqrtTwoPi = 2.5066282746310002;
constexpr size_t kGrain = 256;

}  // namespace

std::vector<double> total_dos_curve(std::span<const double> grid, std::span<const double> orbital_energies, size_t m,
                                    double c, double a) {
  if (m > orbital_energies.size()) throw std::invalid_argument("dos: more orbitals than energies");
  std::vector<double> out(grid.size());
  base::platform::parallel_for(grid.size(), kGrain, [&](size_t g) {
    // Negative zero is the exact identity of floating-point addition, so an empty sum stays −0.0.
    // Each task writes only its own out[g], so the tasks need no locking.
    double d = -0.0;
    for (size_t i = 0; i < m; ++i) {
      const double x = grid[g] - orbital_energies[i];
      d += c * std::exp(-a * x * x);
    }
    out[g] = d;
  });
  return out;
}

std::vector<double> orbital_atom_weights(size_t k, size_t n_atoms, std::span<const qm::eht::EhtBasisFunction> basis,
                                         const std::vector<std::vector<double>>& coefficients,
                                         const Eigen::MatrixXd& s) {
  std::vector<size_t> atoms(basis.size());
  for (size_t mu = 0; mu < basis.size(); ++mu) atoms[mu] = basis[mu].atom_index;
  return population::orbital_atom_shares(coefficients, s, atoms, k, n_atoms);
}

std::vector<double> atom_projected_dos(size_t atom, std::span<const double> grid, size_t m,
                                       const std::vector<std::vector<double>>& weights,
                                       std::span<const double> orbital_energies, double c, double a) {
  // Both arrays are indexed by orbital up to m, so each needs at least m entries.
  if (m > orbital_energies.size() || m > weights.size()) throw std::invalid_argument("dos: more orbitals than data");
  std::vector<double> out(grid.size());
  for (size_t g = 0; g < grid.size(); ++g) {
    double d = -0.0;
    for (size_t i = 0; i < m; ++i) {
      const double x = grid[g] - orbital_energies[i];
      d += weights[i].at(atom) * c * std::exp(-a * x * x);
    }
    out[g] = d;
  }
  return out;
}

std::expected<void, std::string> check_arguments(double sigma, uint64_t n_points) {
  // Written as a negated condition so that NaN is refused along with zero, negative and infinite
  // widths.
  if (!(std::isfinite(sigma) && sigma > 0.0)) return std::unexpected("sigma must be positive and finite");
  if (n_points > kMaxPoints) return std::unexpected(fmt::format("n_points must be at most {}", kMaxPoints));
  return {};
}

std::vector<double> energy_grid(double e_min, double e_max, size_t n_points) {
  // Raising the count to at least 2 keeps the divisor at 1 or more and stops 0 − 1 from wrapping.
  // From −10 to 10 with 5 points the step is 5; a single point lands on e_min.
  const double step = (e_max - e_min) / static_cast<double>(std::max<size_t>(n_points, 2) - 1);
  std::vector<double> grid(n_points);
  for (size_t k = 0; k < n_points; ++k) grid[k] = e_min + static_cast<double>(k) * step;
  return grid;
}

DosResult gaussian_dos(std::span<const double> orbital_energies, size_t m, double sigma, double e_min, double e_max,
                       size_t n_points) {
  DosResult r;
  r.energies = energy_grid(e_min, e_max, n_points);
  const double c = 1.0 / (sigma * kSqrtTwoPi);
  // This is 1/(2σ²): sigma 0.5 gives a = 2 and c ≈ 0.798. Sigma must already be positive and
  // finite, as check_arguments demands, since zero would make both infinite.
  const double a = 1.0 / (sigma * (sigma + sigma));
  r.total_dos = total_dos_curve(r.energies, orbital_energies, m, c, a);
  r.sigma = sigma;
  return r;
}

}  // namespace tessanor::properties::dos
