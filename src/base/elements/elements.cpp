#include "base/elements/elements.hpp"

#include <array>
#include <cstddef>

namespace tessanor::base::elements {
namespace {

constexpr std::size_t kTableSize = 86;

// Main-group elements count their s and p electrons; transition metals and
// lanthanides count every electron outside the preceding noble-gas core.
constexpr std::array<double, kTableSize> kValence = {
    1, 2,                                                                   // H He
    1, 2, 3, 4, 5, 6, 7, 8,                                                 // Li–Ne
    1, 2, 3, 4, 5, 6, 7, 8,                                                 // Na–Ar
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 3, 4, 5, 6, 7, 8,                // K–Kr
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 3, 4, 5, 6, 7, 8,                // Rb–Xe
    1, 2,                                                                   // Cs Ba
    3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,                    // La–Lu
    4, 5, 6, 7, 8, 9, 10, 11, 12,                                           // Hf–Hg
    3, 4, 5, 6, 7, 8,                                                       // Tl–Rn
};

// Single-bond covalent radii (Å). Most rows agree with Cordero et al., Dalton
// Trans. 2008, 2832 (sp3 carbon, low-spin metals); the alkali and alkaline-earth
// metals of period 4 and beyond are smaller, and the lanthanides keep the
// default radius.
constexpr double kDefaultRadius = 0.76;
constexpr std::array<double, kTableSize> kRadius = {
    0.31, 0.28,                                                            // H He
    1.28, 0.96, 0.84, 0.76, 0.71, 0.66, 0.57, 0.58,                        // Li–Ne
    1.66, 1.41, 1.21, 1.11, 1.07, 1.05, 1.02, 1.06,                        // Na–Ar
    1.96, 1.71, 1.48, 1.36, 1.34, 1.22, 1.19, 1.16, 1.11,                  // K–Co
    1.10, 1.12, 1.18, 1.24, 1.21, 1.21, 1.16, 1.20, 1.16,                  // Ni–Kr
    2.10, 1.85, 1.63, 1.54, 1.47, 1.38, 1.28, 1.25, 1.25,                  // Rb–Rh
    1.20, 1.28, 1.36, 1.42, 1.40, 1.40, 1.36, 1.39, 1.40,                  // Pd–Xe
    2.32, 1.96,                                                            // Cs Ba
    0.76, 0.76, 0.76, 0.76, 0.76, 0.76, 0.76, 0.76,                        // La–Tb
    0.76, 0.76, 0.76, 0.76, 0.76, 0.76, 0.76,                              // Dy–Lu
    1.50, 1.38, 1.37, 1.35, 1.26, 1.27, 1.23, 1.24, 1.33,                  // Hf–Hg
    1.44, 1.46, 1.48, 1.46, 1.45, 1.50,                                    // Tl–Rn
};

}  // namespace

double valence_electrons(uint8_t element) {
  if (element == 0 || element > kTableSize) return 0.0;
  return kValence[element - 1];
}

double covalent_radius(uint8_t element) {
  if (element == 0 || element > kTableSize) return kDefaultRadius;
  return kRadius[element - 1];
}

}  // namespace tessanor::base::elements
