#pragma once
// Point-charge dipole moments: μ = Σ q_A · R_A, converted from e·Å to debye.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/platform/types.hpp"
#include "qm/eht/solver.hpp"

namespace tessanor::properties::dipole {

struct DipoleResult {
  std::array<double, 3> vector{};  // debye
  double magnitude = 0.0;          // debye
  std::string unit = "Debye";
  std::optional<std::array<double, 3>> nuclear_dipole;     // valence cores, debye
  std::optional<std::array<double, 3>> electronic_dipole;  // minus Mulliken populations, debye
};

// Dipole of charges (e) at the first charges.size() positions (Å); no split.
DipoleResult dipole_from_charges(std::span<const double> charges, std::span<const Vec3> positions);

// Dipole of the Mulliken charges of one EHT calculation on these inputs, with
// the split into valence-core and electron parts. The vector of a neutral
// molecule does not depend on the origin, the two parts do; an ion's vector
// is taken about the coordinate origin.
DipoleResult compute_dipole(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                            const std::vector<std::vector<double>>& coefficients, size_t n_electrons);
inline DipoleResult compute_dipole(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                   const qm::eht::EhtResult& eht) {
  return compute_dipole(elements, positions, eht.coefficients, eht.n_electrons);
}

}  // namespace tessanor::properties::dipole
