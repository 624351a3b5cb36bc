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

// Exactly three coordinates per atom. The families word the refusal
// differently and their texts are part of the surface, so the caller names
// which one it raises.
enum class CoordsText {
  kLenElements,       // "coords length must be 3 * len(elements)"
  kElementsLenTimes3,  // "coords length 7 != elements.len() * 3 = 6"
  kThreeTimesElements,  // "coords length 7 != 3 * elements 2"
  kNumberOfElements,   // "coords length must equal 3 × number of elements"
};

inline void require_coords_length(size_t n_coords, size_t n_atoms, CoordsText text) {
  if (n_coords % 3 == 0 && n_coords / 3 == n_atoms) return;
  switch (text) {
    case CoordsText::kLenElements:
      throw value_error("coords length must be 3 * len(elements)");
    case CoordsText::kElementsLenTimes3:
      throw value_error(fmt::format("coords length {} != elements.len() * 3 = {}", n_coords, 3 * n_atoms));
    case CoordsText::kThreeTimesElements:
      throw value_error(fmt::format("coords length {} != 3 * elements {}", n_coords, n_atoms));
    case CoordsText::kNumberOfElements:
      throw value_error("coords length must equal 3 \xC3\x97 number of elements");
  }
}

}  // namespace tessanor::python
