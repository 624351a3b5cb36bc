#pragma once
// Element-blind symmetry-function descriptors (Behler–Parrinello radial and
// ANI-style angular functions with a cosine cutoff), one per atom.
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "base/platform/types.hpp"
#include "ml/config.hpp"

namespace tessanor::ml {

struct AtomDescriptor {
  std::vector<double> radial;   // |radial_etas|·|radial_shifts|, width index outer
  std::vector<double> angular;  // |angular_shifts|·|angular_etas|·|angular_zetas|
};

// Most descriptor entries one call may hold, over all atoms.
inline constexpr size_t kMaxDescriptorEntries = size_t{1} << 28;

namespace symmetry_functions {

// The descriptor of atom i from the first n positions. The radial entry of
// width k and shift m is k·|radial_shifts| + m (every width with every
// shift).
AtomDescriptor compute_atom_descriptor(size_t i, size_t n, std::span<const Vec3> positions,
                                       const SymmetryFunctionParams& params, size_t radial_length,
                                       size_t angular_length);

// Descriptors of atoms 0…n−1 on the pool, in atom order; refuses fewer
// positions than atoms and sizes beyond the limits above.
std::expected<std::vector<AtomDescriptor>, std::string> compute_all_descriptors(size_t n,
                                                                                std::span<const Vec3> positions,
                                                                                const SymmetryFunctionParams& params);

}  // namespace symmetry_functions
}  // namespace tessanor::ml
