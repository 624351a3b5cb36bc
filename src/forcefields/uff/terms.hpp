#pragma once
// The five UFF energy terms (Rappé et al., J. Am. Chem. Soc. 114, 10024
// (1992)), each in the functional form this library fixes for it. Every term
// holds its atom indices first, then its parameters; coordinates are flat Å,
// energies kcal/mol.
#include <cstddef>
#include <span>

#include "forcefields/contribution.hpp"

namespace tessanor::forcefields::uff {

// E = ½ k (r − r0)². Coincident atoms use r = 1e-10 with the x component of
// the separation set to 1e-10, so the gradient stays finite (along x).
struct UffBondStretch final : ForceFieldContribution {
  size_t i, j;
  double k;   // kcal/mol/Å²
  double r0;  // Å
  UffBondStretch(size_t i_, size_t j_, double k_, double r0_) : i(i_), j(j_), k(k_), r0(r0_) {}
  double evaluate(std::span<const double> coords, std::span<double> gradient) const override;
};

// With c = cos θ (θ the angle i–j–k): linear form E = K (1 + c); general form
// E = K (C0 + C1 c + C2 cos 2θ) with C2 = 1 / max(4 sin²θ0, 1e-8),
// C1 = −4 C2 cos θ0, C0 = C2 (2 cos²θ0 + 1). A zero-length arm gives 0.
struct UffAngleBend final : ForceFieldContribution {
  size_t i, j, k;
  double force_constant;  // K, kcal/mol
  double theta0;          // radians
  bool linear;            // set for an SP centre
  UffAngleBend(size_t i_, size_t j_, size_t k_, double force_constant_, double theta0_, bool linear_)
      : i(i_), j(j_), k(k_), force_constant(force_constant_), theta0(theta0_), linear(linear_) {}
  double evaluate(std::span<const double> coords, std::span<double> gradient) const override;
};

// E = ½ V (1 − d cos nφ). φ is measured between (p_i − p_j) × (p_k − p_j) and
// (p_k − p_j) × (p_l − p_k): 0 for i and l trans across j–k, ±π for cis (the
// supplement of the usual dihedral; the torsion parameters assume it).
// Collinear atoms give 0.
struct UffTorsion final : ForceFieldContribution {
  size_t i, j, k, l;
  double v;  // barrier, kcal/mol
  double n;  // periodicity
  double d;  // phase sign, +1 or −1
  UffTorsion(size_t i_, size_t j_, size_t k_, size_t l_, double v_, double n_, double d_)
      : i(i_), j(j_), k(k_), l(l_), v(v_), n(n_), d(d_) {}
  double evaluate(std::span<const double> coords, std::span<double> gradient) const override;
};

// Centre j. Y is the angle between the j–l axis and the plane i–j–k;
// E = K (C0 + C1 sin Y + C2 cos 2Y). Degenerate geometries give 0.
struct UffInversion final : ForceFieldContribution {
  size_t i, j, k, l;
  double force_constant;  // K, kcal/mol
  double c0, c1, c2;
  UffInversion(size_t i_, size_t j_, size_t k_, size_t l_, double force_constant_, double c0_, double c1_,
               double c2_)
      : i(i_), j(j_), k(k_), l(l_), force_constant(force_constant_), c0(c0_), c1(c1_), c2(c2_) {}
  double evaluate(std::span<const double> coords, std::span<double> gradient) const override;
};

// Lennard-Jones 12-6 in the well form E = D ((x/r)¹² − 2 (x/r)⁶), with r² floored
// at 1e-6 Å².
struct UffVdw final : ForceFieldContribution {
  size_t i, j;
  double x;  // distance of the minimum, Å
  double d;  // well depth, kcal/mol
  UffVdw(size_t i_, size_t j_, double x_, double d_) : i(i_), j(j_), x(x_), d(d_) {}
  double evaluate(std::span<const double> coords, std::span<double> gradient) const override;
};

}  // namespace tessanor::forcefields::uff
