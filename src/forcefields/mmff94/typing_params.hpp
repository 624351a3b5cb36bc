#pragma once
// The MMFF94 tables that atom typing and partial charges read, compiled from
// the published parameter files by scripts/gen_mmff94_typing_tables.py
// (typing_params.cpp names the source and its checksum).
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessanor::forcefields::mmff94::typing_params {

// MMFFDEF: a symbolic type and the numeric type it stands for.
struct TypeSymbol {
  std::string_view symbol;
  uint8_t type;
};

// MMFFPROP: the properties of a numeric type.
struct TypeProperties {
  uint8_t type;
  uint8_t element;
  uint8_t crd;   // neighbours the type takes
  uint8_t val;   // valence
  uint8_t pilp;  // has a π lone pair
  uint8_t mltb;  // multiple bond: 1 double/triple partner, 2 double, 3 triple
  uint8_t arom;  // aromatic type
  uint8_t lin;   // linear centre
  uint8_t sbmb;  // may take part in a single bond between multiple-bonded atoms
};

// MMFFPBCI: the partial bond charge increment of a type (used for pairs
// MMFFCHG does not list) and its formal-charge adjustment factor.
struct ChargeParameters {
  uint8_t type;
  double pbci;
  double fcadj;
};

// MMFFCHG: the charge that a bond of type index `bond_type` between types
// i <= j moves from i to j.
struct BondChargeIncrement {
  uint8_t bond_type;
  uint8_t i;
  uint8_t j;
  double bci;
};

extern const std::array<TypeSymbol, 183> kTypeSymbols;
extern const std::array<TypeProperties, 95> kTypeProperties;
extern const std::array<ChargeParameters, 99> kChargeParameters;
extern const std::array<BondChargeIncrement, 498> kBondChargeIncrements;

// Rows of a numeric type, or nullptr when the tables hold none.
const TypeProperties* properties(uint8_t type);
const ChargeParameters* charge_parameters(uint8_t type);
// The increment for (bond_type, i, j) with i <= j, or nothing.
std::optional<double> bond_charge_increment(uint8_t bond_type, uint8_t i, uint8_t j);

}  // namespace tessanor::forcefields::mmff94::typing_params
