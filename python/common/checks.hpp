#pragma once
// Refusals shared by the bindings, made once at the door before any work:
// a NaN or infinite number would otherwise come back as a plausible result
// (a Born radius at its cap, an all-zero spectrum), and an atomic number past
// the periodic table would read a made-up parameter row.
#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "base/platform/positions.hpp"
#include "common/errors.hpp"

namespace tessanor::python {

// Largest coordinate magnitude accepted, ångström. Far beyond any molecule,
// yet its squared distances, their sixth powers and the steps between
// neighbouring doubles (1e-7 Å) stay harmless; past it a distance or a dipole
// could overflow into a result that looks normal.
inline constexpr double kMaxCoordinate = 1e9;

// "coords[4] is nan: every coordinate must be finite",
// "coords[4] is 1e+300: every coordinate must lie within ±1e9 Å"
inline void require_finite_coords(std::span<const double> coords, std::string_view name = "coords") {
  for (size_t k = 0; k < coords.size(); ++k) {
    if (!std::isfinite(coords[k]))
      throw value_error(fmt::format("{}[{}] is {}: every coordinate must be finite", name, k, coords[k]));
    if (std::fabs(coords[k]) > kMaxCoordinate)
      throw value_error(
          fmt::format("{}[{}] is {}: every coordinate must lie within \xC2\xB1" "1e9 \xC3\x85", name, k, coords[k]));
  }
}

// "sigma must be finite, got nan"
inline void require_finite(double value, std::string_view name) {
  if (!std::isfinite(value)) throw value_error(fmt::format("{} must be finite, got {}", name, value));
}

// Every value of a list finite; the first that is not is named.
inline void require_all_finite(std::span<const double> values, std::string_view name) {
  for (size_t k = 0; k < values.size(); ++k)
    if (!std::isfinite(values[k]))
      throw value_error(fmt::format("{}[{}] is {}: every value must be finite", name, k, values[k]));
}

// "x must be >= 0, got -1": a lower bound the value may reach.
inline void require_at_least(double value, double bound, std::string_view name) {
  require_finite(value, name);
  if (value < bound) throw value_error(fmt::format("{} must be >= {}, got {}", name, bound, value));
}

// "radial_cutoff must be > 0, got 0"
inline void require_positive(double value, std::string_view name) {
  require_finite(value, name);
  if (!(value > 0.0)) throw value_error(fmt::format("{} must be > 0, got {}", name, value));
}

// A count read as a signed integer so that a negative one is refused naming
// the argument, instead of the interpreter's unsigned-conversion text.
inline uint64_t require_count(int64_t value, std::string_view name) {
  if (value < 0) throw value_error(fmt::format("{} must be >= 0, got {}", name, value));
  return static_cast<uint64_t>(value);
}

// "n_images must be at most 1000, got 10000000": a count with a documented
// cap, one that keeps the call within a few minutes.
inline void require_at_most(uint64_t value, uint64_t cap, std::string_view name) {
  if (value > cap) throw value_error(fmt::format("{} must be at most {}, got {}", name, cap, value));
}

// A finite-difference displacement, Å. Below 1e-5 in magnitude the round-off
// of the energies, amplified by 1/h², outweighs the curvature (water's EHT
// frequencies turn to noise by 1e-7); above 0.1 the displaced geometries
// leave the harmonic region (its GFN2 bend is 14 % off at 0.1 and lost at
// 0.2). A negative step is the same central difference as its magnitude.
inline constexpr double kMinFdStep = 1e-5;
inline constexpr double kMaxFdStep = 0.1;
inline void require_fd_step(double value, std::string_view name) {
  if (!std::isfinite(value) || value == 0.0)
    throw value_error(fmt::format("{} must be finite and non-zero, got {}", name, value));
  if (std::fabs(value) < kMinFdStep || std::fabs(value) > kMaxFdStep)
    throw value_error(fmt::format("{} must lie between 1e-5 and 0.1 \xC3\x85 in magnitude, got {}", name, value));
}

// "k must lie within ±1000, got 1e+300": a finite value with a magnitude cap.
inline void require_within(double value, double bound, std::string_view name) {
  require_finite(value, name);
  if (std::fabs(value) > bound)
    throw value_error(fmt::format("{} must lie within \xC2\xB1{}, got {}", name, bound, value));
}

// A setting the core keeps in single precision: a double past the float
// range would convert to infinity (undefined behaviour in C++).
inline float require_float(double value, std::string_view name) {
  require_within(value, std::numeric_limits<float>::max(), name);
  return static_cast<float>(value);
}

// "metal is 200: atomic numbers run from 1 to 118", for one atomic number.
inline void require_known_element(unsigned z, std::string_view name) {
  if (z < 1 || z > 118) throw value_error(fmt::format("{} is {}: atomic numbers run from 1 to 118", name, z));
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
  kThreeTimesAtoms,    // "coords length 6 != 3 * 3 atoms = 9" (the NMR functions on a SMILES, as stereo_analysis)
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
    case CoordsText::kThreeTimesAtoms:
      throw value_error(fmt::format("coords length {} != 3 * {} atoms = {}", n_coords, n_atoms, 3 * n_atoms));
  }
}

// The geometry every (elements, coords) function takes, checked before any
// work: one finite triple per atom, each atom in the periodic table.
inline void require_geometry(std::span<const uint8_t> elements, std::span<const double> coords, CoordsText text) {
  require_coords_length(coords.size(), elements.size(), text);
  require_finite_coords(coords);
  require_known_elements(elements);
}

// The (x, y, z) triples of a geometry checked as `require_geometry` checks it.
inline std::vector<Vec3> checked_positions(std::span<const uint8_t> elements, std::span<const double> coords,
                                           CoordsText text) {
  require_geometry(elements, coords, text);
  return base::platform::flat_to_positions(coords);
}

// Refuses `elements` (ValueError naming it) unless they are the atoms of
// `smiles`, hydrogens included, in order: where the SMILES drives one part of
// a calculation and the elements another, a mismatch would mix two molecules.
// A SMILES the reader refuses is left to the methods, which report it
// themselves.
void require_elements_match_smiles(std::string_view smiles, std::span<const uint8_t> elements);

}  // namespace tessanor::python
