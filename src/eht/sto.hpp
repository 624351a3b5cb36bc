#pragma once
// STO-nG expansions of Slater orbitals.
#include <span>
#include <utility>
#include <vector>

namespace tessanor::eht {

// (coefficient, exponent) pairs of an expansion fitted for Slater exponent 1,
// rescaled for exponent ζ: coefficients unchanged, exponents × ζ² × scale.
std::vector<std::pair<double, double>> scale_sto_exponents(std::span<const std::pair<double, double>> primitives,
                                                           double zeta_sq, double scale);

}  // namespace tessanor::eht
