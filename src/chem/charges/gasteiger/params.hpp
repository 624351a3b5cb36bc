#pragma once
// Orbital-electronegativity parameters χ(q) = a + b·q + c·q² (eV) by element.
#include <cstdint>
#include <expected>
#include <string>

namespace tessanor::chem::charges::gasteiger {

struct GasteigerParams {
  double a;
  double b;
  double c;
};

// The row of `element`, or "No Gasteiger parameters for element Z={}".
std::expected<GasteigerParams, std::string> gasteiger_params(uint8_t element);

}  // namespace tessanor::chem::charges::gasteiger
