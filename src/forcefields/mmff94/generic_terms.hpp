#pragma once
// The four terms of the generic stand-in, in the functional forms of MMFF94 (Halgren,
// J. Comput. Chem. 17, 490 (1996)): quartic bond stretch, cubic angle bend,
// three-term torsion and buffered 14-7 van der Waals. Atom indices first,
// then parameters; coordinates flat Å, energies kcal/mol.
#include <cstddef>
#include <span>

#include "forcefields/contribution.hpp"

namespace tessanor::forcefields::mmff94 {

// E = 71.96625 kb Δ² (1 − 2Δ + 7/3 Δ²), Δ = r − r0 (the MMFF cubic-stretch
// constant cs = −2 and its quartic 7/12 cs²). r is floored at 1e-8 Å.
struct GenericBondStretch final : ForceFieldContribution {
  size_t i, j;
  double kb;  // md/Å
  double r0;  // Å
  GenericBondStretch(size_t i_, size_t j_, double kb_, double r0_) : i(i_), j(j_), kb(kb_), r0(r0_) {}
  double evaluate(std::span<const double> coords, std::span<double> gradient) const override;
};

// E = 0.021922 ka Δ² (1 − 0.014 Δ), Δ = θ − θ0 in degrees (θ the angle i–j–k).
// Arm lengths are floored at 1e-8 Å and sin θ at 1e-8 in the gradient.
struct GenericAngleBend final : ForceFieldContribution {
  size_t i, j, k;
  double ka;
  double theta0;  // radians
  GenericAngleBend(size_t i_, size_t j_, size_t k_, double ka_, double theta0_)
      : i(i_), j(j_), k(k_), ka(ka_), theta0(theta0_) {}
  double evaluate(std::span<const double> coords, std::span<double> gradient) const override;
};

// E = ½ (V1 (1 + cos φ) + V2 (1 − cos 2φ) + V3 (1 + cos 3φ)), φ the dihedral
// i–j–k–l (180° trans). Its gradient is a central difference with a 1e-5 Å
// step per coordinate.
struct GenericTorsion final : ForceFieldContribution {
  size_t i, j, k, l;
  double v1, v2, v3;  // kcal/mol
  GenericTorsion(size_t i_, size_t j_, size_t k_, size_t l_, double v1_, double v2_, double v3_)
      : i(i_), j(j_), k(k_), l(l_), v1(v1_), v2(v2_), v3(v3_) {}
  double evaluate(std::span<const double> coords, std::span<double> gradient) const override;
};

// E = ε (1.07 R* / (r + 0.07 R*))⁷ (1.12 R*⁷ / (r⁷ + 0.12 R*⁷) − 2), r floored
// at 1e-8 Å so coincident atoms stay finite.
struct GenericVdw final : ForceFieldContribution {
  size_t i, j;
  double r_star;   // separation of the minimum, Å
  double epsilon;  // well depth, kcal/mol
  GenericVdw(size_t i_, size_t j_, double r_star_, double epsilon_)
      : i(i_), j(j_), r_star(r_star_), epsilon(epsilon_) {}
  double evaluate(std::span<const double> coords, std::span<double> gradient) const override;
};

}  // namespace tessanor::forcefields::mmff94
