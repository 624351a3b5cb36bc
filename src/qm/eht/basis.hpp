#pragma once
// The EHT valence basis: one contracted Gaussian function (an STO-nG
// expansion of the element's Slater orbital) per valence orbital and magnetic
// component, centred on its atom in bohr.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/platform/types.hpp"
#include "qm/wavefunction/sto_ng.hpp"

namespace tessanor::qm::eht {

struct EhtBasisFunction {
  std::string label;                               // "C_2s", "C_2px", "Fe_3dxy" …
  std::vector<std::pair<double, double>> primitives;  // (coefficient, exponent in bohr⁻²)
  size_t atom_index = 0;
  Vec3 center{};  // bohr
  double vsip = 0.0;  // eV
  double zeta = 0.0;
  uint8_t n = 0;
  uint8_t l = 0;
  int8_t m = 0;
};

// The function as the shared STO-nG integral routines take it: its primitives
// (exponents already scaled), the real angular part (l, m) in Cartesian
// monomials (p as x, y, z; d as xy, xz, yz, √3/2 (x² − y²), z² − (x² + y²)/2,
// m running −l … l) and the normalisation of every primitive monomial.
wavefunction::sto_ng::Contraction contraction(const EhtBasisFunction& f);

// (coefficient, exponent) pairs of an expansion fitted for Slater exponent 1,
// rescaled for exponent ζ: coefficients unchanged, exponents × ζ² × scale.
std::vector<std::pair<double, double>> scale_sto_exponents(std::span<const std::pair<double, double>> primitives,
                                                           double zeta_sq, double scale);

// Basis of the first min(|elements|, |positions|) atoms, positions in ångström.
// Atoms without EHT parameters contribute nothing.
std::vector<EhtBasisFunction> build_basis(std::span<const uint8_t> elements, std::span<const Vec3> positions);

// Number of functions build_basis gives for these elements, without building
// them (size checks run before anything is allocated).
size_t basis_size(std::span<const uint8_t> elements);

}  // namespace tessanor::qm::eht
