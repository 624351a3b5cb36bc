#include "forcefields/reaxff/eem.hpp"

#include <cmath>
#include <fmt/format.h>

#include "base/platform/checked.hpp"
#include "base/platform/interrupt.hpp"
#include "forcefields/reaxff/params.hpp"

namespace tessanor::forcefields::reaxff::eem {
namespace {

// Electronegativity, hardness and shielding by atomic number, after the EEM
// values of the ReaxFF C/H/O set (Chenoweth, van Duin & Goddard, J. Phys.
// Chem. A 112, 1040 (2008)); every element outside 1–8 takes kFallback, and
// so do rows 2–5.
constexpr EemParams kFallback{5.0, 7.0, 0.9};
constexpr EemParams kByElement[9] = {
    kFallback,                  // 0
    {3.7248, 9.6093, 0.8203},   // H
    kFallback,                  // He
    kFallback,                  // Li
    kFallback,                  // Be
    kFallback,                  // B
    {5.9666, 7.0, 0.9},         // C
    {6.8418, 8.0555, 0.782},    // N
    {8.5, 8.3122, 1.0898},      // O
};

// e²/(4πε₀) in eV·Å.
constexpr double kCoulombEvAngstrom = 14.4;

// Dense LU with partial pivoting (largest magnitude, first on ties), solving
// a·x = b in place. Returns false when a pivot is exactly zero: library LU
// routines carry on through such a pivot and hand back inf/NaN as a solution.
bool lu_solve(std::vector<double>& a, std::vector<double>& b, size_t m) {
  for (size_t k = 0; k < m; ++k) {
    // Cubic in the atom count: seconds for thousands of atoms.
    base::platform::check_interrupt();
    size_t pivot = k;
    double best = std::fabs(a[k * m + k]);
    for (size_t r = k + 1; r < m; ++r) {
      const double v = std::fabs(a[r * m + k]);
      if (v > best) {
        best = v;
        pivot = r;
      }
    }
    if (a[pivot * m + k] == 0.0) return false;
    if (pivot != k) {
      for (size_t c = 0; c < m; ++c) std::swap(a[k * m + c], a[pivot * m + c]);
      std::swap(b[k], b[pivot]);
    }
    const double d = a[k * m + k];
    for (size_t r = k + 1; r < m; ++r) {
      const double f = a[r * m + k] / d;
      a[r * m + k] = 0.0;
      for (size_t c = k + 1; c < m; ++c) a[r * m + c] -= f * a[k * m + c];
      b[r] -= f * b[k];
    }
  }
  for (size_t k = m; k-- > 0;) {
    double s = b[k];
    for (size_t c = k + 1; c < m; ++c) s -= a[k * m + c] * b[c];
    b[k] = s / a[k * m + k];
  }
  return true;
}

}  // namespace

std::string coords_length_message(size_t coords_len, size_t n_atoms) {
  // n_atoms comes from a list the caller holds in memory, so 3·n fits.
  return fmt::format("coords length {} != elements.len() * 3 = {}", coords_len, n_atoms * 3);
}

std::vector<EemParams> default_eem_params(std::span<const uint8_t> elements) {
  std::vector<EemParams> out;
  out.reserve(elements.size());
  for (const uint8_t z : elements) out.push_back(z < std::size(kByElement) ? kByElement[z] : kFallback);
  return out;
}

std::expected<std::vector<double>, std::string> solve_eem(std::span<const double> coords_angstrom,
                                                          std::span<const EemParams> params) {
  const size_t n = params.size();
  if (n == 0) return std::vector<double>{};
  const auto needed = base::platform::checked_mul(n, 3);
  if (!needed || coords_angstrom.size() < *needed) return std::unexpected(coords_length_message(coords_angstrom.size(), n));
  if (n > params::kMaxAtoms) return std::unexpected(params::too_many_atoms_message(n));

  // The standard EEM of ReaxFF (Mortier et al., J. Am. Chem. Soc. 108, 4315
  // (1986); van Duin et al., J. Phys. Chem. A 105, 9396 (2001)): E(q) =
  // Σ χᵢqᵢ + ηᵢqᵢ² + ½ Σ Jᵢⱼqᵢqⱼ, so the Hessian has 2η on its diagonal, and
  // the coupling is shielded by γᵢⱼ = √(γᵢγⱼ), an inverse length. η alone on
  // the diagonal, or γ taken as a length, leaves the matrix indefinite at bond
  // lengths and turns the charges around (water's H negative).
  // Rows 0…n−1: the hardness Hessian and the Lagrange multiplier column;
  // row n: the neutrality constraint.
  const size_t m = n + 1;
  std::vector<double> a(m * m, 0.0);
  std::vector<double> b(m, 0.0);
  for (size_t i = 0; i < n; ++i) {
    a[i * m + i] = 2.0 * params[i].eta;
    b[i] = -params[i].chi;
  }
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      const double dx = coords_angstrom[3 * i] - coords_angstrom[3 * j];
      const double dy = coords_angstrom[3 * i + 1] - coords_angstrom[3 * j + 1];
      const double dz = coords_angstrom[3 * i + 2] - coords_angstrom[3 * j + 2];
      const double r3 = std::pow(dx * dx + dy * dy + dz * dz, 1.5);
      const double g = std::sqrt(params[i].gamma * params[j].gamma);
      const double v = kCoulombEvAngstrom / std::cbrt(r3 + 1.0 / (g * g * g));
      a[i * m + j] = v;
      a[j * m + i] = v;
    }
    a[i * m + n] = 1.0;
    a[n * m + i] = 1.0;
  }
  if (!lu_solve(a, b, m)) return std::unexpected(std::string("EEM linear system is singular"));
  b.resize(n);
  return b;
}

}  // namespace tessanor::forcefields::reaxff::eem
