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

namespace tessanor::qm::eht {

// Ångström to bohr as used by every EHT routine (basis centres, grid points).
inline constexpr double kAngstromToBohr = 1.8897259885789233;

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

// coefficient · x^lx · y^ly · z^lz, each monomial taken as a normalised
// Cartesian Gaussian.
struct CartesianTerm {
  double coefficient;
  uint8_t lx, ly, lz;
};

// The Cartesian expansion of the real orbital (l, m): p as x, y, z for
// m = −1, 0, 1; d as xy, xz, yz, √3/2 (x² − y²), z² − (x² + y²)/2 for
// m = −2 … 2. Any other pair gives an empty list.
std::vector<CartesianTerm> real_orbital_cartesians(uint8_t l, int8_t m);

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

// Normalisation of the Cartesian Gaussian x^lx y^ly z^lz exp(−α r²):
// (2α/π)^(3/4) (4α)^(L/2) / √((2lx−1)!! (2ly−1)!! (2lz−1)!!).
double cartesian_norm(double alpha, unsigned lx, unsigned ly, unsigned lz);

}  // namespace tessanor::qm::eht
