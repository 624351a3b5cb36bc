#pragma once
// The seven terms of MMFF94 (Halgren, J. Comput. Chem. 17, 490-519 (1996),
// part I, eqs. 2-8). Each term holds its rows (atom indices, parameters) and
// one kernel gives a row's energy and its gradient together. Coordinates
// flat Å, energies kcal/mol, gradients kcal/mol/Å.
#include <cstddef>
#include <span>
#include <vector>

#include "forcefields/contribution.hpp"

namespace tessanor::forcefields::mmff94 {

// E = 143.9325/2 kb Δr² (1 + cs Δr + 7/12 cs² Δr²), cs = −2 Å⁻¹.
struct BondStretchRow {
  size_t i, j;
  double kb;  // md/Å
  double r0;  // Å
};
struct BondStretchTerm final : ForceFieldContribution {
  std::vector<BondStretchRow> rows;
  explicit BondStretchTerm(std::vector<BondStretchRow> r) : rows(std::move(r)) {}
  double evaluate(std::span<const double> coords, std::span<double> gradient) const override;
};

// E = 0.043844/2 ka Δθ² (1 + cb Δθ), Δθ in degrees, cb = −0.4 rad⁻¹; at a
// linear centre (MMFFPROP lin) E = 143.9325 ka (1 + cos θ).
struct AngleBendRow {
  size_t i, j, k;  // j the centre
  double ka;       // md·Å/rad²
  double theta0;   // degrees
  bool linear;
};
struct AngleBendTerm final : ForceFieldContribution {
  std::vector<AngleBendRow> rows;
  explicit AngleBendTerm(std::vector<AngleBendRow> r) : rows(std::move(r)) {}
  double evaluate(std::span<const double> coords, std::span<double> gradient) const override;
};

// E = 2.51210 (kba_ijk Δr_ij + kba_kji Δr_kj) Δθ, Δθ in degrees, with the
// reference lengths and angle of the bond and angle rows.
struct StretchBendRow {
  size_t i, j, k;
  double kba_ijk, kba_kji;  // md/rad
  double r0_ij, r0_kj;      // Å
  double theta0;            // degrees
};
struct StretchBendTerm final : ForceFieldContribution {
  std::vector<StretchBendRow> rows;
  explicit StretchBendTerm(std::vector<StretchBendRow> r) : rows(std::move(r)) {}
  double evaluate(std::span<const double> coords, std::span<double> gradient) const override;
};

// E = 0.043844/2 koop χ², χ (degrees) the Wilson angle of bond j–l out of the
// plane i–j–k.
struct OutOfPlaneRow {
  size_t i, j, k, l;
  double koop;  // md·Å/rad²
};
struct OutOfPlaneTerm final : ForceFieldContribution {
  std::vector<OutOfPlaneRow> rows;
  explicit OutOfPlaneTerm(std::vector<OutOfPlaneRow> r) : rows(std::move(r)) {}
  double evaluate(std::span<const double> coords, std::span<double> gradient) const override;
};

// E = ½ (V1 (1 + cos φ) + V2 (1 − cos 2φ) + V3 (1 + cos 3φ)), φ the dihedral
// i–j–k–l; written in cos φ so the gradient has no 1/sin φ.
struct TorsionRow {
  size_t i, j, k, l;
  double v1, v2, v3;  // kcal/mol
};
struct TorsionTerm final : ForceFieldContribution {
  std::vector<TorsionRow> rows;
  explicit TorsionTerm(std::vector<TorsionRow> r) : rows(std::move(r)) {}
  double evaluate(std::span<const double> coords, std::span<double> gradient) const override;
};

// Buffered 14-7: E = ε (1.07 R* / (r + 0.07 R*))⁷ (1.12 R*⁷ / (r⁷ + 0.12 R*⁷) − 2),
// finite at r = 0.
struct VdwRow {
  size_t i, j;
  double r_star;   // Å
  double epsilon;  // kcal/mol
};
struct VdwTerm final : ForceFieldContribution {
  std::vector<VdwRow> rows;
  explicit VdwTerm(std::vector<VdwRow> r) : rows(std::move(r)) {}
  double evaluate(std::span<const double> coords, std::span<double> gradient) const override;
};

// Buffered Coulomb: E = 332.0716 q_i q_j / (D (r + 0.05)ⁿ), n = 1 for a
// constant dielectric, 2 for the distance-dependent one; `scale` is 0.75 on
// 1–4 pairs and 1 beyond. `charge_product` holds q_i q_j scale / D.
struct ElectrostaticRow {
  size_t i, j;
  double charge_product;  // e²
};
struct ElectrostaticTerm final : ForceFieldContribution {
  std::vector<ElectrostaticRow> rows;
  bool distance_dependent = false;
  ElectrostaticTerm(std::vector<ElectrostaticRow> r, bool distance) : rows(std::move(r)), distance_dependent(distance) {}
  double evaluate(std::span<const double> coords, std::span<double> gradient) const override;
};

}  // namespace tessanor::forcefields::mmff94
