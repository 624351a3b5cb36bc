#pragma once
// Mobile-block Hessian: small rings move as rigid bodies, every other atom
// freely; the UFF Hessian is built by finite differences directly in these
// reduced coordinates and solved against the reduced mass matrix.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform/types.hpp"
#include "chem/graph/molecule.hpp"

namespace tessanor::spectra::mbh {

struct MbhResult {
  std::vector<double> frequencies;  // cm⁻¹, ascending; negative = imaginary
  size_t n_blocks = 0;
  size_t n_flexible = 0;
  size_t n_dof_reduced = 0;  // 6·blocks + 3·flexible
  size_t n_dof_full = 0;     // 3N
  double speedup = 1.0;      // full / reduced
};

// Mass (amu) of this method's own short table; 12.011 for every element not in it.
double block_mass(uint8_t z);

// Frequencies of the UFF energy of `molecule` in the reduced coordinates.
// Fails for a ring atom index ≥ N, fewer positions than elements, a positions
// count other than the molecule's atom count, a zero or non-finite step, a
// failing energy and a non-finite reduced Hessian.
std::expected<MbhResult, std::string> compute_mbh_frequencies(std::span<const uint8_t> elements,
                                                              std::span<const Vec3> positions,
                                                              const std::vector<std::vector<size_t>>& rings,
                                                              const Molecule& molecule, double fd_step);

// The same after parsing `smiles` (its message is returned unchanged).
std::expected<MbhResult, std::string> compute_mbh_frequencies(std::span<const uint8_t> elements,
                                                              std::span<const Vec3> positions,
                                                              const std::vector<std::vector<size_t>>& rings,
                                                              std::string_view smiles, double fd_step);

}  // namespace tessanor::spectra::mbh
