#pragma once
// UFF per-type parameters and the pair quantities derived from them.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tessanor::forcefields::uff {

struct UffParams {
  std::string_view label;  // atom-type label, e.g. "C_3"
  double r1;               // bond radius, Å
  double theta0_deg;       // natural angle at an atom of this type, degrees
  double x1;               // van der Waals distance, Å
  double d1;               // van der Waals well depth, kcal/mol
  double z1;               // effective charge, e
  double chi;              // electronegativity, eV
  double v;                // torsional barrier of an SP3 atom, kcal/mol
  uint8_t element;
};

// All 43 records, in table order.
std::span<const UffParams> params_table();

// The record whose label equals `label` exactly, or none.
std::optional<UffParams> params_for_label(std::string_view label);

// Natural bond length r_ab (Å) of two atom types joined by a bond of order
// value `bond_order`: radii sum plus bond-order correction minus
// electronegativity correction, floored at 0.5 Å.
double natural_bond_length(const UffParams& a, const UffParams& b, double bond_order);

// Bond force constant 664.12 Z1_a Z1_b / r0³ (kcal/mol/Å²).
double bond_force_constant(const UffParams& a, const UffParams& b, double r0);

}  // namespace tessanor::forcefields::uff
