/*
 * Builds the HF-3c shells from the shared STO-3G table and rescales each contraction to unit
 * self-overlap.
 */
#include "qm/hf/basis.hpp"

#include <algorithm>
#include <cmath>

#include "qm/scf/basis.hpp"
#include "qm/scf/constants.hpp"

namespace tessanor::qm::hf::basis {

bool has_basis_row(uint8_t z) { return std::ranges::find(kElements, z) != kElements.end(); }

void normalize_contraction(scf::Shell& shell) {
  const size_t np = std::min(shell.exponents.size(), shell.coefficients.size());
  double norm = 0.0;
  for (size_t i = 0; i < np; ++i) {
    for (size_t j = 0; j < np; ++j) {
      const double p = shell.exponents[i] + shell.exponents[j];
      double term = shell.coefficients[i] * shell.coefficients[j] * std::pow(scf::kPi / p, 1.5);
      // A p function brings a factor x² into the overlap integral, whose Gaussian average is
      // 1/(2p): two exponents of 0.5 give p = 1 and a factor of 0.5.
      if (shell.l == 1) term *= 1.0 / (2.0 * p);
      norm += term;
    }
  }
  const double scale = 1.0 / std::sqrt(norm);
  for (double& c : shell.coefficients) c *= scale;
}

std::vector<scf::Shell> build_hf3c_basis(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr) {
  std::vector<scf::Shell> shells =
      scf::basis::integral_shells(scf::basis::build_sto3g_basis(elements, positions_bohr));
  for (scf::Shell& s : shells) normalize_contraction(s);
  return shells;
}

}  // namespace tessanor::qm::hf::basis
