#include "qm/hf/basis.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "qm/scf/basis.hpp"

namespace tessanor::qm::hf::basis {

namespace {

// The elements HF-3c is defined for; its basis rows are those of STO-3G.
constexpr std::array<uint8_t, 8> kHf3cElements{1, 6, 7, 8, 9, 15, 16, 17};

}  // namespace

bool has_basis_row(uint8_t z) { return std::ranges::find(kHf3cElements, z) != kHf3cElements.end(); }

void normalize_shell(scf::Shell& shell) {
  constexpr double kPi = 3.141592653589793;
  constexpr double kPiCubed = 31.006276680299816;
  const size_t np = std::min(shell.exponents.size(), shell.coefficients.size());
  for (size_t k = 0; k < np; ++k) {
    const double a = shell.exponents[k];
    if (shell.l == 0) {
      shell.coefficients[k] *= std::pow(2.0 * a / kPi, 0.75);
    } else {
      const double a2 = a * a;
      shell.coefficients[k] *= std::pow(128.0 * (a * (a2 * a2)) / kPiCubed, 0.25);
    }
  }
  double norm = 0.0;
  for (size_t i = 0; i < np; ++i) {
    for (size_t j = 0; j < np; ++j) {
      const double p = shell.exponents[i] + shell.exponents[j];
      double term = shell.coefficients[i] * shell.coefficients[j] * std::pow(kPi / p, 1.5);
      if (shell.l == 1) term *= 1.0 / (2.0 * p);
      norm += term;
    }
  }
  const double scale = 1.0 / std::sqrt(norm);
  for (double& c : shell.coefficients) c *= scale;
}

std::vector<scf::Shell> build_hf3c_basis(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr) {
  const scf::BasisSet table = scf::basis::build_sto3g_basis(elements, positions_bohr);
  std::vector<scf::Shell> shells;
  shells.reserve(table.shells.size());
  for (const scf::BasisShell& b : table.shells) {
    scf::Shell s;
    for (const auto& [alpha, c] : b.primitives) {
      s.exponents.push_back(alpha);
      s.coefficients.push_back(c);
    }
    s.atom_index = b.atom_index;
    s.center = b.center;
    s.l = b.l;
    normalize_shell(s);
    shells.push_back(std::move(s));
  }
  return shells;
}

}  // namespace tessanor::qm::hf::basis
