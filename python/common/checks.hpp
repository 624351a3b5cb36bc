#pragma once
// Refusals shared by the bindings, made once at the door before any work:
// a NaN or infinite number would otherwise come back as a plausible result
// (a Born radius at its cap, an all-zero spectrum), and an atomic number past
// the periodic table would read a made-up parameter row.
#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/errors.hpp"

namespace tessanor::python {

// "coords[4] is nan: every coordinate must be finite"
inline void require_finite_coords(std::span<const double> coords, std::string_view name = "coords") {
  for (size_t k = 0; k < coords.size(); ++k)
    if (!std::isfinite(coords[k]))
      throw value_error(fmt::format("{}[{}] is {}: every coordinate must be finite", name, k, coords[k]));
}

// "sigma must be finite, got nan"
inline void require_finite(double value, std::string_view name) {
  if (!std::isfinite(value)) throw value_error(fmt::format("{} must be finite, got {}", name, value));
}

// "elements[0] is 119: atomic numbers run from 1 to 118"
inline void require_known_elements(std::span<const uint8_t> elements, std::string_view name = "elements") {
  for (size_t k = 0; k < elements.size(); ++k)
    if (elements[k] < 1 || elements[k] > 118)
      throw value_error(fmt::format("{}[{}] is {}: atomic numbers run from 1 to 118", name, k, elements[k]));
}

}  // namespace tessanor::python
