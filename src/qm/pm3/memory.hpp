#pragma once
// What a PM3 single point holds at its peak, checked before it is built.
#include <cstdint>
#include <span>

#include "base/platform/memory.hpp"

namespace tessanor::qm::pm3 {

// n×n matrices (n basis functions) alive at the peak of a pass: H, P, F,
// the DIIS history (eight Fock matrices and eight errors), the extrapolated
// F and the eigen-solve (its copy, its 2n² workspace and its sorted vectors).
inline constexpr size_t kPeakMatrices = 24;
// The two-electron block of each atom pair A < B: 10 × 10 doubles.
inline constexpr size_t kAtomPairBlockBytes = 100 * sizeof(double);

// Bytes a single point on these atoms holds at its peak: the matrices above
// and the pair blocks.
base::platform::ByteCount peak_bytes(std::span<const uint8_t> elements);

// Throws base::platform::TooLarge when peak_bytes passes the library's limit.
void require_memory(std::span<const uint8_t> elements);

}  // namespace tessanor::qm::pm3
