/*
 * Picks a force-field label for an atom from its element, aromatic flag and hybridization. Only
 * carbon, nitrogen, oxygen and sulfur look past the element; the other listed elements have one
 * fixed label whatever their bonding. The returned views point at string literals, so they stay
 * valid for the whole run.
 */
#include "forcefields/uff/typing.hpp"

namespace tessanor::forcefields::uff {
namespace {

// C, N and O pick their type by aromaticity first, then hybridization; every
// hybridization other than SP2 and SP counts as SP3.
std::string_view second_row(bool aromatic, Hybridization h, std::string_view r, std::string_view sp2,
                            std::string_view sp, std::string_view sp3) {
  // Must come before the SP2 test, or an aromatic SP2 carbon would become C_2 instead of C_R.
  if (aromatic) return r;
  if (h == Hybridization::SP2) return sp2;
  if (h == Hybridization::SP) return sp;
  return sp3;
}

}  // namespace

// params_for_label matches labels exactly, so spellings here must agree with the parameter table.
std::string_view type_label(uint8_t element, bool aromatic, Hybridization h) {
  switch (element) {
    case 1: return "H_";
    case 5: return "B_2";
    case 6: return second_row(aromatic, h, "C_R", "C_2", "C_1", "C_3");
    case 7: return second_row(aromatic, h, "N_R", "N_2", "N_1", "N_3");
    case 8: return second_row(aromatic, h, "O_R", "O_2", "O_1", "O_3");
    case 9: return "F_";
    case 14: return "Si3";
    case 15: return "P_3";
    // There is no SP label for sulfur, so a non-aromatic SP sulfur becomes S_3.
    case 16: return aromatic ? "S_R" : (h == Hybridization::SP2 ? "S_2" : "S_3");
    case 17: return "Cl";
    case 22: return "Ti3+4";
    case 23: return "V_3+5";
    case 24: return "Cr6+3";
    case 25: return "Mn6+2";
    case 26: return "Fe3+2";
    case 27: return "Co6+3";
    case 28: return "Ni4+2";
    case 29: return "Cu3+1";
    case 30: return "Zn3+2";
    case 32: return "Ge3";
    case 33: return "As3";
    case 34: return "Se3";
    case 35: return "Br";
    case 42: return "Mo3+6";
    case 46: return "Pd4+2";
    case 47: return "Ag1+1";
    case 50: return "Sn3";
    case 51: return "Sb3";
    case 52: return "Te3";
    case 53: return "I_";
    case 78: return "Pt4+2";
    case 79: return "Au4+3";
    default: return "C_3";
  }
}

}  // namespace tessanor::forcefields::uff
